#!/usr/bin/env bash
# run.sh BUILD_DIR: exports the chroma and beat models (random weights, seed 1), then times the
# inference layer, PyTorch on one thread, and the inference layer's peak memory on one hour of
# chroma frames. Run by hand on a quiet machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
out="$build/bench/nn"
mkdir -p "$out"
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
/usr/bin/python3 "$root/tools/nn/export.py" chroma --seed 1 --out "$out/chroma.json"
/usr/bin/python3 "$root/tools/nn/export.py" beat --seed 1 --out "$out/beat.json"
"$build/bench/nn_bench" "$out/chroma.json" "$out/beat.json"
/usr/bin/python3 "$root/bench/nn/torch_bench.py" --seed 1
"$build/bench/nn_bench" --peak "$out/chroma.json" 36000
