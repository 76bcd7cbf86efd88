#!/usr/bin/env bash
# velkar's command line: the accepted forms of --port reach the device (which does not
# exist here, so velkar ends with status 1 and names it), a malformed option ends with
# status 2 and the usage hint before the terminal is touched, and the command tail reaches
# the station upper-cased: "auto" makes F3 in keyboard mode count down to the next call.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

# expect STATUS TEXT ARGS...: velkar, run without a terminal, ends with STATUS and its
# error output contains TEXT.
expect() {
  local want=$1 text=$2 status
  shift 2
  (cd "$E2E_STATION" && "$E2E_VELKAR" "$@" </dev/null >"$E2E_DIR/stdout" 2>"$E2E_DIR/stderr.cli")
  status=$?
  [ "$status" = "$want" ] || e2e_fail "velkar $*: status $status, not $want ($(cat "$E2E_DIR/stderr.cli"))"
  grep -qF -- "$text" "$E2E_DIR/stderr.cli" || e2e_fail "velkar $*: no \"$text\" in: $(cat "$E2E_DIR/stderr.cli")"
  if [ "$want" = 2 ]; then
    grep -qF "velkar --help" "$E2E_DIR/stderr.cli" || e2e_fail "velkar $*: no usage hint"
  else
    ! grep -qF "velkar --help" "$E2E_DIR/stderr.cli" || e2e_fail "velkar $*: taken for a usage error"
  fi
}

parallel="/nonexistent: no such parallel port"
serial="/nonexistent: no such serial device"
wants="--port wants BASE=DEVICE"
expect 1 "$parallel" --port 378=/nonexistent
expect 1 "$parallel" --port=378h=/nonexistent
expect 1 "$parallel" --port 0x3bc=/nonexistent
expect 1 "$parallel" --port 278H=/nonexistent
expect 1 "$serial" --port 378=serial:/nonexistent:rts:dsr
expect 2 "$wants" --port 999=/nonexistent
expect 2 "$wants" --port 378
expect 2 "$wants" --port 378=
expect 2 "--port needs a value" --port
expect 2 "--bogus" --bogus
expect 2 "unknown sidetone loud" --sidetone loud
expect 2 "--trace needs a value" --sidetone none --trace

(cd "$E2E_STATION" && "$E2E_VELKAR" --help >"$E2E_DIR/stdout") || e2e_fail "--help failed"
grep -q "^usage: velkar" "$E2E_DIR/stdout" || e2e_fail "--help: $(head -n 1 "$E2E_DIR/stdout")"

# The tail "auto" in lower case: CQ calls repeat, so F3 (no custom CQ, nothing to send)
# is followed by the count of seconds to the next call in the text window.
e2e_start --sidetone none auto
e2e_wait_main_screen
e2e_keys Left
e2e_wait_reverse 14 "ABORT SENDING"
e2e_keys F3
for ((i = 0; i < 50; i++)); do
  e2e_row 21 | grep -Eq '^ ?(30|29|28) *$' && break
  sleep 0.1
done
e2e_row 21 | grep -Eq '^ ?(30|29|28) *$' || e2e_fail "no countdown after F3 with the tail AUTO"
e2e_keys x                          # a key ends the repeating
e2e_keys Right
e2e_wait_reverse 12 "Working: NONE"
e2e_keys Up Up Up Up Right
e2e_quit
echo "ok"
exit 0
