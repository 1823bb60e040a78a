#!/usr/bin/env bash
# outputs_identical.sh ANALYZE OUT_DIR [JOBS]: runs ANALYZE (a tervan-analyze binary) over the
# examples and generated validation songs, one file per run with everything it prints: chords,
# tempo and meter (stdout), tuning (stderr) and beats (--beats). Two such directories compared
# with `diff -r` show whether a change moved any printed output. The songs are the *.wav files
# of the directories CHORD_SONGS and JAZZ_SONGS (each run with all four vocabularies) and
# BEAT_SONGS (vocabulary 3), where set; the examples always run, with all four.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
analyze="$(realpath "$1")"
out="$2"
jobs="${3:-2}"
chords="${CHORD_SONGS:-}"
jazz="${JAZZ_SONGS:-}"
beats="${BEAT_SONGS:-}"
mkdir -p "$out"

list="$(mktemp)"
trap 'rm -f "$list"' EXIT
add() { # tag dir vocabularies...
  local tag="$1" dir="$2"; shift 2
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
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
