#!/usr/bin/env bash
# End-to-end tests: the built reader in a real terminal (tmux, 80 x 25, escape-time 0), keys
# typed as a user types them, and each screen judged against a scripted run of the same keys
# on the same issue (TerminalCapture.MatchesTheScriptedRun in lector_e2e_judge): text, colours and
# cursor. After the reader ends: its exit status, VARIAS.DAT, and the terminal it gave back.
# Usage: run.sh LECTOR ZINE LECTOR_TESTS
set -uo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: $0 LECTOR ZINE LECTOR_TESTS" >&2
  exit 2
fi
LECTOR=$(realpath "$1")
ZINE=$(realpath "$2")
TESTS=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
if ! command -v tmux >/dev/null; then
  echo "e2e: tmux is needed (apt-get install tmux; .ci/run does it)" >&2
  exit 1
fi
unset TMUX

WORK=$(mktemp -d "${TMPDIR:-/tmp}/lector-e2e.XXXXXX")
SOCKET="lector-e2e-$$"
tm() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  # The panes' shells may still be going away.
  rm -rf "$WORK" 2>/dev/null || { sleep 0.5; rm -rf "$WORK"; }
}
trap cleanup EXIT

# shellcheck source=harness.sh
source "$HERE/harness.sh"

# ===== Issues =====
mkdir -p "$WORK/issues"
build_issue() { # source, name
  "$ZINE" build "$HERE/fixtures/$1.txt" "$WORK/issues/$2" >/dev/null ||
    { echo "e2e: zine build $1 failed" >&2; exit 1; }
}
build_issue walk walk
build_issue quick quick
# A bookmark past the last page: the strict page read fails when the user takes it.
build_issue quick beyond
printf '\x63\x00' | dd of="$WORK/issues/beyond/VARIAS.DAT" bs=1 seek=77 conv=notrunc status=none
# No page file: the fatal start-up message.
build_issue quick missing
rm "$WORK/issues/missing/PANTALLA.DAT"
# A page file cut inside its last page: showing that page fails with 100.
build_issue quick truncated
truncate -s -10 "$WORK/issues/truncated/PANTALLA.DAT"

# A shelf: two issues in folders of one folder, listed by their names (walk's first).
mkdir -p "$WORK/issues/shelf"
cp -r "$WORK/issues/walk" "$WORK/issues/shelf/numero-1"
cp -r "$WORK/issues/quick" "$WORK/issues/shelf/numero-2"
# And one whose second issue has no page file (both named alike: by their folders).
mkdir -p "$WORK/issues/shelf-damaged"
cp -r "$WORK/issues/quick" "$WORK/issues/shelf-damaged/bueno"
cp -r "$WORK/issues/missing" "$WORK/issues/shelf-damaged/roto"

# ===== Running and judging =====
RUNS=0
ISSUE= MODE= KEYS= RUN=
SHELF=

T=
pane() { tm capture-pane -p -t "$T" 2>/dev/null; }
wait_for_text() { # text, seconds
  local deadline=$((SECONDS + ${2:-10}))
  until pane | grep -qF -- "$1"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.05
  done
}
# The reader is the pane shell's one child while it runs.
reader_pid() {
  local shell pid ppid stat
  shell=$(tm display -p -t "$T" '#{pane_pid}')
  for stat in /proc/[0-9]*/stat; do
    read -r pid _ _ ppid _ 2>/dev/null <"$stat" || continue
    if [[ $ppid == "$shell" ]]; then
      echo "$pid"
      return
    fi
  done
}
# Bytes the reader has read and written so far, through any descriptor: "READ WRITTEN".
io_counts() { awk '/^rchar/ {r = $2} /^wchar/ {w = $2} END {print r, w}' "/proc/$1/io"; }
# Types the keys and waits until the reader has read them and sleeps again, so that what they
# do is done; WRITTEN is then how many bytes the reader wrote meanwhile.
WRITTEN=
type_taken() { # keys...
  # read_before and read_now are used in wait_for's condition.
  # shellcheck disable=SC2034
  local pid read_before written_before read_now written_now
  pid=$(reader_pid)
  # shellcheck disable=SC2034
  read -r read_before written_before < <(io_counts "$pid")
  tm send-keys -t "$T" "$@"
  if ! wait_for 'read -r read_now _ < <(io_counts "$pid") && ((read_now > read_before)) &&
      [[ $(cut -d" " -f3 "/proc/$pid/stat") == S ]]' 5; then
    fail "the reader did not read the keys ($*)"
    return 1
  fi
  read -r _ written_now < <(io_counts "$pid")
  WRITTEN=$((written_now - written_before))
}
# Keys typed at a screen that must ignore them: taken in, and nothing written for them.
type_ignored() { # keys...
  type_taken "$@" && ((WRITTEN == 0))
}

# A fresh pane of 80 x 25 with a plain shell, in place of the previous one.
new_pane() {
  RUNS=$((RUNS + 1))
  rm -f "$WORK/earlier"
  local previous=$T
  T="e2e$RUNS"
  tm new-session -d -s "$T" -x 80 -y 25 \
    "env -i PATH=/usr/bin:/bin HOME=$WORK HISTFILE=/dev/null TERM=screen PS1='$ ' bash --norc --noprofile" \; \
    set -g status off \; set -g escape-time 0
  # The server lives on while the previous pane goes.
  [[ -n $previous ]] && tm kill-session -t "$previous"
  wait_for_text '$' 5 || { fail "no shell in tmux"; return 1; }
}

# A fresh pane and a copy of the issue in $RUN, for a test to change before it launches.
prepare() { # issue, mode (colour, truecolour, mono, erasing)
  ISSUE="$WORK/issues/$1" MODE=$2 SHELF='' KEYS=
  new_pane || return 1
  RUN="$WORK/run$RUNS"
  mkdir -p "$RUN" && cp "$ISSUE"/* "$RUN"/
}

# The reader started in a shell in FOLDER (by default $RUN) with ARGUMENTS, after PREFIX (a
# command that runs it). Keys are typed only once the reader has the terminal, as a person
# would see it.
launch() { # [folder], [arguments], [prefix]
  local environment
  case $MODE in
    colour) environment="TERM=screen" ;;
    truecolour) environment="TERM=screen COLORTERM=truecolor" ;;
    mono) environment="TERM=screen NO_COLOR=1" ;;
    # tmux erases in the pen's background and repeats, as xterm's entry says: CSI K and CSI b.
    erasing) environment="TERM=xterm-256color" ;;
  esac
  tm send-keys -t "$T" \
    "cd ${1:-$RUN} && stty -g >$WORK/stty-before && ${3:-} env $environment $LECTOR ${2:-}" Enter
  wait_for '[[ $(tm display -p -t "$T" "#{alternate_on}") == 1 ]]' 5 ||
    fail "the reader did not take the terminal"
  # The screen it took the place of, which tmux keeps meanwhile: given back, it shows again.
  tm capture-pane -p -a -t "$T" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$WORK/earlier"
}

start() { # issue, mode
  prepare "$1" "$2" && launch
}

type_keys() {
  tm send-keys -t "$T" "$@"
  KEYS="$KEYS $*"
}

judge() { # extra environment settings
  env "$@" LECTOR_E2E_ISSUE="$ISSUE" LECTOR_E2E_KEYS="$KEYS" LECTOR_E2E_MODE="$MODE" \
    LECTOR_E2E_SHELF="$SHELF" \
    "$TESTS" --gtest_filter=TerminalCapture.MatchesTheScriptedRun >"$WORK/judge.log" 2>&1 &&
    grep -q '^\[  PASSED  \] 1 test' "$WORK/judge.log" && ! grep -q SKIPPED "$WORK/judge.log"
}

show_judgement() { grep -v '^\[\|^Running\|^Note:\|^$' "$WORK/judge.log" | head -40 | sed 's/^/      /'; }

# The pane comes to show what the scripted run shows after the same keys.
expect_screen() { # what
  local deadline=$((SECONDS + 10))
  while :; do
    tm capture-pane -p -e -N -t "$T" >"$WORK/capture"
    tm display -p -t "$T" '#{cursor_flag} #{cursor_x} #{cursor_y}' >"$WORK/cursor"
    if judge LECTOR_E2E_CAPTURE="$WORK/capture" LECTOR_E2E_CURSOR="$WORK/cursor"; then
      pass "$1"
      return 0
    fi
    if ((SECONDS >= deadline)); then
      fail "$1 (keys:$KEYS)"
      show_judgement
      return 1
    fi
    sleep 0.1
  done
}

# The reader has ended with the status, the terminal is as it was and the shell works.
expect_end() { # status, what, [judge settings]
  local status=$1 what=$2 failuresBefore=$FAILURES
  shift 2
  if ! wait_for '[[ -z $(reader_pid) ]]' 10; then
    fail "$what: the reader did not end"
    return 1
  fi
  tm send-keys -t "$T" "echo STATUS=\$?; stty -g >$WORK/stty-after" Enter
  wait_for '[[ -s $WORK/stty-after ]]' 5
  local got
  got=$(pane | grep -o 'STATUS=[0-9]*' | tail -1 | cut -d= -f2)
  [[ $got == "$status" ]] || fail "$what: exit status $got, want $status"
  cmp -s "$WORK/stty-before" "$WORK/stty-after" || fail "$what: terminal modes not given back"
  rm -f "$WORK/stty-after"
  local state
  state=$(tm display -p -t "$T" '#{alternate_on} #{cursor_flag}')
  [[ $state == "0 1" ]] || fail "$what: alternate screen and cursor are '$state', want '0 1'"
  if [[ -s $WORK/earlier ]] && ! pane | head -n "$(wc -l <"$WORK/earlier")" | cmp -s - "$WORK/earlier"; then
    fail "$what: the earlier screen did not come back: $(pane | head -3)"
  fi
  tm send-keys -t "$T" "echo alive-\$((40+2))" Enter
  wait_for_text "alive-42" 5 || fail "$what: the shell does not answer"
  pane >"$WORK/pane"
  if [[ $# -gt 0 ]] && ! judge "$@"; then
    fail "$what: not as the scripted run (keys:$KEYS)"
    show_judgement
    return 1
  fi
  ((FAILURES == failuresBefore)) && pass "$what"
}

# ===== Not a terminal =====
mkdir -p "$WORK/notty" && cp "$WORK/issues/quick"/* "$WORK/notty"/
before=$(cd "$WORK/notty" && sha256sum *)
(cd "$WORK/notty" && "$LECTOR" </dev/null >"$WORK/notty.out" 2>"$WORK/notty.err")
status=$?
(cd "$WORK/notty" && "$LECTOR" 2>>"$WORK/notty.err" | cat >>"$WORK/notty.out")
status2=${PIPESTATUS[0]}
if [[ $status == 1 && $status2 == 1 && ! -s "$WORK/notty.out" ]] &&
  [[ $(wc -l <"$WORK/notty.err") == 2 ]] && [[ $(cd "$WORK/notty" && sha256sum *) == "$before" ]]; then
  pass "not a terminal: one line on stderr, status 1, files untouched"
else
  fail "not a terminal: status $status/$status2, stderr: $(cat "$WORK/notty.err")"
fi

# ===== A walk through every screen and every key of the reading screen =====
start walk colour
expect_screen "opening screen"
type_keys Enter
expect_screen "start-up question, cursor shown"
type_keys n
expect_screen "contents screen after declining the bookmark"
type_keys Down
expect_screen "contents screen, second batch"
type_keys Up
expect_screen "contents screen, first batch again"
type_keys NPage
expect_screen "reading screen, page 1 (Page Down on the contents)"
type_keys NPage Enter
expect_screen "Page Down and Enter: page 3"
type_keys End PPage
expect_screen "End and Page Up: page 9"
type_keys Home PPage
expect_screen "Home, then Page Up on page 1 opens the contents"
type_keys Enter F7
expect_screen "help panel (F7)"
type_keys x DC
expect_screen "a key closes the help; Del opens the contents"
type_keys Enter C-F4
expect_screen "help panel (Ctrl+F4)"
type_keys NPage
expect_screen "Page Down closes the help and turns the page"
type_keys M-F6
expect_screen "Alt+F6 marks the page"
type_keys End S-F3
expect_screen "Shift+F3 goes to the mark"
type_keys M-F9
expect_screen "go-to field (Alt+F9)"
type_keys 7
expect_screen "a digit in the go-to field"
type_keys Enter
expect_screen "go-to page 7"
type_keys C-Left p
expect_screen "Ctrl+Left opens the contents; its go-to field"
type_keys 5 Enter
expect_screen "page 5 chosen on the contents"
type_keys C-NPage
expect_screen "Ctrl+Page Down goes to the mark"
type_keys C-c C-z IC Up Left q g F10
expect_screen "keys without a command change nothing"
type_keys Escape
expect_end 0 "Esc leaves, the changed bookmark saved" \
  LECTOR_E2E_STATUS=0 LECTOR_E2E_VARIAS="$RUN/VARIAS.DAT"

# ===== Display kinds =====
start walk truecolour
expect_screen "opening screen in true colour"
grep -qF $'\e[38;2;170;85;0m' "$WORK/capture" || fail "true colour: no exact brown frame"
type_keys Escape
expect_screen "Esc answers the opening; the question"
type_keys Escape
expect_screen "Esc declines the bookmark"
type_keys Escape
expect_end 0 "Esc on the contents leaves" LECTOR_E2E_STATUS=0 LECTOR_E2E_VARIAS="$RUN/VARIAS.DAT"

start walk erasing
expect_screen "opening screen where the terminal erases and repeats"
type_keys Enter n
expect_screen "contents screen, erasing"
type_keys NPage
expect_screen "page 1, erasing"
type_keys NPage NPage
expect_screen "page 3, erasing"
type_keys F7
expect_screen "help panel, erasing"
type_keys x End
expect_screen "the help closed and the last page, erasing"
type_keys Escape
expect_end 0 "Esc leaves, erasing" LECTOR_E2E_STATUS=0 LECTOR_E2E_VARIAS="$RUN/VARIAS.DAT"

start quick mono
expect_screen "monochrome opening"
type_keys Enter
expect_screen "monochrome contents: bars in reverse, highlights bold"
type_keys Enter M-s
expect_screen "monochrome reading screen"
type_keys Escape
expect_end 0 "monochrome run ends" LECTOR_E2E_STATUS=0 LECTOR_E2E_VARIAS="$RUN/VARIAS.DAT"

# ===== Strict file errors =====
start beyond colour
type_keys Enter
expect_screen "question for a bookmark past the last page"
type_keys S
expect_end 100 "a bookmark past the pages: the report in a usable shell" \
  LECTOR_E2E_STATUS=100 LECTOR_E2E_PANE="$WORK/pane" LECTOR_E2E_VARIAS="$RUN/VARIAS.DAT"
pane | grep -q "^Runtime error 100 at " || fail "the report is not at the start of a line"

start truncated colour
type_keys Enter Enter
expect_screen "page 1 of a cut page file"
type_keys End
expect_end 100 "a cut last page: the report in a usable shell" \
  LECTOR_E2E_STATUS=100 LECTOR_E2E_PANE="$WORK/pane"

# ===== Issues as users keep them =====
# Read-only files in a read-only folder, read by a user whom that binds (not root).
prepare quick colour
chmod 444 "$RUN"/* && chmod 555 "$RUN"
as_user=
everyones_lector=$LECTOR
if [[ $(id -u) == 0 ]]; then
  chmod 711 "$WORK"
  as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
  # The build may sit in a folder that user cannot enter (a clone in a mktemp folder).
  install -m 755 "$LECTOR" "$WORK/lector"
  LECTOR=$WORK/lector
fi
before=$(sha256sum "$RUN"/*)
launch "" "" "$as_user"
type_keys Enter Enter NPage End
expect_screen "a read-only issue reads to its last page"
type_keys Home Escape
expect_end 0 "a read-only issue, the bookmark unchanged: Esc leaves with status 0" \
  LECTOR_E2E_STATUS=0
[[ $(sha256sum "$RUN"/*) == "$before" ]] || fail "a read-only issue was changed"
chmod 755 "$RUN"

# A changed bookmark on it: the disk message; other keys are dropped; Esc gives the save up.
read_only_run() {
  prepare quick colour
  chmod 444 "$RUN"/* && chmod 555 "$RUN"
  before=$(sha256sum "$RUN"/*)
  launch "" "" "$as_user"
  type_keys Enter Enter NPage M Escape
  wait_for_text "DISCO PROTEGIDO. NO PUEDO ESCRIBIR EN EL." 5 ||
    fail "a changed bookmark on a read-only issue: no disk message"
}
read_only_run
type_ignored x Enter && pane | grep -qF "DISCO PROTEGIDO" ||
  fail "a key other than Esc left the disk message"
type_keys Escape
expect_end 150 "Esc gives up the save on a read-only issue"
[[ $(sha256sum "$RUN"/*) == "$before" ]] || fail "a given-up save changed the issue"
grep -q '^lector: VARIAS.DAT: the bookmark could not be saved: ' "$WORK/pane" ||
  fail "a given-up save does not say why"
chmod 755 "$RUN"

# The disk put right while the message shows: the save finishes with no key.
read_only_run
chmod 777 "$RUN" && chmod 666 "$RUN"/*
expect_end 0 "the disk put right, the retried save finishes by itself" \
  LECTOR_E2E_STATUS=0 LECTOR_E2E_VARIAS="$RUN/VARIAS.DAT"

# SIGTERM while the message shows: the bookmark is lost, and standard error says so as Esc would.
read_only_run
kill -TERM "$(reader_pid)"
expect_end 143 "SIGTERM with a bookmark the disk refuses"
[[ $(sha256sum "$RUN"/*) == "$before" ]] || fail "SIGTERM on a read-only issue changed it"
grep -q '^lector: VARIAS.DAT: the bookmark could not be saved: permission denied' "$WORK/pane" ||
  fail "SIGTERM: a bookmark that could not be saved is lost without a word"
chmod 755 "$RUN"
LECTOR=$everyones_lector

prepare missing colour
launch
expect_screen "no page file: the fatal message"
type_keys x
expect_end 2 "no page file: after a key, status 2"
grep -qx 'lector: PANTALLA.DAT: no such file' "$WORK/pane" ||
  fail "no page file: the shell does not show what failed"

# A folder with no issue at all: after the fatal message, which folder, and how to name another.
prepare quick colour
mkdir -p "$WORK/empty"
launch "$WORK/empty"
type_keys x
expect_end 2 "a folder with no issue: after a key, status 2"
tm capture-pane -p -J -t "$T" |
  grep -qx "lector: $WORK/empty holds no issue; lector FOLDER reads the one in FOLDER" ||
  fail "a folder with no issue: the shell does not name it: $(pane | grep lector: | head -3)"

prepare quick colour
launch "$WORK" "run$RUNS"
type_keys Enter Enter NPage M
expect_screen "lector FOLDER from another folder reads it"
type_keys Escape
expect_end 0 "lector FOLDER saves the bookmark in FOLDER" \
  LECTOR_E2E_STATUS=0 LECTOR_E2E_VARIAS="$RUN/VARIAS.DAT"
[[ ! -e $WORK/VARIAS.DAT ]] || fail "lector FOLDER wrote a bookmark where it was started"

# ===== A shelf =====
# The chooser, the second issue read and left with a bookmark, back on the chooser, then Esc.
ISSUE="$WORK/issues/shelf" MODE=colour SHELF=1 KEYS=
if new_pane; then
  RUN="$WORK/run$RUNS"
  cp -r "$ISSUE" "$RUN"
  launch
  expect_screen "a shelf: the chooser of its issues"
  type_keys Down
  expect_screen "the chooser, the second issue highlighted"
  type_keys Enter
  expect_screen "the second issue opens as alone"
  type_keys Enter Enter NPage
  expect_screen "its page 2"
  type_keys M Escape
  expect_screen "its Esc saves the bookmark and comes back to the chooser on it"
  type_keys Escape
  expect_end 0 "Esc on the chooser leaves with status 0, the terminal given back" \
    LECTOR_E2E_STATUS=0 LECTOR_E2E_VARIAS="$RUN/numero-2/VARIAS.DAT"
  cmp -s "$ISSUE/numero-2/VARIAS.DAT" "$RUN/numero-2/VARIAS.DAT" &&
    fail "a shelf: the bookmark was not saved in the issue read"
  cmp -s "$ISSUE/numero-1/VARIAS.DAT" "$RUN/numero-1/VARIAS.DAT" ||
    fail "a shelf: the issue not read was changed"
fi

# A damaged issue on a shelf: its fatal message, the chooser again, and why once it is left.
ISSUE="$WORK/issues/shelf-damaged" MODE=colour SHELF=1 KEYS=
if new_pane; then
  RUN="$WORK/run$RUNS"
  cp -r "$ISSUE" "$RUN"
  launch
  type_keys Down Enter
  expect_screen "a shelf's damaged issue: the fatal message"
  type_keys x
  expect_screen "after a key, the chooser on it, saying the reading failed"
  type_keys Escape
  expect_end 0 "the chooser left after a damaged issue: status 0" LECTOR_E2E_STATUS=0
  grep -qx 'lector: roto: PANTALLA.DAT: no such file' "$WORK/pane" ||
    fail "a shelf's damaged issue: the shell does not show what failed"
fi

# ===== Signals =====
start quick colour
type_keys Enter Enter NPage M
expect_screen "page 2 marked"
kill -TERM "$(reader_pid)"
KEYS="$KEYS Escape" # saved as Esc would save it
expect_end 143 "SIGTERM after a mark saves it" LECTOR_E2E_VARIAS="$RUN/VARIAS.DAT"

start quick colour
type_keys Enter Enter
expect_screen "page 1 before a suspension"
kill -TSTP "$(reader_pid)"
if wait_for_text "Stopped" 5; then
  state=$(tm display -p -t "$T" '#{alternate_on} #{cursor_flag}')
  [[ $state == "0 1" ]] || fail "suspended: alternate screen and cursor are '$state'"
  tm send-keys -t "$T" "stty -g >$WORK/stty-stopped" Enter
  wait_for '[[ -s $WORK/stty-stopped ]]' 5
  cmp -s "$WORK/stty-before" "$WORK/stty-stopped" || fail "suspended: terminal modes not given back"
  tm send-keys -t "$T" "fg" Enter
  expect_screen "SIGTSTP gives the terminal back; fg redraws it all"
  type_keys NPage
  expect_screen "keys work after fg"
else
  fail "SIGTSTP did not stop the reader"
fi
type_keys Escape
expect_end 0 "ends after a suspension" LECTOR_E2E_STATUS=0

# ===== A terminal that cannot be given back =====
# The reader's output goes to a second pane's terminal, which then goes away: the last writes
# fail. The keys still come from the first, whose modes are given back.
prepare quick colour
tm new-window -d -t "$T" -n sink "sleep 600"
sink_tty=$(tm display -p -t "$T:sink" '#{pane_tty}')
tm send-keys -t "$T" \
  "cd $RUN && stty -g >$WORK/stty-before && env TERM=screen $LECTOR >$sink_tty 2>$WORK/sink.err" Enter
if wait_for '[[ $(tm display -p -t "$T:sink" "#{alternate_on}") == 1 ]]' 5; then
  tm kill-window -t "$T:sink"
  wait_for '! tm list-windows -t "$T" -F "#{window_name}" | grep -qx sink' 5 ||
    fail "the second terminal did not go away"
  type_taken Escape # the opening: the contents, drawn on a terminal that is gone
  tm send-keys -t "$T" Escape # leaves
  expect_end 1 "a terminal that cannot be given back: status 1"
  grep -qx 'lector: the terminal could not be restored (.*); type reset to restore it' \
    "$WORK/sink.err" || fail "a terminal not given back: stderr is '$(cat "$WORK/sink.err")'"
else
  fail "the reader did not take the second terminal"
fi

# ===== Resize =====
NOTICE="Ventana demasiado pequeña"
shrink() { # columns, rows
  tm resize-window -t "$T" -x "$1" -y "$2"
  wait_for_text "$NOTICE" 5 && pass "$1 x $2 shows the notice" || fail "$1 x $2: no notice"
}
# Keys typed at the notice: not recorded as keys, since none may act.
type_blind() {
  type_ignored "$@" && pane | grep -qF "$NOTICE" ||
    fail "keys typed while small ($*) redrew the screen"
}

start quick colour
type_keys Enter Enter
expect_screen "page 1 before a resize"
shrink 60 20
type_blind End
tm resize-window -t "$T" -x 80 -y 25
expect_screen "back at 80 x 25: the whole screen, the key typed meanwhile dropped"
type_keys Escape
expect_end 0 "ends after a resize" LECTOR_E2E_STATUS=0

# The most common default size, one row short: the notice, keys dropped, Esc still leaves.
start quick colour
type_keys Enter Enter
expect_screen "page 1 before shrinking to 80 x 24"
shrink 80 24
type_blind Enter NPage End x M
tm resize-window -t "$T" -x 80 -y 25
expect_screen "back at 80 x 25: still page 1, nothing typed blind replayed"
shrink 80 24
type_keys Escape
expect_end 0 "Esc while the notice shows leaves, the terminal given back" \
  LECTOR_E2E_STATUS=0 LECTOR_E2E_VARIAS="$RUN/VARIAS.DAT"

# Inside tmux (TMUX set), left at 80 x 24: the reader's notice as ever, and on leaving, why.
prepare quick colour
launch "" "" "env TMUX=/tmp/tmux-e2e/default,1,0"
type_keys Enter Enter
shrink 80 24
type_keys Escape
expect_end 0 "Esc at 80 x 24 inside tmux" LECTOR_E2E_STATUS=0
tm capture-pane -p -J -t "$T" | grep -qx "lector: inside tmux, whose status line takes a row, the \
reader needs a window of 26 rows, or tmux set status off" || fail "at 80 x 24 inside tmux: no word on why"

# ===== Quick keys =====
start quick colour
type_keys Enter Enter NPage
expect_screen "page 2 before a fast Esc then Enter"
type_keys Escape Enter
expect_end 0 "Esc then Enter at once: the Esc leaves" LECTOR_E2E_STATUS=0

# ===== Idle =====
start quick colour
type_keys Enter Enter a
expect_screen "help panel, left idle"
pid=$(reader_pid)
# Asleep in poll with no time limit: nothing but a key or a signal wakes it.
sleeps_without_limit() {
  local call
  read -ra call <"/proc/$pid/syscall" || return 1
  case "$(uname -m):${call[0]}" in
    x86_64:7) [[ ${call[3]} == 0xffffffff || ${call[3]} == 0xffffffffffffffff ]] ;;
    x86_64:271 | aarch64:73 | riscv64:73) [[ ${call[3]} == 0x0 ]] ;;
    *) return 2 ;;
  esac
}
sleeps_without_limit
case $? in
  0) pass "help panel idle: asleep until a key, with no timer" ;;
  2) # A machine whose calls are not known here: count its wake-ups instead.
    switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/status"; }
    before=$(switches)
    sleep 3
    after=$(switches)
    if [[ -n $before && -n $after ]] && ((after - before <= 5)); then
      pass "help panel idle 3 s: $((after - before)) wake-ups"
    else
      fail "help panel idle 3 s: $((after - before)) wake-ups, want at most 5"
    fi
    ;;
  *) fail "help panel idle: not asleep without a time limit ($(cat "/proc/$pid/syscall"))" ;;
esac
type_keys x Escape
expect_end 0 "ends after the idle help panel" LECTOR_E2E_STATUS=0

# ===== Terminals that cannot show the reader =====
refused() { # what, environment command, expected stderr line
  new_pane || return
  rm -f "$WORK/refused.err"
  tm pipe-pane -t "$T" -o "cat >$WORK/refused.out"
  # BEGIN, printed from its octal form so that the echoed command line does not hold it, marks
  # where the reader's output would start.
  tm send-keys -t "$T" "cd $WORK/notty && printf '\\102EGIN\\n'; $2 $LECTOR 2>$WORK/refused.err; echo STATUS=\$?" Enter
  wait_for 'pane | grep -q "STATUS=[0-9]"' 5
  tm pipe-pane -t "$T"
  local status
  status=$(pane | grep -o 'STATUS=[0-9]*' | tail -1 | cut -d= -f2)
  local written
  written=$(tr -d '\r' <"$WORK/refused.out" | sed -n '/BEGIN$/,/STATUS=/p' |
    sed -e '1d' -e 's/STATUS=[0-9]*$//')
  if [[ $status == 1 && $(cat "$WORK/refused.err") == "$3" && -z $written ]]; then
    pass "$1: one line on stderr, status 1, nothing written to the terminal"
  else
    fail "$1: status $status, stderr '$(cat "$WORK/refused.err")', written $(printf %q "${written:0:40}")"
  fi
}
refused "TERM=dumb" "env TERM=dumb" "lector: this terminal cannot position the cursor (TERM=dumb)"
refused "TERM unset" "env -u TERM" "lector: this terminal cannot position the cursor (TERM is not set)"
refused "TERM empty" "env TERM=" "lector: this terminal cannot position the cursor (TERM is empty)"

# ===== zine preview =====
# shellcheck source=tests/e2e/preview.sh
source "$HERE/preview.sh"

# ===== Issues in archives and images =====
# shellcheck source=tests/e2e/archives.sh
source "$HERE/archives.sh"

echo "e2e: $FAILURES failure(s)"
[[ $FAILURES -eq 0 ]]
