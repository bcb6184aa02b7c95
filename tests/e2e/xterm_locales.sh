#!/usr/bin/env bash
# The reader in a real xterm (under Xvfb) that is not in UTF-8: xterm in its 8-bit mode (+u8,
# no luit), under LANG=C, es_ES.ISO-8859-1 and es_ES.ISO-8859-15. The reader's probe must find the
# two-column move, and every screen of the tmux suite's walk (fixtures/walk.txt, the same keys)
# is read back and judged cell by cell against the scripted run with the cells mapped to what
# the codeset shows (LECTOR_E2E_CHARSET in lector_e2e_judge): the character itself where the
# codeset has it, else DEC's line drawing or the stated stand-in, and nothing out of place.
# What xterm was sent is logged: under LANG=C, no byte beyond ASCII but the probe's.
# The single-byte locales are made with localedef in a folder of the test's own (LOCPATH); where
# one cannot be made, that case is skipped, saying so. Skipped where xterm, Xvfb or xdotool is
# missing (packages/install xterm).
# Usage: xterm_locales.sh LECTOR ZINE LECTOR_E2E_JUDGE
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
start_xterm_suite e2e_xterm_locales
CASES=0

"$ZINE" build "$HERE/fixtures/walk.txt" "$WORK/walk" >/dev/null ||
  { echo "e2e_xterm_locales: zine build of the walk failed" >&2; exit 1; }

# The single-byte locales, made here rather than on the system; one that cannot be made is a
# case skipped.
mkdir "$WORK/locales"
made_locale() { # locale codeset
  command -v localedef >/dev/null &&
    { localedef -i es_ES -f "$2" "$WORK/locales/$1" >>"$WORK/localedef.log" 2>&1 || [[ -d $WORK/locales/$1 ]]; } &&
    [[ $(LOCPATH="$WORK/locales" LC_ALL=$1 locale charmap 2>/dev/null) == "$2" ]]
}

start_display e2e_xterm_locales

cd "$WORK" || exit 1
mapfile -t COLOURS < <(python3 "$HERE/xterm_cells.py" --xterm-options)
DUMP_KEYS='#override Ctrl Shift <Key>F12: print() \n Ctrl Shift <Key>F11: dump-html()'

# xterm in 8-bit mode under the locale, the reader in a copy of the walk in RUN.
start_xterm() { # locale
  RUN="$WORK/run-$1"
  mkdir "$RUN" && cp "$WORK/walk"/* "$RUN"/
  rm -f "$WORK/env" "$WORK/status" "$WORK/sent.log"
  env -i PATH=/usr/bin:/bin HOME="$WORK" LANG="$1" LOCPATH="$WORK/locales" DISPLAY="$DISPLAY" \
    xterm -geometry 80x25 -tn xterm-256color +u8 +lc -l -lf "$WORK/sent.log" \
    -xrm 'XTerm*printAttributes: 2' \
    -xrm 'XTerm*printerCommand: cat >dump.part && mv dump.part dump.txt' \
    -xrm "XTerm*VT100.translations: $DUMP_KEYS" \
    "${COLOURS[@]}" \
    -e /bin/sh -c 'env >"$1.part" && mv "$1.part" "$1"; cd "$2" && "$3"; echo $? >"$4"
      exec sleep 600' sh \
    "$WORK/env" "$RUN" "$LECTOR" "$WORK/status" >"$WORK/xterm.log" 2>&1 &
  XTERM=$!
  wait_for '[[ -s $WORK/env ]]' 10 ||
    { fail "xterm did not start: $(tail -3 "$WORK/xterm.log")"; return 1; }
  WINDOW=$(sed -n 's/^WINDOWID=//p' "$WORK/env")
  # No window manager gives the focus: take it, and the pointer, so that XTEST's keys go there.
  [[ -n $WINDOW ]] && xdotool windowmap --sync "$WINDOW" &&
    xdotool mousemove --window "$WINDOW" 20 20 && xdotool windowfocus --sync "$WINDOW" ||
    { fail "cannot focus xterm's window"; return 1; }
}

# tmux's key names, which the judge reads, as X's keysyms with their modifiers.
declare -A KEYSYM=([Enter]=Return [NPage]=Next [PPage]=Prior [DC]=Delete [IC]=Insert)
declare -A MODIFIER=([C]=ctrl [M]=alt [S]=shift)
KEYS=
type_keys() {
  local name base syms=() sym
  for name in "$@"; do
    base=${name##*-} sym=
    [[ $name == ?-* ]] && sym="${MODIFIER[${name%%-*}]}+"
    syms+=("$sym${KEYSYM[$base]:-$base}")
  done
  xdotool key --delay 40 "${syms[@]}"
  KEYS="$KEYS $*"
}

judge() { # mode, extra environment settings
  local mode=$1
  shift
  env "$@" LECTOR_E2E_ISSUE="$WORK/walk" LECTOR_E2E_KEYS="$KEYS" LECTOR_E2E_MODE="$mode" \
    LECTOR_E2E_CHARSET="$CHARSET" LECTOR_E2E_LINE_DRAWING=1 \
    "$JUDGE" --gtest_filter=TerminalCapture.MatchesTheScriptedRun >"$WORK/judge.log" 2>&1 &&
    grep -q '^\[  PASSED  \] 1 test' "$WORK/judge.log" && ! grep -q SKIPPED "$WORK/judge.log"
}
show_judgement() {
  grep -v '^\[\|^Running\|^Note:\|^$' "$WORK/judge.log" | head -40 | sed 's/^/      /'
}

dump_screen() {
  rm -f "$WORK/dump.txt"
  xdotool key ctrl+shift+F12
  wait_for '[[ -f $WORK/dump.txt ]]' 5 || return 1
  python3 "$HERE/xterm_cells.py" --print "$WORK/dump.txt" >"$WORK/capture"
}
dump_cells() {
  rm -f "$WORK"/xterm.*.xhtml
  xdotool key ctrl+shift+F11
  wait_for 'tail -c 10 "$WORK"/xterm.*.xhtml 2>/dev/null | grep -q "</html>"' 5 || return 1
  python3 "$HERE/xterm_cells.py" "$WORK"/xterm.*.xhtml "$WORK/capture" >"$WORK/cells"
}

# xterm comes to show the scripted run's cells, in the codeset, then their colours.
expect_screen() { # what
  local what="$CASE: $1" deadline=$((SECONDS + 15))
  while :; do
    dump_screen || { fail "$what: xterm printed no screen"; return 1; }
    judge erasing LECTOR_E2E_CAPTURE="$WORK/capture" && break
    if ((SECONDS >= deadline)); then
      fail "$what (keys:$KEYS)"
      show_judgement
      return 1
    fi
    sleep 0.1
  done
  if ! dump_cells; then
    fail "$what: xterm wrote no XHTML dump"
  elif judge colour LECTOR_E2E_CAPTURE="$WORK/cells"; then
    pass "$what"
  else
    fail "$what: the colours of every cell (keys:$KEYS)"
    show_judgement
  fi
}

# The tmux suite's walk through every screen (run.sh), with the same keys.
walk() {
  KEYS=
  expect_screen "opening screen"
  type_keys Enter
  expect_screen "start-up question"
  type_keys n
  expect_screen "contents after declining the bookmark"
  type_keys Down
  expect_screen "contents, second batch"
  type_keys Up
  expect_screen "contents, first batch again"
  type_keys NPage
  expect_screen "page 1"
  type_keys NPage Enter
  expect_screen "page 3"
  type_keys End PPage
  expect_screen "page 9"
  type_keys Home PPage
  expect_screen "Page Up on page 1 opens the contents"
  type_keys Enter F7
  expect_screen "help panel (F7)"
  type_keys x DC
  expect_screen "the help closed; Del opens the contents"
  type_keys Enter C-F4
  expect_screen "help panel (Ctrl+F4)"
  type_keys NPage
  expect_screen "Page Down closes the help and turns the page"
  type_keys M-F6
  expect_screen "Alt+F6 marks the page"
  type_keys End S-F3
  expect_screen "Shift+F3 goes to the mark"
  type_keys M-F9
  expect_screen "go-to field"
  type_keys 7
  expect_screen "a digit in the go-to field"
  type_keys Enter
  expect_screen "go-to page 7"
  type_keys C-Left p
  expect_screen "the contents' go-to field"
  type_keys 5 Enter
  expect_screen "page 5 chosen on the contents"
  type_keys C-NPage
  expect_screen "Ctrl+Page Down goes to the mark"
  type_keys Escape
  if wait_for '[[ -s $WORK/status ]]' 10; then
    if judge colour LECTOR_E2E_STATUS="$(cat "$WORK/status")" \
      LECTOR_E2E_VARIAS="$RUN/VARIAS.DAT"; then
      pass "$CASE: Esc leaves with the scripted run's status and bookmark"
    else
      fail "$CASE: the end is not the scripted run's (keys:$KEYS)"
      show_judgement
    fi
  else
    fail "$CASE: the reader did not end on Esc"
  fi
}

# The probe (CSI 2H, é in UTF-8, CSI 6n) is the one thing sent before the painter knows.
PROBE=$'\e[2H\xc3\xa9\e[6n'
sent_after_probe() {
  LC_ALL=C grep -c -aF "$PROBE" "$WORK/sent.log" >/dev/null ||
    { fail "$CASE: the reader did not probe the terminal"; return 1; }
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); p = sys.argv[2].encode("latin-1")
sys.stdout.buffer.write(d[d.index(p) + len(p):])' "$WORK/sent.log" \
    "$(printf '%s' "$PROBE" | iconv -f latin1 -t utf-8)" >"$WORK/painted"
}

CASE="LANG=C" CHARSET=ascii
if start_xterm C; then
  CASES=$((CASES + 1))
  walk
  if sent_after_probe; then
    if LC_ALL=C grep -aqP '[\x80-\xff]' "$WORK/painted"; then
      fail "$CASE: the reader wrote bytes beyond ASCII: $(LC_ALL=C grep -aoP '[\x80-\xff]+' "$WORK/painted" | head -3 | od -An -tx1 | head -2)"
    else
      pass "$CASE: no byte beyond ASCII but the probe's"
    fi
    LC_ALL=C grep -aq $'\x0e' "$WORK/painted" && LC_ALL=C grep -aqF $'\e)0' "$WORK/painted" ||
      fail "$CASE: the frames were not drawn through DEC's line drawing"
  fi
fi
stop_xterm

# The walk's accents go out as the codeset's bytes (á is E1 in both), none as UTF-8.
latin_case() { # locale codeset charset
  CASE="LANG=$1" CHARSET=$3
  if ! made_locale "$1" "$2"; then
    echo "skipped: $CASE: localedef could not make the locale: $(tail -2 "$WORK/localedef.log" 2>/dev/null)"
  elif start_xterm "$1"; then
    CASES=$((CASES + 1))
    walk
    if sent_after_probe; then
      if LC_ALL=C grep -aq $'\xe1' "$WORK/painted" && ! LC_ALL=C grep -aqP '\xc3[\x80-\xbf]' "$WORK/painted"; then
        pass "$CASE: accents in the codeset's bytes"
      else
        fail "$CASE: the accents did not go out in $2"
      fi
    fi
  fi
  stop_xterm
}
latin_case es_ES.ISO-8859-1 ISO-8859-1 iso-8859-1
latin_case es_ES.ISO-8859-15 ISO-8859-15 iso-8859-15

((FAILURES == 0)) || { echo "e2e_xterm_locales: $FAILURES failed"; exit 1; }
((CASES > 0)) || { echo "e2e_xterm_locales: skipped: no case could run"; exit 77; }
echo "e2e_xterm_locales: all passed ($CASES cases)"
