#!/usr/bin/env bash
# A fault that ends the station: with cw.dat missing, velkar leaves the screen, names the
# file on its error output, ends with status 1 and leaves the terminal modes as they were.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

rm "$E2E_STATION/cw.dat"
e2e_start --sidetone none
status=$(e2e_wait_exit 10)
[ "$status" = 1 ] || e2e_fail "velkar ended with status $status, not 1"
grep -q "^velkar: .*cw\.dat" "$E2E_DIR/stderr" || e2e_fail "no message naming cw.dat: $(cat "$E2E_DIR/stderr")"
cmp -s "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" ||
  e2e_fail "terminal modes changed: $(cat "$E2E_DIR/stty.before") -> $(cat "$E2E_DIR/stty.after")"
# The shell's prompt is back on a normal screen, not inside velkar's picture.
e2e_wait_for "${E2E_PROMPT% }" 5
e2e_capture | grep -qF "Booting MORSE program" && e2e_fail "the station's screen was left behind"
echo "ok: $(cat "$E2E_DIR/stderr")"
exit 0
