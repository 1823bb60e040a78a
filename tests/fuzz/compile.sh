#!/usr/bin/env bash
# Compiler launcher of the clang fuzzer build: drops the two GCC-only spellings that clang 14
# refuses. The vector library asks GCC's vectoriser for its dynamic cost model; the network
# library's CPU check names features that clang's __builtin_cpu_supports does not know, so the
# network keeps its portable kernels here (the fuzzers test its checks, not its speed).
args=()
for a in "$@"; do
  case "$a" in
    -fvect-cost-model=*) ;;
    -DTERVAN_NN_X86_LEVELS=1) ;;
    *) args+=("$a") ;;
  esac
done
exec "${args[@]}"
