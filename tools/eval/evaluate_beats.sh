#!/usr/bin/env bash
# One command: builds (or updates) the analysis tool, renders the beat validation songs when
# data/beats/valid is missing, and prints the beat evaluation table (see tools/eval/README.md).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/install-data-deps.sh
scripts/install-eval-deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ ! -f data/beats/valid/songs.txt ]; then
  SPLITS=valid tools/data/beat_set.sh
fi
exec /usr/bin/python3 -m tools.eval.beats --data data/beats/valid "$@"
