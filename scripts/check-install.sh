#!/usr/bin/env bash
# check-install.sh [build-dir]: installs the SDK from a built tree (default build/release) into a
# scratch prefix, checks that only the public headers, the static libraries and the CMake package
# went there, then builds examples/ against the package and analyses the example recording.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Nothing of the libraries' internals: the three facade headers, the libraries, the package.
installed="$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)"
headers="$(grep '^include/' <<<"$installed" || true)"
[ "$headers" = "$(printf 'include/Lunvex.h\ninclude/Veska.h\ninclude/VeskaGlobals.h')" ] ||
  fail "unexpected headers installed:"$'\n'"$headers"
others="$(grep -v -e '^include/' -e '^lib/libtervan_[a-z]*\.a$' -e '^lib/cmake/Tervan/Tervan[A-Za-z-]*\.cmake$' <<<"$installed" || true)"
[ -z "$others" ] || fail "unexpected files installed:"$'\n'"$others"

# The example must build warning-free against the installed headers alone (not taken as system
# headers here, so that their warnings count too).
cmake -S "$root/examples" -B "$scratch/examples" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_NO_SYSTEM_FROM_IMPORTED=ON -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$scratch/examples" >/dev/null

out="$("$scratch/examples/analyze_file" "$root/resources/examples/example.wav")"
# The chord progression of the example recording, in order, and its 100 BPM.
progression="$(awk '$1 == "chord" && $3 != "N" { print $3 }' <<<"$out" | uniq | paste -sd' ')"
[ "$progression" = "C:maj A:min F:maj G:maj C:maj" ] || fail "chords: $progression"
awk '$1 == "tempo" && $2 > 98 && $2 < 102 { near = 1 } END { exit !near }' <<<"$out" ||
  fail "tempo: $(grep '^tempo' <<<"$out")"
[ "$(grep -c '^beat ' <<<"$out")" -ge 40 ] || fail "too few beats"
echo "SDK install and example: ok ($(wc -l <<<"$installed") files installed)"
