#!/usr/bin/env bash
# The key line is never left down. With the transmitter keyed by Tune Transmitter,
# SIGTERM, SIGHUP and SIGINT, one of the other signals that end the program the same way
# (SIGUSR1), and a crash (SIGSEGV) each end velkar, and the last thing in the port trace
# is the data register of 378h going back to 00. Ctrl+Z under a job-control shell, while
# tuning and while sending: the last key write while stopped is key up; after fg the
# screen is back, the tune or the text is over (nothing of the character in progress is
# keyed after fg) and the station answers keys.
set -u
. "$(dirname "$0")/lib.sh"

last_trace() { tail -n 1 "$E2E_DIR/trace" 2>/dev/null | cut -d' ' -f2-; }

# Waits until the trace ends with a key-down.
wait_keyed() {
  local i
  for ((i = 0; i < 50; i++)); do [ "$(last_trace)" = "out 378 01" ] && return 0; sleep 0.1; done
  e2e_fail "$1: the key line was not keyed (trace ends: $(last_trace))"
}

# Main screen -> OPTIONS -> Tune Transmitter, keyed.
start_tune() {
  e2e_open_options
  e2e_keys t
  e2e_wait_for "KEY TRANSMITTER"
  wait_keyed "$1"
}

for sig in TERM HUP INT USR1 SEGV; do
  e2e_init "$@"
  "$E2E_VELKAR" --version >/dev/null 2>&1 || { echo "velkar --version does not run yet: skipped"; exit 77; }
  e2e_start --sidetone none --trace "$E2E_DIR/trace"
  start_tune "SIG$sig"
  pid=$(e2e_velkar_pid)
  [ -n "$pid" ] || e2e_fail "SIG$sig: no velkar process found"
  kill -s "$sig" "$pid"
  status=$(e2e_wait_exit 10)
  [ "$(last_trace)" = "out 378 00" ] || e2e_fail "SIG$sig: the trace does not end with the key line released: $(last_trace)"
  [ "$status" = $((128 + $(kill -l "$sig"))) ] || e2e_fail "SIG$sig: velkar ended with status $status"
  # Ended cleanly or crashed, the shell gets its terminal modes back.
  cmp -s "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" || e2e_fail "SIG$sig: terminal modes changed"
  echo "SIG$sig: released, exit status $status"
  e2e_stop
done

# ---- Ctrl+Z. velkar runs as a job of the shell itself, so that fg can bring it back.
start_job() {
  e2e_shell
  e2e_keys -l "'$E2E_VELKAR' --sidetone none --trace '$E2E_DIR/trace' 2>'$E2E_DIR/stderr'"
  e2e_keys Enter
}

# Ctrl+Z, then: velkar is stopped, the trace ends with the key up and stays so; fg.
stop_and_continue() {
  local what=$1 pid
  pid=$(e2e_velkar_pid)
  [ -n "$pid" ] || e2e_fail "$what: no velkar process found"
  e2e_suspend "$pid" "$what"
  [ "$(last_trace)" = "out 378 00" ] || e2e_fail "$what: stopped with the trace ending $(last_trace)"
  sleep 1
  [ "$(last_trace)" = "out 378 00" ] || e2e_fail "$what: keyed while stopped: $(last_trace)"
  stopped_lines=$(wc -l <"$E2E_DIR/trace")  # the trace as the stop left it
  e2e_keys -l "fg"
  e2e_keys Enter
}

e2e_init "$@"
start_job
start_tune "Ctrl+Z while tuning"
stop_and_continue "Ctrl+Z while tuning"
# The tune ended as if a key had been pressed: the main screen with the highlight still
# on OPTIONS, and it answers keys.
e2e_wait_for "Use Arrow keys to position highlighted block"
e2e_wait_reverse 4 "OPTIONS"
[ "$(last_trace)" = "out 378 00" ] || e2e_fail "keyed again after fg: $(last_trace)"
e2e_keys Enter
e2e_wait_for "MISCELLANEOUS OPTIONS"
e2e_keys q
e2e_wait_reverse 4 "OPTIONS"
echo "Ctrl+Z while tuning: released, back on the main screen after fg"
e2e_stop

e2e_init "$@"
sed -i '2s/.*/"N0CALL"\r/' "$E2E_STATION/cw.dat"  # F2 calls with the station's own call
start_job
e2e_wait_main_screen
e2e_keys Left  # Working -> Keyboard: keyboard mode
e2e_wait_reverse 14 "ABORT SENDING"
e2e_keys F2    # the CQ call, several seconds long
wait_keyed "Ctrl+Z while sending"
stop_and_continue "Ctrl+Z while sending"
stopped_at=$stopped_lines
e2e_wait_reverse 14 "ABORT SENDING"
# The text was abandoned as F1 abandons it, and the character in progress with it:
# nothing is keyed after fg.
sleep 1
lines=$(wc -l <"$E2E_DIR/trace")
tail -n +$((stopped_at + 1)) "$E2E_DIR/trace" | grep -q "out 378 01" &&
  e2e_fail "keyed after fg: $(tail -n +$((stopped_at + 1)) "$E2E_DIR/trace" | head -3)"
sleep 1
[ "$(wc -l <"$E2E_DIR/trace")" = "$lines" ] || e2e_fail "the text went on after fg"
[ "$(last_trace)" = "out 378 00" ] || e2e_fail "left keyed after fg: $(last_trace)"
e2e_keys -l "e"  # a typed character goes out at once: the station answers keys
for ((i = 0; i < 50; i++)); do [ "$(wc -l <"$E2E_DIR/trace")" -gt "$lines" ] && break; sleep 0.1; done
[ "$(wc -l <"$E2E_DIR/trace")" -gt "$lines" ] || e2e_fail "a key typed after fg was not sent"
echo "Ctrl+Z while sending: released, the text abandoned, keys answered after fg"
exit 0
