#!/bin/sh
# Checks for the Debian packages velkar needs and installs only those that are missing.
#
#   sh scripts/setup-deps.sh [GROUP...]   GROUP: build, test, optional, package, fuzz, format, bench
#                                         (default: build test optional)
#
# The packages of each group are listed in scripts/packages.list. When everything is
# installed it needs neither root nor the network. When something is missing it installs
# it as root, or through sudo; when it cannot become root it prints the apt-get command to
# run and exits 1. An optional package never makes it fail: when it cannot be installed the
# tests that need it are skipped, and it says so.
set -e

case "$0" in */*) here=${0%/*} ;; *) here=. ;; esac
list="$here/packages.list"
[ -r "$list" ] || { echo "setup-deps.sh: cannot read $list" >&2; exit 2; }

[ $# -gt 0 ] || set -- build test optional
groups=" "
for group in "$@"; do
  case "$group" in
    build | test | optional | package | fuzz | format | bench) groups="$groups$group " ;;
    *) echo "setup-deps.sh: unknown group '$group' (build, test, optional, package, fuzz, format, bench)" >&2; exit 2 ;;
  esac
done

# The wanted packages in the order of the list; the optional ones apart.
wanted=""
optional=""
while read -r group pkg _; do
  case "$group" in '' | '#'*) continue ;; esac
  case "$groups" in *" $group "*) ;; *) continue ;; esac
  case " $wanted $optional " in *" $pkg "*) continue ;; esac
  if [ "$group" = optional ]; then optional="$optional $pkg"; else wanted="$wanted $pkg"; fi
done <"$list"

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup-deps.sh: no dpkg-query here, so the packages cannot be checked; they are:$wanted$optional" >&2
  exit 0
fi

missing=""
missing_optional=""
for pkg in $wanted $optional; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] && continue
  case " $optional " in
    *" $pkg "*) missing_optional="$missing_optional $pkg" ;;
    *) missing="$missing $pkg" ;;
  esac
done
[ -n "$missing$missing_optional" ] || exit 0

skipped() {
  echo "setup-deps.sh: optional, not installed (the tests that need them are skipped):$missing_optional" >&2
}
as_root=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -v 2>/dev/null; then
    as_root="sudo"
  elif [ -n "$missing" ]; then
    echo "setup-deps.sh: these packages are missing:$missing" >&2
    echo "setup-deps.sh: cannot become root; as root (or with sudo), run:" >&2
    echo "  apt-get install -y$missing$missing_optional" >&2
    exit 1
  else
    skipped
    echo "setup-deps.sh: as root (or with sudo): apt-get install -y$missing_optional" >&2
    exit 0
  fi
fi
echo "installing:$missing$missing_optional"
if ! $as_root apt-get update -qq; then
  [ -z "$missing" ] || exit 1
  skipped
  exit 0
fi
if [ -n "$missing" ]; then
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
fi
if [ -n "$missing_optional" ]; then
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing_optional ||
    skipped
fi
exit 0
