#!/usr/bin/env bash
# Installs the dependencies, builds the project and analyses the example recording: the library
# versions; the chord sequence (start, end, label per line) decoded on the beat tracker's beats,
# then the tempo and the meter; the beats (time in seconds, number in the bar); the tuning
# frequency.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
build/release/tools/tervan-analyze --version
beats="build/release/example.beats"
build/release/tools/tervan-analyze --vocabulary 1 --beats "$beats" resources/examples/example.wav 2>build/release/example.tuning
echo "beats (seconds, number in bar):"
cat "$beats"
cat build/release/example.tuning
