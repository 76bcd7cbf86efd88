#!/bin/sh
# scripts/run-station.sh in a copy of the tree, with cmake and velkar stood in for: the
# first configuring of a clone leaves the tests out (no GoogleTest notice), a build tree
# keeps its own choice, a new station is made once, and what it says to do next is a
# command that works from the clone.
#   run_station.sh BUILD_DIR SOURCE_DIR
set -u
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-run-station.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tree="$work/clone"
mkdir -p "$tree" "$work/bin"
cp -r "$source_dir/scripts" "$source_dir/data" "$tree/"
# Every package installed; cmake notes its arguments, and its build makes a velkar that
# says what it was asked.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
printf 'install ok installed'
STUB
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
echo "cmake $*" >>"$CALLS"
case "$1" in
  -S) mkdir -p build && : >build/CMakeCache.txt ;;
  --build)
    cat >build/velkar <<'VELKAR'
#!/bin/sh
if [ "$1" = --init ]; then
  mkdir -p "$2" && : >"$2/cw.dat" && echo "velkar: made a new station: $2/cw.dat $2/log.dat; start it with: velkar --dir $2"
else
  echo "velkar $*"
fi
VELKAR
    chmod +x build/velkar ;;
esac
STUB
chmod +x "$work/bin"/*
run() { (cd "$work" && CALLS="$work/calls" PATH="$work/bin:/usr/bin:/bin" sh clone/scripts/run-station.sh "$@" 2>&1); }

: >"$work/calls"
out=$(run AUTO)
case "$out" in *"sh scripts/run-station.sh starts it again"*) ;; *) fail "a new station names no way to start it again: $out" ;; esac
case "$out" in *"start it with: velkar"*) fail "it names a velkar that is not on the PATH: $out" ;; esac
case "$out" in *"velkar --dir station AUTO"*) ;; *) fail "velkar did not start in station/ with AUTO: $out" ;; esac
grep -q '^cmake -S .* -DVELKAR_TESTS=OFF' "$work/calls" || fail "the first configuring asks for the tests: $(cat "$work/calls")"

: >"$work/calls"
out=$(run)
case "$out" in *"made a new station"*) fail "the station was made again: $out" ;; esac
grep -q 'VELKAR_TESTS' "$work/calls" && fail "a configured tree had its tests choice changed: $(cat "$work/calls")"

[ "$failures" -eq 0 ] && echo "run-station.sh: ok"
[ "$failures" -eq 0 ]
