#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...]: configures (Ninja) and builds with every core.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
