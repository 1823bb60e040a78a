#!/usr/bin/env bash
# Renders the beat network's data set: training songs of the training style families on
# FluidR3_GM, FluidR3Mono_GM and TimGM6mb, validation songs on MuseScore_General with the
# validation progressions, half of them from the held-out families (tools/data/README.md),
# and tuning songs: more songs of the training kind, never trained on, that choose the best
# epoch and the calibration so that the validation songs stay unseen. Skips a split whose
# folder is complete.
#
#   tools/data/beat_set.sh
#
# Environment: OUT (default data/beats), TRAIN_HOURS (48), TRAIN_FIRST (index of the first
# training song, 0), VALID_HOURS (1), TUNE_HOURS (3), TUNE_FIRST (100000), SEED (1), JOBS (all
# cores), SPLITS (default "train valid tune"), STYLE (families; beats for the earlier songs
# without families; tails for family songs at the tempo tails; mids for the tails' textures at
# middle tempi; pulses for subdivided textures counted on the quarter), REGENERATE=1 to render
# again.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

out="${OUT:-data/beats}"
seed="${SEED:-1}"
jobs="${JOBS:-$(nproc)}"

"$root/scripts/install-data-deps.sh"

generate() {  # folder split hours [first song]
  local dir="$out/$1"
  if [ "${REGENERATE:-0}" = 1 ] || [ ! -f "$dir/songs.txt" ]; then
    rm -rf "$dir"
    /usr/bin/python3 -m tools.data.generate --style "${STYLE:-families}" --out "$dir" --split "$2" \
      --hours "$3" --first "${4:-0}" --seed "$seed" --jobs "$jobs" --min-seconds 30 \
      --max-seconds 60 >/dev/null
    echo "$dir: $(wc -l < "$dir/songs.txt") songs"
  fi
}
for split in ${SPLITS:-train valid tune}; do
  case "$split" in
    train) generate train train "${TRAIN_HOURS:-48}" "${TRAIN_FIRST:-0}" ;;
    valid) generate valid valid "${VALID_HOURS:-1}" ;;
    # Training songs from an index far beyond any training set's.
    tune) generate tune train "${TUNE_HOURS:-3}" "${TUNE_FIRST:-100000}" ;;
    *) echo "unknown split $split" >&2; exit 2 ;;
  esac
done
