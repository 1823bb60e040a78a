#!/usr/bin/env bash
# One command from a fresh clone: builds (or updates) the analysis tool, renders the validation songs when
# data/valid is missing, and prints the evaluation table (see tools/eval/README.md).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/install-data-deps.sh
# Incremental: quick when the build is current, and picks up a newly embedded model.
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ ! -f data/valid/songs.txt ]; then
  /usr/bin/python3 -m tools.data.generate --out data/valid --split valid --hours "${VALID_HOURS:-1}" \
    --seed "${SEED:-1}" --jobs "$(nproc)"
fi
exec /usr/bin/python3 -m tools.eval.evaluate --data data/valid "$@"
