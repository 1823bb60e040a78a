#!/usr/bin/env bash
# Regenerates the labelled songs, extracts their features with the library's own front-end,
# trains the chroma network, embeds it in resources/ and evaluates it. About an hour on 8 cores.
#
#   tools/train/retrain.sh
#
# Environment: TRAIN_HOURS (hours of training audio, default 10), VALID_HOURS (default 1),
# EPOCHS (default 18), MAX_MINUTES (training stops after the epoch that would overrun it,
# default 66), SEED (default 1), REGENERATE=1 to render the songs again.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

train_hours="${TRAIN_HOURS:-10}"
valid_hours="${VALID_HOURS:-1}"
epochs="${EPOCHS:-18}"
max_minutes="${MAX_MINUTES:-66}"
seed="${SEED:-1}"
jobs="$(nproc)"
py=/usr/bin/python3
tool=build/release/tools/tervan-analyze
model=resources/models/chroma_model.json

step() { echo "== $(date +%T) $*"; }

step "dependencies"
scripts/install-deps.sh
scripts/install-data-deps.sh

step "build"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null

generate() {  # split hours
  local out="data/$1"
  if [ "${REGENERATE:-0}" = 1 ] || [ ! -f "$out/songs.txt" ]; then
    rm -rf "$out"
    $py -m tools.data.generate --out "$out" --split "$1" --hours "$2" --seed "$seed" --jobs "$jobs"
  fi
}
step "songs: ${train_hours} h training, ${valid_hours} h validation"
generate train "$train_hours"
generate valid "$valid_hours"

step "features"
for split in train valid; do
  $py -m tools.train.features --data "data/$split" --out "data/features/$split" --tool "$tool" --jobs "$jobs"
done

step "training"
$py -m tools.train.train --train data/train --valid data/valid --features data/features \
  --epochs "$epochs" --max-minutes "$max_minutes" --seed "$seed" --out "$model"

step "rebuild with the new model"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null

step "evaluation"
$py -m tools.eval.evaluate --data data/valid --tool "$tool" --jobs "$jobs"
step "done"
