#!/usr/bin/env bash
# Regenerates the labelled songs, extracts their features with the library's own front-end,
# trains the chroma network, embeds it in resources/ and evaluates it. About an hour on 8 cores.
#
#   tools/train/retrain.sh
#
# Environment: TRAIN_HOURS (hours of training audio, default 10), VALID_HOURS (default 1),
# EPOCHS (default 18), MAX_MINUTES (training stops after the epoch that would overrun it,
# default 66), SEED (default 1), REGENERATE=1 to render the songs again; JAZZ_HOURS (hours of
# jazz, soul and bossa songs trained on beside the others, default 0) and JAZZ_VALID_HOURS
# (default 1 when JAZZ_HOURS is set; validated on and evaluated by family); INIT (weights to
# start from, such as resources/models/chroma_model.json, to fine-tune), LEARNING_RATE (3e-3),
# DATA (song and feature folder, default data), JOBS (parallel songs, default all cores),
# THREADS (torch threads, default 8), TRAIN_SEED (seed of the training alone, default SEED).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

train_hours="${TRAIN_HOURS:-10}"
valid_hours="${VALID_HOURS:-1}"
epochs="${EPOCHS:-18}"
max_minutes="${MAX_MINUTES:-66}"
seed="${SEED:-1}"
jazz_hours="${JAZZ_HOURS:-0}"
jazz_valid_hours="${JAZZ_VALID_HOURS:-1}"
data="${DATA:-data}"
jobs="${JOBS:-$(nproc)}"
threads="${THREADS:-8}"
rate="${LEARNING_RATE:-3e-3}"
train_seed="${TRAIN_SEED:-$seed}"
py=/usr/bin/python3
tool=build/release/tools/tervan-analyze
model=resources/models/chroma_model.json

step() { echo "== $(date +%T) $*"; }

step "dependencies"
scripts/install-deps.sh
scripts/install-data-deps.sh

step "build"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null

generate() {  # split hours [style]: folder <style>_<split> for a style, <split> otherwise
  local style="${3:-chords}" name="$1"
  [ "$style" = chords ] || name="${style}_$1"
  local out="$data/$name"
  if [ "${REGENERATE:-0}" = 1 ] || [ ! -f "$out/songs.txt" ]; then
    rm -rf "$out"
    $py -m tools.data.generate --style "$style" --out "$out" --split "$1" --hours "$2" \
      --seed "$seed" --jobs "$jobs"
  fi
}
train_dirs=("$data/train")
valid_dirs=("$data/valid")
step "songs: ${train_hours} h training, ${valid_hours} h validation"
generate train "$train_hours"
generate valid "$valid_hours"
if [ "$jazz_hours" != 0 ]; then
  step "jazz songs: ${jazz_hours} h training, ${jazz_valid_hours} h validation"
  generate train "$jazz_hours" jazz
  generate valid "$jazz_valid_hours" jazz
  train_dirs+=("$data/jazz_train")
  valid_dirs+=("$data/jazz_valid")
fi

step "features"
for dir in "${train_dirs[@]}" "${valid_dirs[@]}"; do
  $py -m tools.train.features --data "$dir" --out "$data/features/$(basename "$dir")" \
    --tool "$tool" --jobs "$jobs"
done

step "training"
$py -m tools.train.train --train "${train_dirs[@]}" --valid "${valid_dirs[@]}" \
  --features "$data/features" --epochs "$epochs" --max-minutes "$max_minutes" --seed "$train_seed" \
  --learning-rate "$rate" --threads "$threads" ${INIT:+--initial "$INIT"} --out "$model"

step "rebuild with the new model"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null

step "evaluation"
$py -m tools.eval.evaluate --data "$data/valid" --tool "$tool" --jobs "$jobs"
if [ "$jazz_hours" != 0 ]; then
  $py -m tools.eval.evaluate --data "$data/jazz_valid" --tool "$tool" --jobs "$jobs" --by-family
fi
step "done"
