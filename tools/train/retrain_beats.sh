#!/usr/bin/env bash
# Renders the beat songs, extracts their features with the tracker's own feature stage, trains
# the beat network, embeds it in resources/ and evaluates the tracker. About an hour on 8 cores.
#
#   tools/train/retrain_beats.sh
#
# Environment: TRAIN_HOURS (hours of training audio, default 8), VALID_HOURS (default 1),
# EPOCHS (default 40), MAX_MINUTES (training stops after the epoch that would overrun it,
# default 40), SEED (default 1), REGENERATE=1 to render the songs again.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

epochs="${EPOCHS:-40}"
max_minutes="${MAX_MINUTES:-40}"
seed="${SEED:-1}"
jobs="$(nproc)"
py=/usr/bin/python3
tool=build/release/tools/tervan-analyze
data=data/beats
model=resources/models/beat_model.json

# The analysis tool's arguments that write the tracker's features of the WAV file given last to
# {out} (format: tools/train/README.md, "Feature files"); chords are not needed for them.
feature_args="--no-chords --beat-features {out}"

step() { echo "== $(date +%T) $*"; }

step "dependencies"
scripts/install-data-deps.sh
scripts/install-eval-deps.sh

step "build"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null

step "songs"
OUT="$data" SEED="$seed" JOBS="$jobs" tools/data/beat_set.sh

step "features"
for split in train valid; do
  $py -m tools.train.beat_features --data "$data/$split" --out "$data/features/$split" \
    --tool "$tool" --args "$feature_args" --jobs "$jobs"
done

step "training"
$py -m tools.train.beat_train --train "$data/train" --valid "$data/valid" \
  --features "$data/features" --epochs "$epochs" --max-minutes "$max_minutes" --seed "$seed" \
  --out "$model"

step "rebuild with the new model"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null

step "evaluation"
$py -m tools.eval.beats --data "$data/valid" --tool "$tool" --jobs "$jobs"
step "done"
