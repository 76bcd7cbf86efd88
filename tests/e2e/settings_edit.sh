#!/usr/bin/env bash
# Settings edited from the main screen reach the fields and cw.dat: a new call sign in
# the Mycall field, a new speed in place, a weight from the weighting screen; SAVE
# writes them, QUIT ends, and cw.dat holds the new values with the rest unchanged.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start
e2e_wait_main_screen

# Checks that row $1 holds $2 starting at column $3.
at() {
  local line
  line=$(e2e_row "$1")
  [ "${line:$(($3 - 1)):${#2}}" = "$2" ] || e2e_fail "row $1 column $3: expected \"$2\", row is \"$line\""
}

# Working (14) up to OPTIONS (2), then left to Mycall (1); a lower-case call.
e2e_keys Up Up Up Up Left
e2e_wait_reverse 4 "Mycall"
e2e_keys Enter
e2e_keys -l "w1aw"
e2e_keys Enter
e2e_wait_for "Mycall: W1AW"
at 4 "W1AW " 14

# Left from Mycall wraps to Speed (15): "? " at column 69; 19.5 is rounded half up.
e2e_keys Left
e2e_wait_reverse 12 "Speed"
e2e_keys Enter
e2e_wait_for "Speed:?"
e2e_keys -l "19.5"
e2e_keys Enter
e2e_wait_for "Speed: 20 WPM"
at 12 "20 WPM" 70

# Up to HELP (12), left twice to Weight (10): the weighting screen.
e2e_keys Up Left Left
e2e_wait_reverse 10 "Weight"
e2e_keys Enter
e2e_wait_for "WEIGHTING SELECT"
e2e_wait_for "Current weight factor = 1"
e2e_wait_for "New weight factor (0.50 to 1.50) or <Q> to quit?"
e2e_keys -l ".75"
e2e_keys Enter
e2e_wait_for "Weight: 0.75"
at 10 "0.75" 14
at 4 "W1AW" 14
at 12 "20 WPM" 70

# Right to SAVE: the screen stays, cw.dat is written.
e2e_keys Right
e2e_wait_reverse 10 "SAVE"
e2e_keys Enter
for ((i = 0; i < 100; i++)); do
  grep -q '^"W1AW "' "$E2E_STATION/cw.dat" && break
  sleep 0.1
done

# Up three times and right: QUIT.
e2e_keys Up Up Up Right
e2e_quit

expected=$(printf '%s\r\n' 888 '"W1AW "' 20 0 800 '""' '""' '""' '"0.75"' 5882)
actual=$(cat "$E2E_STATION/cw.dat")
[ "$actual" = "$expected" ] || e2e_fail "cw.dat is not as saved:
$(od -c "$E2E_STATION/cw.dat")"
echo "ok"
exit 0
