#!/bin/sh
# Configures build-sanitize/, the tree scripts/run-sanitizers.sh and scripts/run-fuzzers.sh
# share: clang with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors,
# the tests, the libFuzzer targets (so the fuzzers run under both sanitizers too) and the
# benchmarks, built here only so that they keep compiling. One configuration for both
# scripts, so neither rebuilds what the other has built.
set -e
cd "$(dirname "$0")/.."
command -v clang++ >/dev/null 2>&1 || { echo "sanitize-tree.sh: clang++ is needed (sh scripts/setup-deps.sh fuzz)" >&2; exit 1; }
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DVELKAR_SANITIZE=ON \
  -DVELKAR_WERROR=ON -DVELKAR_TESTS=ON -DVELKAR_FUZZ=ON -DVELKAR_BENCH=ON >/dev/null
