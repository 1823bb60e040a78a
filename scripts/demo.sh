#!/usr/bin/env bash
# Installs the dependencies, builds the project and starts the JUCE demo application. It opens a
# window, so it needs a display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ -z "${DISPLAY:-}" ]; then
  echo "demo.sh: the demo opens a window; no display is set (DISPLAY is empty)." >&2
  exit 1
fi
scripts/install-deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
exec build/release/demo/veska-demo_artefacts/Release/veska-demo
