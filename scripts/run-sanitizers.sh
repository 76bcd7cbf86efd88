#!/bin/sh
# Builds the unit tests (and the programs some of them run) with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitize/ (scripts/sanitize-tree.sh: clang; the
# fuzzers and the benchmarks are built there too) and runs them; any report fails the run.
# The end-to-end and script tests run in the ordinary build only. ALSA reads a private
# configuration here (tests/support/alsa-null.conf says why), so a system's sound plugins
# neither fail the run nor hide a leak of ours; tests/support/lsan.supp names the one leak
# of a library (Hamlib's) that is not reported.
set -e
cd "$(dirname "$0")/.."
dir=build-sanitize
sh scripts/sanitize-tree.sh
cmake --build "$dir" -j"$(nproc)"
export ALSA_CONFIG_PATH="$PWD/tests/support/alsa-null.conf"
export ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks inside Hamlib itself (the file says which) are not ours to report.
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
cd "$dir" && ctest --output-on-failure -j"$(nproc)" --timeout 300 -E '^(e2e|scripts)\.'
