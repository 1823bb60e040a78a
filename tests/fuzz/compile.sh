#!/usr/bin/env bash
# Compiler launcher of the fuzzer build: runs the compiler without the GCC-only tuning flags
# that clang refuses (the vector library asks GCC's vectoriser for its dynamic cost model).
args=()
for a in "$@"; do
  case "$a" in
    -fvect-cost-model=*) ;;
    *) args+=("$a") ;;
  esac
done
exec "${args[@]}"
