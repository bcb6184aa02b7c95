#!/usr/bin/env bash
# The reader in GNU screen with its default settings (`screen -c /dev/null`), which ignores the
# alternate screen: after each way out (Esc, SIGTERM, the fatal message and a key) the window
# must be left cleared, the cursor at (1, 1) and shown, the modes as found, and what the reader
# printed on its end at the top. screen runs in a tmux pane of 80 x 25, its display; the window
# is read back with `screen -X hardcopy` and `screen -Q info`, the cursor's visibility from tmux.
# Skipped, saying so, where screen is missing (packages/install test).
# Usage: screen.sh LECTOR ZINE
# The conditions that wait_for evaluates expand when they run.
# shellcheck disable=SC2016
set -uo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 LECTOR ZINE" >&2
  exit 2
fi
LECTOR=$(realpath "$1")
ZINE=$(realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in screen tmux; do
  command -v "$tool" >/dev/null ||
    { echo "e2e_screen: skipped: no $tool (bash packages/install test)"; exit 77; }
done
unset TMUX STY

WORK=$(mktemp -d "${TMPDIR:-/tmp}/lector-screen.XXXXXX")
SESSION="lector-e2e-$$"
export SCREENDIR=$WORK/screens
mkdir -m 700 "$SCREENDIR"
tm() { tmux -L "$SESSION" -f /dev/null "$@"; }
sc() { screen -S "$SESSION" "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  sc -X quit >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

# shellcheck source=harness.sh
source "$HERE/harness.sh"

"$ZINE" build "$HERE/../../examples/demo/demo.txt" "$WORK/run" >/dev/null ||
  { echo "e2e_screen: zine build of the demo failed" >&2; exit 1; }
mkdir "$WORK/empty"

# The window's shell runs the reader three times, each once the test says go, and records its
# status and the modes before and after.
cat >"$WORK/window.sh" <<'WINDOW'
work=$1 lector=$2
reading() { # name, folder, [argument]
  until [ -e "$work/go-$1" ]; do sleep 0.05; done
  cd "$2" && stty -g >"$work/stty-before" &&
    sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/pid" "$lector" ${3:+"$3"}
  echo $? >"$work/status-$1.part"
  stty -g >"$work/stty-after-$1"
  mv "$work/status-$1.part" "$work/status-$1"
}
reading esc "$work/run"
reading term "$work/run"
reading fatal "$work" empty
exec sleep 600
WINDOW
tm new-session -d -s main -x 80 -y 25 \
  "env -i PATH=/usr/bin:/bin HOME=$WORK LANG=C.UTF-8 TERM=screen SCREENDIR=$SCREENDIR \
   screen -c /dev/null -S $SESSION sh $WORK/window.sh $WORK $LECTOR" \; set -g status off
wait_for 'sc -Q info >/dev/null 2>&1' 10 || { echo "e2e_screen: screen did not start" >&2; exit 1; }

window() { sc -X hardcopy "$WORK/hardcopy" && cat "$WORK/hardcopy"; }
TEXT=
wait_for_text() { # text, seconds
  TEXT=$1
  wait_for 'window | grep -aqF -- "$TEXT"' "$2"
}
# The cursor as screen keeps it for the window: "COLUMN ROW", from 1.
cursor() { sc -Q info | grep -o '([0-9]*,[0-9]*)' | head -1 | tr -d '()' | tr , ' '; }
# The keys, as the window's input.
keys() { for key in "$@"; do sc -X stuff "$key" && sleep 0.3; done; }

# Once the reader has ended: the status, the modes, a window that holds nothing but the lines
# that start with PRINTED, from the first row, and the cursor shown at the start of the row
# after them (home, where nothing was printed).
expect_given_back() { # name, status, what, [printed]
  local name=$1 status=$2 what=$3 printed=${4:-} failuresBefore=$FAILURES
  if ! wait_for '[[ -e $WORK/status-$name ]]' 10; then
    fail "$what: the reader did not end"
    return 1
  fi
  [[ $(cat "$WORK/status-$name") == "$status" ]] ||
    fail "$what: exit status $(cat "$WORK/status-$name"), want $status"
  cmp -s "$WORK/stty-before" "$WORK/stty-after-$name" || fail "$what: terminal modes not given back"
  # screen takes a moment to show what it read; at worst, the last reading screen stays.
  local told
  left() {
    told=$(window | awk -v printed="$printed" '
      printed != "" && NR == told + 1 && index($0, printed) == 1 { told++; next }
      /[^ ]/ { stray = 1 }
      END { print told + 0; exit stray || (printed != "" && told == 0) }') &&
      [[ $(cursor) == "1 $((told + 1))" && $(tm display -p -t main '#{cursor_flag}') == 1 ]]
  }
  if ! wait_for left 10; then
    fail "$what: the window is not cleared with the cursor home and shown (cursor $(cursor)," \
      "shown $(tm display -p -t main '#{cursor_flag}'))"
    window | grep -an '[^ ]' | head -5 | sed 's/^/      /'
  fi
  ((FAILURES == failuresBefore)) && pass "$what"
}

touch "$WORK/go-esc"
wait_for_text "DISQUETERA" 10 || fail "the title screen does not show"
keys $'\r' $'\r' $'\e[6~'
wait_for_text "PAGINA: 2" 10 || fail "Enter, Enter, PgDn: page 2 does not show"
keys $'\e'
expect_given_back esc 0 "Esc leaves the window cleared, the cursor home and shown"

touch "$WORK/go-term"
wait_for_text "DISQUETERA" 10 || fail "the title screen does not show again"
kill -TERM "$(cat "$WORK/pid")"
expect_given_back term 143 "SIGTERM leaves the window cleared, the cursor home and shown"

touch "$WORK/go-fatal"
wait_for 'window | grep -aq "[^ ]"' 10 || fail "a folder with no issue: no fatal message"
keys x
expect_given_back fatal 2 "the fatal message and a key: what failed is told from the top" \
  "lector: "
grep -qx "lector: empty holds no issue; lector FOLDER reads the one in FOLDER" "$WORK/hardcopy" ||
  fail "a folder with no issue is not named: $(grep -a lector: "$WORK/hardcopy")"

((FAILURES == 0)) || { echo "e2e_screen: $FAILURES failed"; exit 1; }
echo "e2e_screen: all passed"
