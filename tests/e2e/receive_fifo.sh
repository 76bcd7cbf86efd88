#!/usr/bin/env bash
# A FIFO as live receiver audio (--rx wav:FIFO). With no writer the station starts and
# answers keys; with a writer that sends a little and then stalls, CW Receive is left by a
# key, and Ctrl+Z stops the station there and fg brings it back: reading audio never
# holds the keys.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

writer=""
stop_writer() { [ -n "$writer" ] && kill "$writer" 2>/dev/null; writer=""; }
trap 'stop_writer; e2e_stop' EXIT

# Leaves CW Receive with a key: rows 21-25 are cleared of the receive text.
leave_receive() {
  local i
  e2e_keys q
  for ((i = 0; i < 50; i++)); do
    e2e_capture | sed -n '21,25p' | grep -qF "RECEIVE:" || return 0
    sleep 0.1
  done
  e2e_fail "$1: CW Receive was not left on a key"
}

"$E2E_BUILD/velkar-keygen" --wpm 20 --pitch 700 --snr 20 --seed 1 --lead 300 \
  --audio "$E2E_DIR/cq.wav" "CQ" >/dev/null || e2e_fail "velkar-keygen --audio failed"
mkfifo "$E2E_STATION/rx.fifo"

# velkar as a job of the shell, so that Ctrl+Z and fg work; no writer on the FIFO yet.
e2e_shell
e2e_keys -l "'$E2E_VELKAR' --sidetone none --rx wav:rx.fifo 2>'$E2E_DIR/stderr'"
e2e_keys Enter
e2e_wait_main_screen
e2e_keys Left  # Working -> Keyboard: keyboard mode
e2e_wait_reverse 14 "ABORT SENDING"
e2e_keys F9
e2e_wait_for "RECEIVE:"
leave_receive "no writer"
echo "ok: no writer on the FIFO, the station starts and CW Receive is left by a key"

# A writer that sends the header and a moment of audio, then stalls with the FIFO open.
{ head -c 4000 "$E2E_DIR/cq.wav"; exec sleep 600; } >"$E2E_STATION/rx.fifo" 2>/dev/null &
writer=$!
e2e_keys F9
e2e_wait_for "RECEIVE:"
sleep 1
leave_receive "a stalled writer"
e2e_keys F9
e2e_wait_for "RECEIVE:"
sleep 0.5
pid=$(e2e_velkar_pid)
[ -n "$pid" ] || e2e_fail "no velkar process found"
e2e_suspend "$pid" "Ctrl+Z in CW Receive with a stalled writer"
e2e_keys -l "fg"
e2e_keys Enter
e2e_wait_reverse 14 "ABORT SENDING"
leave_receive "after fg"
stop_writer
echo "ok: a stalled writer: CW Receive is left by a key, Ctrl+Z and fg work"
exit 0
