#!/usr/bin/env bash
# The real terminal front-end: the main screen comes up at 80x25, arrow keys (in both
# the CSI and the SS3 form) move the highlight, a terminal too small gets a plain
# message and the screen comes back when it grows, and QUIT gives the shell back its
# terminal as it was, with exit status 0.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start
e2e_wait_main_screen

# From Working (14) up to SAVE, Memory 1, Sidetone and OPTIONS; up on the top row stays.
e2e_keys Up
e2e_wait_reverse 10 "SAVE"
e2e_keys -l $'\eOA'  # the same key as sent in the application cursor form
e2e_wait_reverse 8 "Memory 1:"
e2e_keys Up
e2e_wait_reverse 6 "Sidetone:"
e2e_keys Up
e2e_wait_reverse 4 "OPTIONS"
e2e_keys Up
sleep 0.3
e2e_reverse 4 | grep -qF "OPTIONS" || e2e_fail "Up on the top row moved the highlight"
[ -z "$(e2e_reverse 6)" ] || e2e_fail "row 6 still shows a highlight"

# Too small: a plain message; back to 80x25: the whole screen again, highlight kept.
e2e_tmux resize-window -t e2e -x 70 -y 20
e2e_wait_for "velkar needs a terminal of at least 80 x 25; this one is 70x20"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_for "Use Arrow keys to position highlighted block"
e2e_wait_reverse 4 "OPTIONS"

# Right to QUIT (cell 3) and ENTER.
e2e_keys Right
e2e_quit
e2e_wait_for "${E2E_PROMPT% }" 5
[ "$(e2e_last_line)" = "${E2E_PROMPT% }" ] || e2e_fail "the shell prompt is not back: $(e2e_last_line)"
e2e_capture | grep -qF "OPTIONS" && e2e_fail "the main screen is still on the pane after QUIT"
echo "ok"
exit 0
