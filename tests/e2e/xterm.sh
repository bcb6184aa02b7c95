#!/usr/bin/env bash
# The reader in a real xterm (under Xvfb) on the demo issue: keys typed as X key events
# (xdotool, through XTEST, as a keyboard types them), and each screen read back with xterm's
# own print action (its text, with the colours as SGR) and judged against a scripted run of the
# same keys (TerminalCapture.MatchesTheScriptedRun in lector_e2e_judge). xterm sets TERM and
# XTERM_VERSION itself, so the reader repeats any glyph with CSI n b here; what xterm was sent
# is logged, and the run must have repeated a glyph beyond ASCII and erased blanks within a row
# (CSI n X, as its entry has ech and bce) for the pages to count.
# xterm's print leaves out the cells erased at a row's end, so each screen, once it matches, is
# judged again from xterm's XHTML dump, which holds every cell's colours (xterm_cells.py).
# Skipped, saying why, where xterm, Xvfb or xdotool is missing (packages/install xterm).
# Usage: xterm.sh LECTOR ZINE LECTOR_E2E_JUDGE
# The conditions that wait_for evaluates, and the reader's shell line, expand when they run.
# shellcheck disable=SC2016
set -uo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: $0 LECTOR ZINE LECTOR_E2E_JUDGE" >&2
  exit 2
fi
LECTOR=$(realpath "$1")
ZINE=$(realpath "$2")
JUDGE=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=harness.sh
source "$HERE/harness.sh"
start_xterm_suite e2e_xterm

"$ZINE" build "$HERE/../../examples/demo/demo.txt" "$WORK/demo" >/dev/null ||
  { echo "e2e_xterm: zine build of the demo failed" >&2; exit 1; }
mkdir "$WORK/run" && cp "$WORK/demo"/* "$WORK/run"/

start_display e2e_xterm

# The shell of the printer command is xterm's, in its folder: no path of ours goes through it.
# The dump is renamed whole, so a poll never reads half of one.
cd "$WORK" || exit 1
mapfile -t COLOURS < <(python3 "$HERE/xterm_cells.py" --xterm-options)
# What the shell showed before the reader, which must come back once it ends.
EARLIER="the shell's line before the reader"
DUMP_KEYS='#override Ctrl Shift <Key>F12: print() \n Ctrl Shift <Key>F11: dump-html()'
env -i PATH=/usr/bin:/bin HOME="$WORK" LANG=C.UTF-8 DISPLAY="$DISPLAY" \
  xterm -geometry 80x25 -tn xterm-256color -u8 -l -lf "$WORK/sent.log" \
  -xrm 'XTerm*printAttributes: 2' \
  -xrm 'XTerm*printerCommand: cat >dump.part && mv dump.part dump.txt' \
  -xrm "XTerm*VT100.translations: $DUMP_KEYS" \
  "${COLOURS[@]}" \
  -e /bin/sh -c 'env >"$1.part" && mv "$1.part" "$1"; echo "$5"; cd "$2" && "$3"; echo $? >"$4"
    exec sleep 600' sh \
  "$WORK/env" "$WORK/run" "$LECTOR" "$WORK/status" "$EARLIER" >"$WORK/xterm.log" 2>&1 &
XTERM=$!
wait_for '[[ -s $WORK/env ]]' 10 ||
  { echo "e2e_xterm: xterm did not start: $(tail -3 "$WORK/xterm.log")" >&2; exit 1; }

grep -q '^XTERM_VERSION=XTerm(' "$WORK/env" || fail "xterm did not set XTERM_VERSION"
grep -qx 'TERM=xterm-256color' "$WORK/env" || fail "xterm did not set TERM"
WINDOW=$(sed -n 's/^WINDOWID=//p' "$WORK/env")
[[ -n $WINDOW ]] || { echo "e2e_xterm: xterm gave no WINDOWID" >&2; exit 1; }
# The child may start before the window shows, and only a window that shows takes the focus.
# No window manager gives it: take it, and the pointer, so that XTEST's keys go there.
if ! { xdotool windowmap --sync "$WINDOW" && xdotool mousemove --window "$WINDOW" 20 20 &&
  xdotool windowfocus --sync "$WINDOW"; }; then
  echo "e2e_xterm: cannot focus xterm's window" >&2
  exit 1
fi

# tmux's names, which the judge reads, and X's for the same keys.
declare -A KEYSYM=([Enter]=Return [Escape]=Escape [NPage]=Next [F7]=F7 [x]=x)
KEYS=
type_keys() {
  local name syms=()
  for name in "$@"; do syms+=("${KEYSYM[$name]}"); done
  xdotool key --delay 40 "${syms[@]}"
  KEYS="$KEYS $*"
}

judge() { # mode, extra environment settings
  local mode=$1
  shift
  env "$@" LECTOR_E2E_ISSUE="$WORK/demo" LECTOR_E2E_KEYS="$KEYS" LECTOR_E2E_MODE="$mode" \
    "$JUDGE" --gtest_filter=TerminalCapture.MatchesTheScriptedRun >"$WORK/judge.log" 2>&1 &&
    grep -q '^\[  PASSED  \] 1 test' "$WORK/judge.log" && ! grep -q SKIPPED "$WORK/judge.log"
}
show_judgement() {
  grep -v '^\[\|^Running\|^Note:\|^$' "$WORK/judge.log" | head -60 | sed 's/^/      /'
}

# xterm prints the screen: one line a row ending CR LF, each row opened with DECSWL (ESC # 5),
# which says it is of single width; the judge takes the rows as a tmux capture.
dump_screen() {
  rm -f "$WORK/dump.txt"
  xdotool key ctrl+shift+F12
  wait_for '[[ -f $WORK/dump.txt ]]' 5 || return 1
  sed $'s/^\e#5//; s/\r$//' "$WORK/dump.txt" >"$WORK/capture"
}

# xterm writes its XHTML dump in its folder under a name of the time, and the dump is whole once
# it ends with the document's end.
dump_cells() {
  rm -f "$WORK"/xterm.*.xhtml
  xdotool key ctrl+shift+F11
  wait_for 'tail -c 10 "$WORK"/xterm.*.xhtml 2>/dev/null | grep -q "</html>"' 5 || return 1
  python3 "$HERE/xterm_cells.py" "$WORK"/xterm.*.xhtml "$WORK/capture" >"$WORK/cells"
}

# xterm comes to show what the scripted run shows after the same keys.
expect_screen() { # what
  local deadline=$((SECONDS + 15))
  while :; do
    if ! dump_screen; then
      fail "$1: xterm printed no screen"
      return 1
    fi
    if judge erasing LECTOR_E2E_CAPTURE="$WORK/capture"; then
      break
    fi
    if ((SECONDS >= deadline)); then
      fail "$1 (keys:$KEYS)"
      show_judgement
      return 1
    fi
    sleep 0.1
  done
  if ! dump_cells; then
    fail "$1: xterm wrote no XHTML dump"
  elif judge colour LECTOR_E2E_CAPTURE="$WORK/cells"; then
    pass "$1"
  else
    fail "$1: the colours of every cell (keys:$KEYS)"
    show_judgement
  fi
}

expect_screen "title, once drawn"
type_keys Enter
expect_screen "contents"
type_keys Enter
expect_screen "page 1"
type_keys NPage
expect_screen "page 2"
type_keys NPage
expect_screen "page 3"
type_keys F7
expect_screen "help panel"
type_keys x
expect_screen "the help closed, page 3 again"
type_keys Escape
if wait_for '[[ -s $WORK/status ]]' 10; then
  if judge colour LECTOR_E2E_STATUS="$(cat "$WORK/status")" \
    LECTOR_E2E_VARIAS="$WORK/run/VARIAS.DAT"; then
    pass "Esc leaves with the scripted run's status and bookmark"
  else
    fail "the end is not the scripted run's (keys:$KEYS)"
    show_judgement
  fi
  # The earlier screen as it was: its line, and blank rows after it.
  if dump_screen && sed $'s/\e\\[[0-9;]*m//g' "$WORK/capture" >"$WORK/text" &&
    [[ $(head -1 "$WORK/text") == "$EARLIER" ]] && ! sed 1d "$WORK/text" | grep -q '[^ ]'; then
    pass "the earlier screen comes back"
  else
    fail "the earlier screen did not come back: $(head -3 "$WORK/text" 2>/dev/null)"
  fi
else
  fail "the reader did not end on Esc"
fi

# The painter repeated a glyph beyond ASCII (the last byte of a UTF-8 sequence, then CSI n b),
# so the screens above show xterm's repeat at work.
if LC_ALL=C grep -aqP '[\x80-\xbf]\x1b\[[0-9]+b' "$WORK/sent.log"; then
  pass "the reader repeated glyphs beyond ASCII with CSI n b"
else
  fail "the reader sent xterm no repeat of a glyph beyond ASCII"
fi

# And erased a run of blanks within a row with CSI n X, so the screens show xterm's ECH too.
if LC_ALL=C grep -aqP '\x1b\[[0-9]*X' "$WORK/sent.log"; then
  pass "the reader erased blanks within a row with CSI n X"
else
  fail "the reader sent xterm no CSI n X"
fi

((FAILURES == 0)) || { echo "e2e_xterm: $FAILURES failed"; exit 1; }
echo "e2e_xterm: all passed"
