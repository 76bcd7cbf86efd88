#!/bin/sh
# cmake --install into a scratch DESTDIR: the programs, man pages, templates and
# documents land where they belong and nothing else does; the installed programs run,
# their man pages lint clean, and the installed velkar makes a station with --init.
#   install_tree.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

root="$work/root"
DESTDIR="$root" cmake --install "$build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
top="$root$prefix"
datadir=$("$top/bin/velkar" --version | sed -n 's/^templates: //p')
[ -n "$datadir" ] || fail "velkar --version names no template directory"
[ -d "$root$datadir" ] || fail "the templates are not at $datadir in the installed tree"

# Everything installed, relative to the prefix; only the programs may vary in number.
(cd "$top" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/files"
user_docs="hardware.md receive.md keyer.md log-tools.md"
for f in share/doc/velkar/README.md share/doc/velkar/LICENSE $(for d in $user_docs; do echo share/doc/velkar/docs/$d; done); do
  grep -qx "$f" "$work/files" || fail "$f is not installed"
done
for t in cw.dat log.dat cwhelp.dat; do
  cmp -s "$source_dir/data/$t" "$root$datadir/$t" || fail "template $t differs from data/$t or is missing"
done
programs=$(sed -n 's|^bin/||p' "$work/files")
for p in velkar velkar-log velkar-keygen velkar-keyer; do
  echo "$programs" | grep -qx "$p" || fail "bin/$p is not installed"
done
expected=$( {
  for p in $programs; do echo "bin/$p"; echo "share/man/man1/$p.1"; done
  for t in cw.dat log.dat cwhelp.dat; do echo "${datadir#"$prefix"/}/$t"; done
  echo share/doc/velkar/README.md
  echo share/doc/velkar/LICENSE
  for d in $user_docs; do echo share/doc/velkar/docs/$d; done
} | sort)
[ "$expected" = "$(cat "$work/files")" ] ||
  fail "the installed tree differs from what belongs in it:
$(echo "$expected" | diff - "$work/files")"

for p in $programs; do
  case "$p" in velkar*) ;; *) fail "bin/$p is not one of the programs" ;; esac
  out=$("$top/bin/$p" --version 2>&1) || fail "$p --version failed: $out"
  first=$(echo "$out" | head -n 1)
  [ "$first" = "$p $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
    fail "$p --version begins '$first'"
  echo "$out" | grep -q "GNU General Public License, version 3 or later" || fail "$p --version has no licence notice"
  "$top/bin/$p" --help >/dev/null 2>&1 || fail "$p --help failed"
  page="$top/share/man/man1/$p.1"
  if command -v mandoc >/dev/null 2>&1; then
    lint=$(mandoc -T lint "$page" 2>&1) || fail "mandoc -T lint $p.1:
$lint"
  fi
  # Every long option the program's --help names is described in its page.
  text=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$page")
  for o in $("$top/bin/$p" --help 2>&1 | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    printf '%s\n' "$text" | grep -qE -- "$o([^a-z0-9-]|\$)" || fail "$p.1 does not describe $o"
  done
  lint=$(LC_ALL=C.UTF-8 groff -wall -man -Tutf8 -z "$page" 2>&1)
  [ -z "$lint" ] || fail "groff -wall $p.1:
$lint"
done
"$top/bin/velkar" --version | grep -q '^backends: sidetone .*; ports ' || fail "velkar --version lists no backends"

# --init from the installed templates: an empty directory, a new one, one with a station.
velkar="$top/bin/velkar"
mkdir "$work/empty"
out=$(VELKAR_DATADIR="$root$datadir" "$velkar" --init "$work/empty" 2>&1) || fail "--init on an empty directory: $out"
for t in cw.dat log.dat; do cmp -s "$source_dir/data/$t" "$work/empty/$t" || fail "--init did not make $t"; done
echo "$out" | grep -qF "$work/empty/cw.dat $work/empty/log.dat" || fail "--init does not say what it made: $out"
out=$(cd "$work" && VELKAR_DATADIR="$root$datadir" "$velkar" --init new/station 2>&1) || fail "--init new/station: $out"
[ -f "$work/new/station/cw.dat" ] || fail "--init did not make new/station"
mkdir "$work/used"
printf 'my log\r\n' >"$work/used/log.dat"
out=$(VELKAR_DATADIR="$root$datadir" "$velkar" --init "$work/used" 2>&1)
status=$?
[ "$status" = 1 ] || fail "--init on a station: exit status $status"
echo "$out" | grep -qF "already holds log.dat; nothing was changed" || fail "--init on a station says: $out"
[ ! -e "$work/used/cw.dat" ] || fail "--init made cw.dat beside an existing log.dat"
[ "$(cat "$work/used/log.dat")" = "$(printf 'my log\r')" ] || fail "--init changed an existing log.dat"
out=$("$velkar" --dir "$work/empty" --version 2>&1) || fail "velkar --dir DIR --version: $out"

[ "$failures" -eq 0 ] && echo "installed tree and --init: ok"
[ "$failures" -eq 0 ]
