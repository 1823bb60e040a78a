#!/usr/bin/env bash
# run.sh [seconds]: builds the data chunk import fuzzer with clang in build/fuzz (libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer; every library instrumented for coverage) and
# runs it from the seed corpus for a bounded time (default 60 s). Prints one summary line; the
# build and fuzzer logs stay in build/fuzz. Exit code 1 when the fuzzer finds anything.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
dir="$root/build/fuzz"
mkdir -p "$dir"

if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_COMPILER_LAUNCHER="$root/tests/fuzz/compile.sh" \
      -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
      -DTERVAN_SANITIZE=ON -DTERVAN_FUZZ=ON -DTERVAN_BUILD_BENCH=OFF -DTERVAN_BUILD_DEMO=OFF >"$dir/configure.log" 2>&1 ||
   ! cmake --build "$dir" --target chunk_fuzzer --parallel "$(nproc)" >"$dir/build.log" 2>&1; then
  tail -n 40 "$dir/configure.log" "$dir/build.log" 2>/dev/null || true
  echo "fuzz: chunk import fuzzer did not build (logs in build/fuzz)"
  exit 1
fi

# New inputs go to the first folder; the committed seeds stay as they are.
mkdir -p "$dir/corpus"
if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$dir/tests/fuzz/chunk_fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/" \
     "$dir/corpus" "$root/tests/fuzz/seeds" >"$dir/fuzz.log" 2>&1; then
  tail -n 60 "$dir/fuzz.log"
  echo "fuzz: chunk import FAILED (log and crashing input in build/fuzz)"
  exit 1
fi
runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/fuzz.log")"
echo "fuzz: chunk import, ${runs:-?} inputs in ${seconds} s, nothing found"
