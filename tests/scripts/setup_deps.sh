#!/bin/sh
# scripts/setup-deps.sh against stand-ins for dpkg-query, id, sudo and apt-get: it checks
# first, touches nothing when all is installed, installs only what is missing, and prints
# the apt-get line when it cannot become root.
#   setup_deps.sh BUILD_DIR SOURCE_DIR
set -u
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velkar-setup-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir "$bin"

# dpkg-query -W -f=... PKG: installed unless PKG is listed in $work/absent.
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
grep -qx "$last" "$FAKE_ROOT/absent" && exit 1
printf 'install ok installed'
STUB
cat >"$bin/id" <<'STUB'
#!/bin/sh
echo "$FAKE_UID"
STUB
# apt-get fails to install a package listed in $work/unavailable.
cat >"$bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $* (as $FAKE_UID)" >>"$FAKE_ROOT/calls"
for pkg; do grep -qx -- "$pkg" "$FAKE_ROOT/unavailable" && exit 100; done
exit 0
STUB
# sudo -v succeeds when $FAKE_SUDO is "yes"; a command runs as uid 0.
cat >"$bin/sudo.stub" <<'STUB'
#!/bin/sh
echo "sudo $*" >>"$FAKE_ROOT/calls"
[ "$FAKE_SUDO" = yes ] || exit 1
[ "$1" = -v ] && exit 0
FAKE_UID=0 exec "$@"
STUB
chmod +x "$bin"/*
ln -s "$(command -v env)" "$bin/env"
ln -s "$(command -v grep)" "$bin/grep"

failures=0
unavailable=""  # packages apt-get cannot install in the next case
# case: name | uid | sudo (none, yes, no) | groups | packages not installed | status | calls | message
run_case() {
  name=$1 uid=$2 sudo=$3 groups=$4 absent=$5 want_status=$6 want_calls=$7 want_message=$8
  rm -f "$work/calls" "$bin/sudo"
  : >"$work/calls"
  printf '%s\n' $absent >"$work/absent"
  printf '%s\n' $unavailable >"$work/unavailable"
  [ "$sudo" = none ] || ln -s "$bin/sudo.stub" "$bin/sudo"
  out=$(env -i PATH="$bin" FAKE_ROOT="$work" FAKE_UID="$uid" FAKE_SUDO="$sudo" \
    /bin/sh "$source_dir/scripts/setup-deps.sh" $groups 2>&1)
  status=$?
  calls=$(tr '\n' ';' <"$work/calls")
  if [ "$status" != "$want_status" ] || [ "$calls" != "$want_calls" ]; then
    echo "FAIL $name: status $status (want $want_status), calls '$calls' (want '$want_calls')"
    echo "$out"
    failures=$((failures + 1))
  elif [ -n "$want_message" ] && ! printf '%s\n' "$out" | grep -qF -- "$want_message"; then
    echo "FAIL $name: output lacks '$want_message':"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run_case "all installed, user, no sudo" 1000 none "" "" 0 "" ""
run_case "all installed, user, sudo refuses" 1000 no "" "" 0 "" ""
run_case "test tools missing, only build asked" 1000 none "build" "libgtest-dev tmux" 0 "" ""
run_case "missing, user, no sudo" 1000 none "" "libgtest-dev mandoc" 1 "" \
  "apt-get install -y libgtest-dev mandoc"
run_case "missing, user, sudo refuses" 1000 no "build" "cmake" 1 "sudo -v;" "apt-get install -y cmake"
run_case "missing, user, sudo works" 1000 yes "" "tmux" 0 \
  "sudo -v;sudo apt-get update -qq;apt-get update -qq (as 0);sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq tmux;apt-get install -y -qq tmux (as 0);" ""
run_case "missing, root" 0 none "package" "lintian" 0 \
  "apt-get update -qq (as 0);apt-get install -y -qq lintian (as 0);" ""
run_case "unknown group" 1000 none "docs" "" 2 "" "unknown group 'docs'"
# An optional package (tlf) is installed when it can be and never stops anything.
run_case "optional missing, user, no sudo" 1000 none "" "tlf" 0 "" \
  "optional, not installed (the tests that need them are skipped): tlf"
run_case "optional missing, root" 0 none "" "tlf" 0 \
  "apt-get update -qq (as 0);apt-get install -y -qq tlf (as 0);" ""
run_case "optional missing, not asked for" 1000 none "build test" "tlf" 0 "" ""
run_case "required and optional missing, user" 1000 none "" "tmux tlf" 1 "" \
  "apt-get install -y tmux tlf"
unavailable=tlf
run_case "optional unavailable, root" 0 none "" "tmux tlf" 0 \
  "apt-get update -qq (as 0);apt-get install -y -qq tmux (as 0);apt-get install -y -qq tlf (as 0);" \
  "optional, not installed (the tests that need them are skipped): tlf"
unavailable=tmux
run_case "required unavailable, root" 0 none "" "tmux" 100 \
  "apt-get update -qq (as 0);apt-get install -y -qq tmux (as 0);" ""
unavailable=""

# The real thing: the real dpkg-query, run as an unprivileged user (nobody). With
# everything installed (as run-tests.sh leaves it) it must succeed and print nothing;
# with something missing it can only name the apt-get line and exit 1.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1; then
  chmod 755 "$work"
  cp "$source_dir/scripts/setup-deps.sh" "$source_dir/scripts/packages.list" "$work/"
  chmod 644 "$work/setup-deps.sh" "$work/packages.list"
  out=$(cd / && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /bin/sh "$work/setup-deps.sh" build test 2>&1)
  status=$?
  if [ "$status" = 0 ] && [ -z "$out" ]; then
    echo "ok   as nobody with everything installed (real dpkg)"
  elif [ "$status" = 1 ] && printf '%s\n' "$out" | grep -q '^  apt-get install -y '; then
    echo "ok   as nobody, something is not installed here: $(printf '%s\n' "$out" | tail -n 1)"
  else
    echo "FAIL as nobody: status $status, output:"
    echo "$out"
    failures=$((failures + 1))
  fi
else
  echo "--   as nobody: needs root and setpriv here; not run"
fi

[ "$failures" -eq 0 ]
