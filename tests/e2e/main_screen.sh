#!/usr/bin/env bash
# The default station starts into the main screen: the title on row 1 from column 21,
# every label of rows 4 to 18 at its column, the hint on row 21 and the highlight on the
# Working cell; QUIT ends with status 0 and gives the shell its terminal back.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start
e2e_wait_main_screen

screen=$(e2e_capture)
# Checks that row $1 holds $2 starting at column $3.
at() {
  local line
  line=$(printf '%s\n' "$screen" | sed -n "${1}p")
  [ "${line:$(($3 - 1)):${#2}}" = "$2" ] || e2e_fail "row $1 column $3: expected \"$2\", row is \"$line\""
}
at 1 "VELKAR MORSE PROGRAM Ver. 3.A" 21
at 4 "Mycall:" 6;     at 4 "OPTIONS" 37;    at 4 "QUIT" 65
at 6 "Port: 378h" 8;  at 6 "Sidetone: OFF" 31; at 6 "Frequency: 800 Hz" 59
at 8 "Custom CQ: EMPTY" 3; at 8 "Memory 1: EMPTY" 31; at 8 "Memory 2: EMPTY" 60
at 10 "Weight: 1" 6;  at 10 "SAVE" 38;      at 10 "HELP" 66
at 12 "Keyboard" 8;   at 12 "Working: NONE" 32; at 12 "Speed: 14 WPM" 63
at 14 "<F1> ABORT SENDING" 4; at 14 "<F2> 3 x 3 CQ" 33; at 14 "<F3> Custom CQ" 59
at 16 "<F4> Call QRZ" 4; at 16 "<F5> Comeback" 33; at 16 "<F6> Over" 59
at 18 "<F7> Memory 1" 4; at 18 "<F8> Memory 2" 33; at 18 "<F9> CW Receive" 59
at 21 "Use Arrow keys to position highlighted block, followed by <ENTER> to enable.." 1
at 1 "UTC" 76

# Up four times from Working reaches OPTIONS; Right is QUIT.
e2e_keys Up Up Up Up Right
e2e_quit
echo "ok"
exit 0
