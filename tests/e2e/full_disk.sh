#!/usr/bin/env bash
# A full disk (a small tmpfs): Log QSO and Update Log File report the fault, end the
# station with it, and leave every station file exactly as it was. Mounting needs root:
# skipped (77) otherwise.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
[ "$(id -u)" = 0 ] || { echo "mounting a tmpfs needs root: skipped"; exit 77; }

disk="$E2E_DIR/disk"
mkdir "$disk"
mount -t tmpfs -o size=256k,mode=0755 velkar-e2e "$disk" 2>"$E2E_DIR/mount.err" ||
  { echo "cannot mount a tmpfs ($(cat "$E2E_DIR/mount.err")): skipped"; exit 77; }
cleanup() {
  e2e_tmux kill-server >/dev/null 2>&1
  # The server's shell may still hold the disk for a moment after the server ends.
  local i
  for ((i = 0; i < 50; i++)); do umount "$disk" 2>/dev/null && break; sleep 0.1; done
  mountpoint -q "$disk" && umount -l "$disk"
  e2e_stop
}
trap cleanup EXIT
cp "$E2E_STATION"/* "$disk"/
E2E_STATION="$disk"

fill_disk() { dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null; sync; }
snapshot() { (cd "$disk" && for f in cw.dat log.dat temp.dat log.old; do [ -e "$f" ] && md5sum "$f"; done; ls | grep -vx velkar.lock) >"$1"; }
run_until_fault() {
  local status
  status=$(e2e_wait_exit 20)
  [ "$status" = 1 ] || e2e_fail "velkar ended with status $status, not with the fault"
  grep -qxF "velkar: Cannot write file: temp.dat: No space left on device" "$E2E_DIR/stderr" ||
    e2e_fail "the fault reported: $(cat "$E2E_DIR/stderr")"
  e2e_tmux kill-server >/dev/null 2>&1
  E2E_SOCKET="$E2E_SOCKET-again"  # a server of its own: the old one may still be going away
  rm -f "$E2E_DIR/status"
}

# Log QSO (F12) with no temp.dat yet and no room for one.
fill_disk
snapshot "$E2E_DIR/before"
e2e_start --sidetone none
e2e_wait_main_screen
e2e_keys Enter
# The Working field is cleared for the call sign before anything is typed into it.
e2e_until 10 "the Working field is open" eval '! e2e_row 12 | grep -qF "Working: NONE"'
e2e_keys -l k1abc
e2e_keys Enter
e2e_wait_reverse 14 "ABORT SENDING"
e2e_keys F12
run_until_fault
snapshot "$E2E_DIR/after"
diff "$E2E_DIR/before" "$E2E_DIR/after" >&2 || e2e_fail "Log QSO on a full disk changed the station files"

# Update Log File with two pending QSOs: the completed one fits into log.dat, but
# temp.dat cannot be written anew without it, so it leaves log.dat again.
rm -f "$disk/filler"
printf '06-15-26\r\n12:00\r\n20M\r\nCW\r\nW1AW\r\nJOE\r\n599\r\nNEWINGTON\r\nCT\r\n\r\nNO\r\nNO\r\nNO\r\n----\r\n' >"$disk/log.dat"
for call in K1ABC N2XYZ; do
  printf '06-16-26\r\n13:00\r\n?\r\nCW\r\n%s\r\n?\r\n?\r\n?\r\n?\r\n?\r\nNO\r\nNO\r\nNO\r\n----\r\n' "$call"
done >"$disk/temp.dat"
fill_disk
snapshot "$E2E_DIR/before"
e2e_start --sidetone none
e2e_open_options
e2e_keys l
e2e_wait_for "Key desired option..."
e2e_keys u
for item in "Band:20m" "Name:jim" "Report:579" "Town:boston" "State:ma" "Notes:"; do
  e2e_wait_for "${item%%:*}: ?"
  [ -n "${item#*:}" ] && e2e_keys -l "${item#*:}"
  e2e_keys Enter
done
e2e_wait_for "Key item to enter/change, <0> to save, or <Q> to quit..."
e2e_keys 0
run_until_fault
snapshot "$E2E_DIR/after"
diff "$E2E_DIR/before" "$E2E_DIR/after" >&2 || e2e_fail "Update Log File on a full disk changed the station files"
echo "ok"
