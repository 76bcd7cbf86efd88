#!/bin/sh
# Builds the Debian package velkar_<version>_<arch>.deb from this tree and checks it with
# lintian (any error fails). The tests are left to scripts/run-tests.sh: the package is
# built with DEB_BUILD_OPTIONS=nocheck unless WITH_TESTS=1 is set.
#
#   sh scripts/build-deb.sh [OUTPUT_DIR]      (default: build-deb/)
#
# The build runs in a scratch copy of the source files, so the tree itself gets no
# debian/ build output. JOBS sets the parallel jobs (default: the number of processors).
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
# WITH_TESTS=1 runs the tests in the package build, which needs their packages too.
if [ "${WITH_TESTS:-0}" = 1 ]; then
  sh scripts/setup-deps.sh build test package
else
  sh scripts/setup-deps.sh build package
fi
out=${1:-build-deb}
case "$out" in /*) ;; *) out="$top/$out" ;; esac
jobs=${JOBS:-$(nproc)}

work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
version=$(dpkg-parsechangelog -S Version)
src="$work/velkar-$version"
mkdir "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # The files git tracks or would track, as they are in the tree now.
  git ls-files -z --cached --others --exclude-standard | xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf - | tar -C "$src" -xf -
else
  tar --exclude='./build*' --exclude=./station --exclude=./.git -cf - . | tar -C "$src" -xf -
fi

if [ "${WITH_TESTS:-0}" = 1 ]; then
  options="${DEB_BUILD_OPTIONS:-}"
  profiles=""
else
  options="nocheck ${DEB_BUILD_OPTIONS:-}"
  profiles="-Pnocheck"
fi
(cd "$src" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -us -uc -b -j"$jobs" $profiles)

mkdir -p "$out"
rm -f "$out"/velkar_*
mv "$work"/velkar_"$version"_* "$out"/
deb=$(ls "$out"/velkar_"$version"_*.deb)
echo "built $deb"
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "lintian: no errors in $deb"
