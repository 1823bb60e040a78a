#!/usr/bin/env bash
# Installs what the beat evaluation needs beside the data generator's packages: mir_eval and
# aubio's command-line tools (`aubio beat`, an outside reference). Idempotent and quiet.
# essentia.js comes from npm on first use (tools/eval/README.md).
set -euo pipefail

packages=(
  aubio-tools
  python3-mir-eval
)

"$(dirname "$0")/apt-ensure.sh" "${packages[@]}"
