#!/usr/bin/env bash
# Renders the beat songs, extracts their features with the tracker's own feature stage, trains
# the beat network, embeds it in resources/ and evaluates the tracker. About 90 minutes on 8
# cores.
#
#   tools/train/retrain_beats.sh
#
# Environment: TRAIN_HOURS (hours of training audio, default 48), VALID_HOURS (default 1),
# TUNE_HOURS (songs of the training kind that choose the epoch, and the calibration when
# asked for, default 3), EPOCHS (upper bound, default 400), MAX_MINUTES (the training's time
# budget: the schedule is fitted to the epochs that fit, default 55), SEED (default 1),
# FINETUNE_EPOCHS (epochs more from the best weights at a tenth of the learning rate, seed
# SEED + 1, default 0), FINETUNE_RATE (their learning rate, default 3e-4), INIT (a model file
# or checkpoint to fine-tune instead of training from scratch; with TRAIN_FIRST beyond the
# songs it was trained on, it goes on learning from new songs), TRAIN_FIRST (index of the
# first training song, default 0), MIN_SOUNDED (train only on the songs that start a note on
# at least this share of their beats within the bar, default 0: all), CALIBRATE=1 to export
# the calibrated and decoder-tuned outputs instead of the network's own, REGENERATE=1 to
# render the songs again, CHORDS=0 to skip the chord evaluation with and without the
# tracker's beats, JOBS (processes for rendering, features and the training's workers;
# default all cores) on a machine shared with other jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

if [ -n "${INIT:-}" ] && [ "${FINETUNE_EPOCHS:-0}" -le 0 ]; then
  echo "INIT fine-tunes the model: give FINETUNE_EPOCHS too" >&2
  exit 2
fi
epochs="${EPOCHS:-400}"
max_minutes="${MAX_MINUTES:-55}"
seed="${SEED:-1}"
jobs="${JOBS:-$(nproc)}"
# The training gains nothing from more than 8 workers.
workers=$(( jobs < 8 ? jobs : 8 ))
py=/usr/bin/python3
tool=build/release/tools/tervan-analyze
decoder=build/release/tools/tervan-decode-beats
data=data/beats
model=resources/models/beat_model.json

step() { echo "== $(date +%T) $*"; }

step "dependencies"
scripts/install-deps.sh
scripts/install-data-deps.sh
scripts/install-eval-deps.sh

step "build"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null

step "songs"
# TRAIN_HOURS, TRAIN_FIRST, VALID_HOURS, TUNE_HOURS and REGENERATE pass through to it, with
# its defaults.
OUT="$data" SEED="$seed" JOBS="$jobs" tools/data/beat_set.sh

step "features"
for split in train valid tune; do
  # The training songs' cache in half precision: 64 h of it takes 14 GB instead of 28, most of
  # which stays in the page cache beside the worker processes.
  half=
  [ "$split" = train ] && half=--half
  $py -m tools.train.beat_features --data "$data/$split" --out "$data/features/$split" \
    --tool "$tool" --jobs "$jobs" $half
done

# A calibration fitted on the training soundfonts moves the balance between a tempo and its
# double towards them and costs unseen soundfonts their tempo; the network's own outputs do
# better there.
calibration=--no-calibration
[ "${CALIBRATE:-0}" = 1 ] && calibration=
sounded="--min-sounded ${MIN_SOUNDED:-0}"
start="${INIT:-}"
if [ -z "$start" ]; then
  step "training"
  $py -m tools.train.beat_train --train "$data/train" --valid "$data/valid" --tune "$data/tune" \
    --features "$data/features" --epochs "$epochs" --max-minutes "$max_minutes" --seed "$seed" \
    --validate-every 10 --workers "$workers" --decoder "$decoder" $calibration $sounded --out "$model"
  start="$data/features/beat_best.pt"
fi
if [ "${FINETUNE_EPOCHS:-0}" -gt 0 ]; then
  step "fine-tuning"
  $py -m tools.train.beat_train --train "$data/train" --valid "$data/valid" --tune "$data/tune" \
    --features "$data/features" --init "$start" \
    --checkpoint "$data/features/beat_finetuned.pt" --epochs "$FINETUNE_EPOCHS" \
    --learning-rate "${FINETUNE_RATE:-3e-4}" --seed "$((seed + 1))" --validate-every 5 \
    --workers "$workers" --decoder "$decoder" $calibration $sounded --out "$model"
fi

step "rebuild with the new model"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null

step "beat evaluation"
$py -m tools.eval.beats --data "$data/valid" --tool "$tool" --jobs "$jobs"
if [ "${CHORDS:-1}" = 1 ]; then
  step "chord evaluation with and without the tracker's beats"
  tools/eval/evaluate.sh --no-essentia
fi
step "done"
