#!/bin/sh
# Checks that the C++ sources are laid out as .clang-format says; lists every file that is
# not and exits 1. With arguments, checks only those files. `clang-format -i FILE` mends one.
set -e
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || { echo "check-format.sh: clang-format is needed (apt-get install clang-format)" >&2; exit 2; }
if [ $# -eq 0 ]; then set -- $(git ls-files '*.cpp' '*.h'); fi
# clang-format names each file that differs ("FILE:LINE:COL: error: code should be
# clang-formatted"); one run takes many files, and most of its time is its own start.
out=$(printf '%s\n' "$@" | xargs -d '\n' clang-format --dry-run --Werror 2>&1 >/dev/null) && exit 0
bad=$(printf '%s\n' "$out" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
echo "${bad:-$out}"
echo "check-format.sh: the files above differ from .clang-format" >&2
exit 1
