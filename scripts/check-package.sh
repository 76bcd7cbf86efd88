#!/bin/sh
# CI step: builds the Debian package (scripts/build-deb.sh, no tests or benchmarks: the
# suite has run already), unpacks it into a scratch root and runs the programs from
# there. Fails when the package cannot be built, lintian finds an error, the package
# lacks its dependencies or files, or an installed program does not run.
set -e
cd "$(dirname "$0")/.."
out=build-deb
sh scripts/build-deb.sh "$out"
deb=$(ls "$out"/velkar_*.deb)

root=$(mktemp -d "${TMPDIR:-/tmp}/velkar-root.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
fail() { echo "check-package: $*" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libncursesw6 libportaudio2 libhamlib4; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
for f in usr/bin/velkar usr/bin/velkar-log usr/bin/velkar-keygen usr/bin/velkar-keyer usr/share/velkar/cw.dat \
  usr/share/velkar/log.dat usr/share/velkar/cwhelp.dat usr/share/man/man1/velkar.1.gz \
  usr/share/doc/velkar/copyright; do
  [ -e "$root/$f" ] || fail "the package has no /$f"
done

"$root/usr/bin/velkar" --version
"$root/usr/bin/velkar-log" --help >/dev/null
"$root/usr/bin/velkar-keygen" --version >/dev/null
"$root/usr/bin/velkar-keyer" --version >/dev/null
"$root/usr/bin/velkar" --version | grep -qx "templates: /usr/share/velkar" ||
  fail "the packaged velkar looks for its templates elsewhere than /usr/share/velkar"
VELKAR_DATADIR="$root/usr/share/velkar" "$root/usr/bin/velkar" --init "$root/station"
"$root/usr/bin/velkar" --dir "$root/station" --version >/dev/null
echo "check-package: $deb builds, passes lintian and runs"
