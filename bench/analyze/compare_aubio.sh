#!/usr/bin/env bash
# compare_aubio.sh [BUILD_DIR] [REPEATS]: times tervan-analyze against `aubio beat` on one core.
#
# Generates (once, under BUILD_DIR/bench/music or MUSIC_DIR) a 4-minute and a 60-minute stereo song at
# 44.1 kHz, the same 4-minute song at 48 kHz, and a 1-second one for start-up. Each file goes
# through `tervan-analyze --vocabulary 3` (chords and beats), `tervan-analyze --no-chords`
# (beats only) and `aubio beat`, all pinned to core 0 (TASKSET_CPU to change it). Prints CPU
# seconds (user + system) and wall seconds per minute of audio, each the minimum of REPEATS runs
# (default 3; the hour runs once), peak memory, and the ratios that matter (on CPU seconds): beats
# only / aubio, hour / 4 minutes, 48 kHz / 44.1 kHz. Run by hand. The machine is shared: wall
# time counts the waits for a busy core, CPU time does not, so the ratios use CPU time.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/rel}"
repeats="${2:-3}"
cpu="${TASKSET_CPU:-0}"
py=/usr/bin/python3

"$root/scripts/apt-ensure.sh" aubio-tools time python3-numpy python3-soundfile
if [ ! -x "$build/tools/tervan-analyze" ]; then
  "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release
fi
build="$(cd "$build" && pwd)"
analyze="$build/tools/tervan-analyze"
music="${MUSIC_DIR:-$build/bench/music}"
mkdir -p "$music"
timing="$(mktemp)"
trap 'rm -f "$timing"' EXIT

make_song() { # name minutes rate
  [ -s "$music/$1.wav" ] || "$py" "$root/bench/analyze/make_music.py" "$music/$1.wav" --minutes "$2" --rate "$3" --seed 1
}
make_song start_1s 0.0166667 44100
make_song song_4min 4 44100
make_song song_4min_48k 4 48000
make_song song_60min 60 44100

# run_timed RUNS CMD...: minimum CPU and wall seconds and maximum peak kB over RUNS runs.
run_timed() {
  local runs="$1"; shift
  local cpu_best="" wall_best="" peak=0 wall user sys kb c
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %U %S %M" -o "$timing" taskset -c "$cpu" "$@" >/dev/null 2>&1
    read -r wall user sys kb <"$timing"
    c=$(awk -v u="$user" -v s="$sys" 'BEGIN{print u + s}')
    if [ -z "$cpu_best" ] || awk "BEGIN{exit !($c < $cpu_best)}"; then cpu_best="$c"; fi
    if [ -z "$wall_best" ] || awk "BEGIN{exit !($wall < $wall_best)}"; then wall_best="$wall"; fi
    [ "$kb" -gt "$peak" ] && peak="$kb"
  done
  echo "$cpu_best $wall_best $peak"
}

declare -A secs
songs=(start_1s song_4min song_4min_48k song_60min)
declare -A minutes=([start_1s]=0.0166667 [song_4min]=4 [song_4min_48k]=4 [song_60min]=60)
printf "%-14s %-12s %8s %8s %10s %11s %8s\n" file run "cpu s" "wall s" "cpu s/min" "wall s/min" "peak MB"
for s in "${songs[@]}"; do
  runs="$repeats"; [ "$s" = song_60min ] && runs=1
  for mode in chords_beats beats_only aubio; do
    case "$mode" in
      chords_beats) cmd=("$analyze" --vocabulary 3 "$music/$s.wav") ;;
      beats_only) cmd=("$analyze" --no-chords "$music/$s.wav") ;;
      aubio) cmd=(aubio beat "$music/$s.wav") ;;
    esac
    read -r c w kb < <(run_timed "$runs" "${cmd[@]}")
    secs[$s.$mode]="$c"
    awk -v s="$s" -v m="$mode" -v c="$c" -v w="$w" -v kb="$kb" -v min="${minutes[$s]}" \
      'BEGIN{printf "%-14s %-12s %8.2f %8.2f %10.3f %11.3f %8.1f\n", s, m, c, w, c / min, w / min, kb / 1024}'
  done
done

ratio() { awk -v a="$1" -v b="$2" -v ma="$3" -v mb="$4" 'BEGIN{printf "%.2f", (a / ma) / (b / mb)}'; }
echo
for s in song_4min song_60min; do
  echo "beats only / aubio beat, ${s#song_}: $(ratio "${secs[$s.beats_only]}" "${secs[$s.aubio]}" 1 1)x"
done
for mode in chords_beats beats_only aubio; do
  echo "$mode: 60 min / 4 min per minute $(ratio "${secs[song_60min.$mode]}" "${secs[song_4min.$mode]}" 60 4)x," \
    "48 kHz / 44.1 kHz $(ratio "${secs[song_4min_48k.$mode]}" "${secs[song_4min.$mode]}" 1 1)x"
done
