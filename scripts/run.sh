#!/usr/bin/env bash
# Installs the dependencies, builds the project and analyses the example recording: the library
# versions, then the chord sequence (start, end, label per line) and the tuning frequency.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
build/release/tools/tervan-analyze --version
build/release/tools/tervan-analyze --vocabulary 1 resources/examples/example.wav
