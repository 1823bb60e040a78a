#!/usr/bin/env bash
# with_xvfb.sh COMMAND...: runs COMMAND on its own virtual X display (no window manager) and
# returns its exit code. The display number is Xvfb's free choice, so tests can run in parallel.
# -noreset keeps atoms that a client created after it disconnects, as a desktop session does.
set -euo pipefail
fifo_dir="$(mktemp -d)"
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!
read -r -t 20 number <"$fifo_dir/display" || { echo "Xvfb did not start:"; cat "$fifo_dir/xvfb.log"; exit 1; }
export DISPLAY=":$number"
# A window manager creates these atoms; JUCE looks them up without creating them and fails on an
# X error when its windows use one that does not exist.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
    _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
  xprop -root -f _TERVAN_WM_ATOM 32a -set _TERVAN_WM_ATOM "$atom"
done
"$@"
