# What the end-to-end scripts share: counting failures, waiting for a condition, and an X
# display of their own. Sourced; the script sets WORK first.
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
