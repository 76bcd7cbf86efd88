#!/usr/bin/env bash
# A terminal handed on to another user (as after su - user in someone's window): the
# station may use it through the descriptors it was given but not open it again. It must
# run there all the same, and give the terminal back as it was. Needs root (to become
# another user with setpriv); skipped otherwise.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
[ "$(id -u)" = 0 ] || { echo "becoming another user needs root: skipped"; exit 77; }
command -v setpriv >/dev/null 2>&1 || { echo "setpriv is not installed: skipped"; exit 77; }

chmod 755 "$E2E_DIR"
chown -R 65534:65534 "$E2E_STATION"
as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
e2e_shell
# The premise: the other user cannot open this terminal by its name.
e2e_tmux send-keys -t "$E2E_PANE" -l \
  "$as_nobody sh -c ': >/proc/self/fd/1' 2>/dev/null && echo REOPEN-ALLOWED || echo REOPEN-REFUSED"
e2e_keys Enter
e2e_wait_for "REOPEN-"
if e2e_capture | grep -q "^REOPEN-ALLOWED"; then echo "this terminal can be opened again by anyone: skipped"; exit 77; fi

e2e_tmux send-keys -t "$E2E_PANE" -l \
  "clear; stty -g >'$E2E_DIR/stty.before'; $as_nobody '$E2E_VELKAR' --sidetone none 2>'$E2E_DIR/stderr'; echo \$? >'$E2E_DIR/status.tmp'; stty -g >'$E2E_DIR/stty.after'; mv '$E2E_DIR/status.tmp' '$E2E_DIR/status'"
e2e_keys Enter
e2e_wait_main_screen
e2e_keys Up Up Up Up Right
e2e_quit
echo "ok"
exit 0
