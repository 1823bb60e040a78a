#!/usr/bin/env bash
# Renders the beat network's data set: training songs on FluidR3_GM, FluidR3Mono_GM and
# TimGM6mb, validation songs on MuseScore_General with the validation progressions and
# grooves, all in the beat style (tools/data/README.md). Skips a split whose folder is complete.
#
#   tools/data/beat_set.sh
#
# Environment: OUT (default data/beats), TRAIN_HOURS (8), VALID_HOURS (1), SEED (1),
# JOBS (all cores), SPLITS (default "train valid"), REGENERATE=1 to render again.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

out="${OUT:-data/beats}"
seed="${SEED:-1}"
jobs="${JOBS:-$(nproc)}"

"$root/scripts/install-data-deps.sh"

generate() {  # split hours
  local dir="$out/$1"
  if [ "${REGENERATE:-0}" = 1 ] || [ ! -f "$dir/songs.txt" ]; then
    rm -rf "$dir"
    /usr/bin/python3 -m tools.data.generate --style beats --out "$dir" --split "$1" \
      --hours "$2" --seed "$seed" --jobs "$jobs" --min-seconds 30 --max-seconds 60 >/dev/null
    echo "$dir: $(wc -l < "$dir/songs.txt") songs"
  fi
}
for split in ${SPLITS:-train valid}; do
  case "$split" in
    train) generate train "${TRAIN_HOURS:-8}" ;;
    valid) generate valid "${VALID_HOURS:-1}" ;;
    *) echo "unknown split $split" >&2; exit 2 ;;
  esac
done
