#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test: once under ASan/UBSan, then the test of
# analyses on concurrent threads under ThreadSanitizer, then the data chunk (chord library and
# beat tracker) and model reader fuzzers side by side for a minute, then once in Release.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh

jobs="$(nproc)"

scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERVAN_SANITIZE=ON -DTERVAN_BUILD_DEMO=OFF
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=check_initialization_order=1:strict_init_order=1:detect_leaks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE nosan

# Instances on different threads share no unsynchronised state: only the test binary that runs
# analyses side by side is built (build/tsan); the first race reported fails the run.
echo "== concurrent analyses under ThreadSanitizer"
cmake -S "$root" -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERVAN_TSAN=ON \
  -DTERVAN_BUILD_DEMO=OFF -DTERVAN_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan --target integration_tests --parallel "$jobs"
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/integration/integration_tests --gtest_filter='InstancesOnThreads.*'

# The data chunk imports and the model reader under libFuzzer (clang, their own build in
# build/fuzz): one summary line each.
echo "== data chunk import and model reader fuzzing"
tests/fuzz/run.sh 60

scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
echo "== tests (Release)"
ctest --test-dir build/release --output-on-failure -j "$jobs"
echo "== SDK install and the example program built against it"
scripts/check-install.sh build/release
