#!/bin/sh
# Checks that the C++ sources are laid out as .clang-format says; lists every file that is
# not and exits 1. With arguments, checks only those files. `clang-format -i FILE` mends one.
set -e
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || { echo "check-format.sh: clang-format is needed (apt-get install clang-format)" >&2; exit 2; }
if [ $# -eq 0 ]; then set -- $(git ls-files '*.cpp' '*.h'); fi
# One clang-format per processor, a few files each; the names of those that differ, sorted.
bad=$(printf '%s\n' "$@" | xargs -d '\n' -n 8 -P "$(nproc)" sh -c \
  'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh | sort)
[ -z "$bad" ] && exit 0
echo "$bad"
echo "check-format.sh: the files above differ from .clang-format" >&2
exit 1
