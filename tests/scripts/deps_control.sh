#!/bin/sh
# scripts/packages.list and debian/control name the same packages: each build package is in
# Build-Depends, each test package there with <!nocheck>, and nothing in Build-Depends is
# missing from the list. Then the same check on copies with one package dropped from one
# side or moved to the wrong group, each of which it must refuse.
#   deps_control.sh BUILD_DIR SOURCE_DIR
set -u
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-deps-control.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# Prints "package profile" for each Build-Depends entry of CONTROL; profile is "nocheck"
# for an entry marked <!nocheck>, "-" otherwise. Alternatives: the first is taken.
build_depends() {
  awk '
    /^[^ \t#]/ { on = ($0 ~ /^Build-Depends(-Arch|-Indep)?:/); sub(/^[^:]*:/, "") }
    on && !/^#/ { text = text " " $0 }
    END {
      n = split(text, entry, ",")
      for (i = 1; i <= n; i++) {
        e = entry[i]; sub(/\|.*/, "", e)
        profile = (e ~ /<!nocheck>/) ? "nocheck" : "-"
        gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>/, "", e)
        gsub(/[ \t]+/, " ", e); sub(/^ /, "", e); sub(/ $/, "", e)
        if (e != "") print e, profile
      }
    }' "$1"
}

# check LIST CONTROL: prints one line per disagreement, nothing when they agree.
check() {
  build_depends "$2" >"$work/bd"
  awk '!/^[ \t]*(#|$)/ { print $1, $2 }' "$1" >"$work/list"
  while read -r group pkg; do
    case "$group" in
      build) want="-" ;;
      test) want=nocheck ;;
      *) continue ;;
    esac
    [ "$pkg" = build-essential ] && continue
    got=$(awk -v p="$pkg" '$1 == p { print $2 }' "$work/bd")
    if [ -z "$got" ]; then
      echo "$pkg ($group) is not in Build-Depends"
    elif [ "$got" != "$want" ]; then
      echo "$pkg ($group) is in Build-Depends $([ "$want" = nocheck ] && echo without || echo with) <!nocheck>"
    fi
  done <"$work/list"
  while read -r pkg profile; do
    name=$pkg
    [ "$pkg" = debhelper-compat ] && name=debhelper
    group=$(awk -v p="$name" '$2 == p { print $1 }' "$work/list")
    case "$group" in
      '') echo "$pkg is in Build-Depends but not in packages.list" ;;
      optional) [ "$profile" = nocheck ] || echo "$pkg (optional) is in Build-Depends without <!nocheck>" ;;
    esac
  done <"$work/bd"
}

list="$source_dir/scripts/packages.list"
control="$source_dir/debian/control"
out=$(check "$list" "$control")
if [ -n "$out" ]; then
  echo "FAIL scripts/packages.list and debian/control disagree:"
  echo "$out"
  failures=$((failures + 1))
else
  echo "ok   scripts/packages.list agrees with debian/control"
fi

# case: what is changed | file | sed expression | what the check must say
mutant() {
  name=$1 file=$2 expr=$3 want=$4
  cp "$list" "$work/packages.list"
  cp "$control" "$work/control"
  sed -i "$expr" "$work/$file"
  if cmp -s "$work/$file" "$( [ "$file" = control ] && echo "$control" || echo "$list")"; then
    echo "FAIL $name: the sed expression changed nothing"
    failures=$((failures + 1))
    return
  fi
  out=$(check "$work/packages.list" "$work/control")
  if printf '%s\n' "$out" | grep -qF -- "$want"; then
    echo "ok   $name"
  else
    echo "FAIL $name: the check says '$out', not '$want'"
    failures=$((failures + 1))
  fi
}
mutant "groff-base dropped from the list" packages.list '/groff-base/d' \
  "groff-base is in Build-Depends but not in packages.list"
mutant "groff-base dropped from control" control '/groff-base/d' "groff-base (test) is not in Build-Depends"
mutant "a build package dropped from control" control '/libncurses-dev/d' \
  "libncurses-dev (build) is not in Build-Depends"
mutant "a test package without its profile" control 's/tmux <!nocheck>/tmux/' \
  "tmux (test) is in Build-Depends without <!nocheck>"
mutant "a build package marked nocheck" control 's/cmake,/cmake <!nocheck>,/' \
  "cmake (build) is in Build-Depends with <!nocheck>"
mutant "debhelper dropped from the list" packages.list '/^package *debhelper/d' \
  "debhelper-compat is in Build-Depends but not in packages.list"

[ "$failures" -eq 0 ]
