#!/usr/bin/env bash
# Station files seen from outside: a second station in the same directory is refused
# with the process that holds it named, velkar-log waits its turn the same way, and a
# log.dat that is a link to /dev/zero, or a FIFO as cw.dat, is refused by name by
# velkar-log check and by the station, never read for ever or waited on.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
LOG="$E2E_BUILD/velkar-log"

e2e_start --sidetone none
e2e_wait_main_screen
holder=$(cut -d' ' -f1 "$E2E_STATION/velkar.lock")
[ -n "$holder" ] && kill -0 "$holder" || e2e_fail "velkar.lock names no running process: $(cat "$E2E_STATION/velkar.lock")"

expect_refusal() {
  local what=$1 status out
  shift
  out=$( (cd "$E2E_STATION" && "$@" </dev/null) 2>&1)
  status=$?
  [ "$status" = 1 ] || e2e_fail "$what: status $status, expected 1 ($out)"
  case "$out" in
    *"Station in use: "*"velkar.lock: held by velkar (process $holder)"*) ;;
    *) e2e_fail "$what: the refusal does not name the station's process $holder: $out" ;;
  esac
}
expect_refusal "a second station" "$E2E_VELKAR" --sidetone none
expect_refusal "velkar-log import" "$LOG" import /dev/null
expect_refusal "velkar-log check" "$LOG" check
e2e_keys Up Up Up Up Right
e2e_quit

# The lock ends with the station: velkar-log works again.
(cd "$E2E_STATION" && "$LOG" check >/dev/null) || e2e_fail "velkar-log check refused after the station ended"

# log.dat linked to /dev/zero. The timeout only keeps a hang from stalling the suite.
ln -sf /dev/zero "$E2E_STATION/log.dat"
out=$(cd "$E2E_STATION" && timeout 20 "$LOG" check 2>&1)
status=$?
[ "$status" = 1 ] || e2e_fail "velkar-log check on /dev/zero: status $status ($out)"
echo "$out" | grep -qF "Cannot read file: log.dat: not a regular file" ||
  e2e_fail "velkar-log check on /dev/zero says: $out"

rm -f "$E2E_DIR/status"
e2e_tmux kill-server >/dev/null 2>&1
E2E_SOCKET="$E2E_SOCKET-again"  # a server of its own: the old one may still be going away
e2e_start --sidetone none
status=$(e2e_wait_exit 20)
[ "$status" = 1 ] || e2e_fail "the station on /dev/zero ended with status $status"
grep -qxF "velkar: Cannot read file: log.dat: not a regular file (a device, FIFO or socket)" "$E2E_DIR/stderr" ||
  e2e_fail "the station on /dev/zero reported: $(cat "$E2E_DIR/stderr")"

# A FIFO as cw.dat, with no writer: refused before the screen, not waited on.
cp "$E2E_SOURCE/data/log.dat" "$E2E_STATION/log.dat" 2>/dev/null || : >"$E2E_STATION/log.dat"
rm -f "$E2E_STATION/cw.dat" && mkfifo "$E2E_STATION/cw.dat"
rm -f "$E2E_DIR/status"
e2e_tmux kill-server >/dev/null 2>&1
E2E_SOCKET="$E2E_SOCKET-fifo"
e2e_start --sidetone none
status=$(e2e_wait_exit 20)
[ "$status" = 1 ] || e2e_fail "the station with a FIFO as cw.dat ended with status $status"
grep -qxF "velkar: Cannot read file: cw.dat: not a regular file (a device, FIFO or socket)" "$E2E_DIR/stderr" ||
  e2e_fail "the station with a FIFO as cw.dat reported: $(cat "$E2E_DIR/stderr")"
echo "ok"
