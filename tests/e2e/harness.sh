# What the end-to-end scripts share: counting failures, waiting for a condition, and an X
# display of their own, and the xterm suites' start. Sourced; the tmux suite sets WORK first.
# shellcheck shell=bash

FAILURES=0
fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}
pass() { echo "ok:   $*"; }
wait_for() { # condition command, seconds
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.05
  done
}

# Xvfb picks a free number and writes it to descriptor 3; XVFB is its pid, for the clean-up.
start_display() { # name of the suite, for its message
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB=$!
  wait_for '[[ -s $WORK/display ]]' 10 ||
    { echo "$1: Xvfb did not start: $(tail -3 "$WORK/xvfb.log")" >&2; exit 1; }
  DISPLAY=:$(tr -d '\n' <"$WORK/display")
  export DISPLAY
}

# An xterm suite's start: its tools, or a skip that names the one missing; then WORK, absolute
# (xterm takes a log name that starts with | as a command to run), removed at the end with the
# terminal and the display.
start_xterm_suite() { # name of the suite
  local tool
  for tool in xterm Xvfb xdotool python3; do
    command -v "$tool" >/dev/null ||
      { echo "$1: skipped: no $tool (bash packages/install xterm)"; exit 77; }
  done
  WORK=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/lector-$1.XXXXXX")")
  XVFB='' XTERM=''
  trap end_xterm_suite EXIT
}
stop_xterm() {
  [[ -n $XTERM ]] && kill "$XTERM" 2>/dev/null && wait "$XTERM" 2>/dev/null
  XTERM=''
}
end_xterm_suite() {
  stop_xterm
  [[ -n $XVFB ]] && kill "$XVFB" 2>/dev/null && wait "$XVFB" 2>/dev/null
  rm -rf "$WORK"
}
