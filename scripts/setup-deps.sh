#!/bin/sh
# Checks for the Debian packages velkar needs and installs only those that are missing.
#
#   sh scripts/setup-deps.sh [GROUP...]      GROUP: build, test, package, fuzz, format (default: build test)
#
# build    what the station needs to compile
# test     GoogleTest and the tools the tests drive (a private sound server among them)
# package  what scripts/build-deb.sh needs to make and check the Debian package
# fuzz     clang, for the libFuzzer targets (scripts/run-fuzzers.sh)
# format   clang-format, for the layout check (scripts/check-format.sh)
#
# When everything is installed it needs neither root nor the network. When something is
# missing it installs it as root, or through sudo; when it cannot become root it prints the
# apt-get command to run and exits 1.
set -e

build_pkgs="build-essential cmake pkg-config libncurses-dev portaudio19-dev"
test_pkgs="libgtest-dev tmux sox mandoc tlf pulseaudio pulseaudio-utils"
package_pkgs="debhelper dpkg-dev fakeroot lintian"
fuzz_pkgs="clang"
format_pkgs="clang-format"

[ $# -gt 0 ] || set -- build test
wanted=""
for group in "$@"; do
  case "$group" in
    build) wanted="$wanted $build_pkgs" ;;
    test) wanted="$wanted $test_pkgs" ;;
    package) wanted="$wanted $package_pkgs" ;;
    fuzz) wanted="$wanted $fuzz_pkgs" ;;
    format) wanted="$wanted $format_pkgs" ;;
    *) echo "setup-deps.sh: unknown group '$group' (build, test, package, fuzz, format)" >&2; exit 2 ;;
  esac
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup-deps.sh: no dpkg-query here, so the packages cannot be checked; they are:$wanted" >&2
  exit 0
fi

missing=""
for pkg in $wanted; do
  case " $missing " in *" $pkg "*) continue ;; esac
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing="$missing $pkg"
done
[ -n "$missing" ] || exit 0

install_line="apt-get install -y$missing"
as_root=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -v 2>/dev/null; then
    as_root="sudo"
  else
    echo "setup-deps.sh: these packages are missing:$missing" >&2
    echo "setup-deps.sh: cannot become root; as root, run:" >&2
    echo "  $install_line" >&2
    exit 1
  fi
fi
echo "installing:$missing"
$as_root apt-get update -qq
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
