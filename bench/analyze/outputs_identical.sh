#!/usr/bin/env bash
# outputs_identical.sh ANALYZE OUT_DIR [JOBS]: runs ANALYZE (a tervan-analyze binary) over the
# examples and the generated validation songs, one file per run with everything it prints:
# chords, tempo and meter (stdout), tuning (stderr) and beats (--beats). Two such directories
# compared with `diff -r` show whether a change moved any printed output. Song directories come
# from CHORD_SONGS, JAZZ_SONGS and BEAT_SONGS (defaults below); missing ones are skipped.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
analyze="$(realpath "$1")"
out="$2"
jobs="${3:-2}"
chords="${CHORD_SONGS:-/work/cache/chords/valid}"
jazz="${JAZZ_SONGS:-/work/cache/chords/jazz_valid}"
beats="${BEAT_SONGS:-/work/wt/beats/data/beats-mix/valid}"
mkdir -p "$out"

list="$(mktemp)"
trap 'rm -f "$list"' EXIT
add() { # tag dir vocabularies...
  local tag="$1" dir="$2"; shift 2
  [ -d "$dir" ] || return 0
  for f in "$dir"/*.wav; do
    for v in "$@"; do echo "$tag $v $f"; done
  done >>"$list"
}
add examples "$root/resources/examples" 0 1 2 3
add chords "$chords" 0 1 2 3
add jazz "$jazz" 0 1 2 3
add beats "$beats" 3

run_one() { # analyze out tag vocabulary file
  local name="$3.$(basename "$5" .wav).v$4"
  local beats_file="$2/$name.beats.tmp"
  {
    "$1" --vocabulary "$4" --beats "$beats_file" "$5" 2>&1 || echo "exit $?"
    echo "-- beats"
    cat "$beats_file" 2>/dev/null || true
  } >"$2/$name.txt"
  rm -f "$beats_file"
}
export -f run_one
xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2" "$3" "$4"' "$analyze" "$out" <"$list"
echo "$(wc -l <"$list") runs in $out"
