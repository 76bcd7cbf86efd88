#!/usr/bin/env bash
# A terminal too small for the screen (80x24, the size most terminals open at): the
# station says the size, how to get 25 rows and how to leave; while it cannot be shown
# nothing typed is keyed; at 25 rows it goes on where it was; q leaves with status 0.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

trace="$E2E_DIR/trace"
e2e_shell
e2e_tmux resize-window -t e2e -x 80 -y 24
e2e_tmux send-keys -t "$E2E_PANE" -l \
  "'$E2E_VELKAR' --sidetone none --trace '$trace' 2>'$E2E_DIR/stderr'; echo \$? >'$E2E_DIR/s.tmp'; mv '$E2E_DIR/s.tmp' '$E2E_DIR/status'"
e2e_keys Enter
e2e_wait_for "this one is 80x24."
for says in "Make the window 25 rows tall" "xterm -geometry 80x25" "To leave velkar, press q (or F10, or Escape)"; do
  e2e_capture | tr -s '\n' ' ' | grep -qF -- "$says" || e2e_fail "the message does not say: $says"
done

# 25 rows: the main screen, then keyboard mode.
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_main_screen
e2e_keys Left
e2e_wait_reverse 14 "ABORT SENDING"

# 24 rows again: typed text and F2 send nothing.
e2e_tmux resize-window -t e2e -x 80 -y 24
e2e_wait_for "this one is 80x24."
e2e_keys E E T F2
sleep 1
keyed() { grep -c ' out 378 01$' "$trace"; }
[ "$(keyed)" = 0 ] || e2e_fail "keyed while the screen could not be shown: $(grep ' out 378 ' "$trace")"

# Back at 25 rows the screen is where it was, and a typed E goes out: the trace would
# have shown the keys above.
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_reverse 14 "ABORT SENDING"
e2e_keys E
keyed_once() { [ "$(keyed)" = 1 ]; }
e2e_until 10 "the E is keyed" keyed_once

e2e_tmux resize-window -t e2e -x 80 -y 24
e2e_wait_for "this one is 80x24."
e2e_keys q
status=$(e2e_wait_exit 10)
[ "$status" = 0 ] || e2e_fail "q ended velkar with status $status"
grep -qF "velkar: left while the terminal was 80x24" "$E2E_DIR/stderr" ||
  e2e_fail "no word on stderr of why it ended: $(cat "$E2E_DIR/stderr")"
echo "ok"
exit 0
