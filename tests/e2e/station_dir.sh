#!/usr/bin/env bash
# --dir: a directory without cw.dat ends velkar with the fault and the way to make a
# station; after velkar --init there, velkar runs in it (not in the current directory)
# and, the station having no cwhelp.dat, HELP shows the help from the template directory.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
station="$E2E_DIR/elsewhere"
mkdir "$station"

e2e_start --dir "$station" --sidetone none
status=$(e2e_wait_exit 10)
[ "$status" = 1 ] || e2e_fail "velkar in a directory without cw.dat ended with status $status"
grep -qxF "velkar: File not found: cw.dat" "$E2E_DIR/stderr" || e2e_fail "no fault report for cw.dat"
# velkar is not on the PATH there: the hint names the program as it was started.
grep -qxF "velkar: no station in $station; '$E2E_VELKAR --init $station' makes one" "$E2E_DIR/stderr" ||
  e2e_fail "the report does not say how to make a station"
cmp -s "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" || e2e_fail "terminal modes changed after the fault"
e2e_stop

e2e_init "$@"
station="$E2E_DIR/elsewhere"
VELKAR_DATADIR="$E2E_SOURCE/data" "$E2E_VELKAR" --init "$station" >"$E2E_DIR/init.out" ||
  e2e_fail "velkar --init: $(cat "$E2E_DIR/init.out")"
[ ! -e "$station/cwhelp.dat" ] || e2e_fail "--init copied the help file"
sed -i '10s/.*/5882\r/' "$station/cw.dat"
# The station in --dir has a call; the one in the current directory has none.
sed -i '2s/.*/"W1CWD"\r/' "$station/cw.dat"
e2e_start --dir "$station" --sidetone none
e2e_wait_main_screen
e2e_row 4 | grep -q "Mycall: W1CWD" || e2e_fail "velkar did not read the station in --dir: $(e2e_row 4)"
e2e_keys Up Right Enter  # Working (14) up to SAVE (11), right to HELP (12)
e2e_wait_for "HELP FILE OPTIONS"
e2e_keys s
e2e_wait_for "The sending speed in words per minute."
e2e_keys Enter
e2e_wait_for "HELP FILE OPTIONS"
e2e_keys F10
e2e_wait_for "Use Arrow keys to position highlighted block"
e2e_wait_reverse 10 "HELP"
e2e_keys Up Up Up  # HELP (12) up to QUIT (3)
e2e_quit
exit 0
