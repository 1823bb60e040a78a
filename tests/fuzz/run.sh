#!/usr/bin/env bash
# run.sh [seconds]: builds the fuzz targets with clang in build/fuzz (libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer; every library instrumented for coverage) and runs them side by
# side for a bounded time (default 60 s each): the chord library's data chunk import from its seed
# corpus, the beat tracker's from its own, the model reader from the nn test fixtures under a
# 512 MB memory limit. Prints one summary line per target; the build and fuzzer logs stay in
# build/fuzz. Exit code 1 when a fuzzer finds anything.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
dir="$root/build/fuzz"
mkdir -p "$dir"

if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_COMPILER_LAUNCHER="$root/tests/fuzz/compile.sh" \
      -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
      -DTERVAN_SANITIZE=ON -DTERVAN_FUZZ=ON -DTERVAN_BUILD_BENCH=OFF -DTERVAN_BUILD_DEMO=OFF >"$dir/configure.log" 2>&1 ||
   ! cmake --build "$dir" --target chunk_fuzzer tracker_chunk_fuzzer model_fuzzer --parallel "$(nproc)" >"$dir/build.log" 2>&1; then
  tail -n 40 "$dir/configure.log" "$dir/build.log" 2>/dev/null || true
  echo "fuzz: the fuzz targets did not build (logs in build/fuzz)"
  exit 1
fi

# fuzz <name> <label> <seed folder> [libFuzzer options...]: runs one target in the background.
# New inputs go to the target's own corpus folder; the committed seeds stay as they are.
pids=()
fuzz() {
  local name="$1" seeds="$2"
  shift 2
  mkdir -p "$dir/corpus-$name"
  # A smaller quarantine: at the default 256 MB, loading a corpus grown over many runs took the
  # model reader past its memory limit on freed memory alone.
  ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/tests/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/$name-" "$@" \
    "$dir/corpus-$name" "$seeds" >"$dir/$name.log" 2>&1 &
  pids+=($!)
}
fuzz chunk_fuzzer "$root/tests/fuzz/seeds"
fuzz tracker_chunk_fuzzer "$root/tests/fuzz/tracker-seeds"
fuzz model_fuzzer "$root/tests/nn/fixtures" -rss_limit_mb=512

status=0
report() {
  local name="$1" label="$2" rc="$3"
  if [ "$rc" -ne 0 ]; then
    tail -n 60 "$dir/$name.log"
    echo "fuzz: $label FAILED (log and input in build/fuzz/$name-*)"
    status=1
  else
    local runs
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$name.log")"
    echo "fuzz: $label, ${runs:-?} inputs in ${seconds} s, nothing found"
  fi
}
rc=0; wait "${pids[0]}" || rc=$?
report chunk_fuzzer "chunk import" "$rc"
rc=0; wait "${pids[1]}" || rc=$?
report tracker_chunk_fuzzer "tracker chunk import" "$rc"
rc=0; wait "${pids[2]}" || rc=$?
report model_fuzzer "model reader" "$rc"
exit "$status"
