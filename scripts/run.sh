#!/usr/bin/env bash
# Installs the dependencies, builds the project and runs the main job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
build/release/tools/tervan-versions
