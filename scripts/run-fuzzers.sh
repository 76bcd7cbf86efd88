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

work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
seeds="$work/seeds"
mkdir "$seeds" "$work/corpus"
cp data/* "$seeds"/
find tests -path '*/fixtures/*' -type f -exec cp {} "$seeds"/ \;
# One fuzzer per processor at a time, so each has a processor to itself for its seconds.
fuzz() {
  target=$1
  mkdir "$work/corpus/$target"
  (cd "$dir" && "./$target" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=5 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$target-" "$work/corpus/$target" "$seeds" 2>"$target.log")
}
set -- $targets
while [ $# -gt 0 ]; do
  batch=""
  while [ $# -gt 0 ] && [ "$(echo $batch | wc -w)" -lt "$(nproc)" ]; do
    batch="$batch $1"
    shift
  done
  for target in $batch; do
    echo "$target: $seconds s"
    (fuzz "$target" && : >"$work/$target.ok") &
  done
  wait
  for target in $batch; do
    [ -e "$work/$target.ok" ] || { echo "$target failed:" >&2; tail -n 40 "$dir/$target.log" >&2; exit 1; }
    echo "$target: $(grep -E '^stat::number_of_executed_units' "$dir/$target.log" || true)"
  done
done
