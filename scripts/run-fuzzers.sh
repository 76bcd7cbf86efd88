#!/bin/sh
# Builds every fuzzer of fuzz/ with libFuzzer in build-sanitize/ (scripts/sanitize-tree.sh,
# the tree of scripts/run-sanitizers.sh: clang, AddressSanitizer and UndefinedBehavior-
# Sanitizer) and runs each for FUZZ_SECONDS (default 20) from a corpus seeded with the
# station's files from data/ and the test fixtures. New inputs go to a scratch corpus,
# never into the tree; a crash is kept in build-sanitize/ and fails the run.
set -e
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
dir=build-sanitize
sh scripts/sanitize-tree.sh
targets=""
for src in fuzz/*.cpp; do targets="$targets fuzz_$(basename "$src" .cpp)"; done
cmake --build "$dir" -j"$(nproc)" --target $targets

seeds=$(mktemp -d "${TMPDIR:-/tmp}/velkar-seeds.XXXXXX")
trap 'rm -rf "$seeds"' EXIT
cp data/* "$seeds"/
find tests -path '*/fixtures/*' -type f -exec cp {} "$seeds"/ \;
for target in $targets; do
  corpus="$seeds/$target"
  mkdir "$corpus"
  echo "$target: $seconds s"
  (cd "$dir" && "./$target" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=5 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$target-" "$corpus" "$seeds" 2>"$target.log") ||
    { tail -n 40 "$dir/$target.log" >&2; exit 1; }
  grep -E '^stat::number_of_executed_units' "$dir/$target.log" || true
done
