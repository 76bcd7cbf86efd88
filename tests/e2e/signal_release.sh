#!/usr/bin/env bash
# The key line is never left down: with the transmitter keyed by Tune Transmitter,
# SIGTERM, SIGHUP and SIGINT (one run each) end velkar, and the last thing in the port
# trace is the data register of 378h going back to 00.
set -u
. "$(dirname "$0")/lib.sh"

velkar_pid() {
  local shell
  shell=$(e2e_tmux display-message -p -t "$E2E_PANE" '#{pane_pid}')
  ps -o pid=,comm= --ppid "$shell" | awk '$2 == "velkar" { print $1 }'
}

last_trace() { tail -n 1 "$E2E_DIR/trace" 2>/dev/null | cut -d' ' -f2-; }

for sig in TERM HUP INT; do
  e2e_init "$@"
  e2e_start --sidetone none --trace "$E2E_DIR/trace"
  e2e_wait_for "OPTIONS"
  e2e_keys Up Up Up Up Enter  # Working (cell 14) up to OPTIONS (cell 2)
  e2e_wait_for "MISCELLANEOUS OPTIONS"
  e2e_keys t
  e2e_wait_for "KEY TRANSMITTER"
  for ((i = 0; i < 50; i++)); do [ "$(last_trace)" = "out 378 01" ] && break; sleep 0.1; done
  [ "$(last_trace)" = "out 378 01" ] || e2e_fail "SIG$sig: the key line was not keyed (trace ends: $(last_trace))"

  pid=$(velkar_pid)
  [ -n "$pid" ] || e2e_fail "SIG$sig: no velkar process found"
  kill -s "$sig" "$pid"
  status=$(e2e_wait_exit 10)
  [ "$(last_trace)" = "out 378 00" ] || e2e_fail "SIG$sig: the trace does not end with the key line released: $(last_trace)"
  [ "$status" != 0 ] || e2e_fail "SIG$sig: velkar reported success"
  echo "SIG$sig: released, exit status $status"
  e2e_stop
done
exit 0
