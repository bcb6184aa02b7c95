#!/usr/bin/env bash
# What every zine command does alike at the command line: -V, "-" for standard output, counts in
# words that agree, failures to write that say why, help wrapped to the terminal, and progress
# on long work only where standard error is a terminal.
# Usage: command_line_test.sh ZINE
PROGRAM=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"
zine=$program

has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(cat "$1")"; }

run 0 -V
[ "$(cat out.txt)" = "$("$zine" --version)" ] || fail "-V printed '$(cat out.txt)'"
grep -qE '^zine [0-9]+\.[0-9]+\.[0-9]+$' out.txt || fail "-V printed no version: $(cat out.txt)"

printf '@issue Uno\n@entry Sola\n@author A\nlinea\n' >one.txt
run 0 build one.txt one

# --- Counts agree with their numbers.
run 0 check one
[ "$(cat out.txt)" = "one: 1 page, 1 entry: 0 errors, 0 warnings" ] || fail "check: $(cat out.txt)"
run 0 export html one one-site
[ "$(cat out.txt)" = "one-site: 1 page and the contents" ] || fail "export html: $(cat out.txt)"

# --- "-o -" is standard output, for the commands whose output is one file.
for command in "unpack" "export text" "shot --format txt"; do
  # shellcheck disable=SC2086
  "$zine" $command one -o given.out >/dev/null 2>err.txt || fail "$command -o FILE: $(cat err.txt)"
  # shellcheck disable=SC2086
  "$zine" $command one -o - >dash.out 2>err.txt || fail "$command -o -: $(cat err.txt)"
  [ -s dash.out ] && cmp -s given.out dash.out || fail "$command -o - differs from -o FILE"
  [ ! -e ./- ] || fail "$command -o - wrote a file named -"
done
run 2 shot one -o -
expect_stderr "give --format"

# --- Every failure to write says why.
mkdir a-folder
while IFS='|' read -r command why; do
  # shellcheck disable=SC2086
  run 1 $command
  expect_stderr "$why"
done <<'CASES'
unpack one -o no-such/source.txt|no-such/source.txt: No such file or directory
export text one -o a-folder|a-folder: Is a directory
shot one -o no-such/x.png|no-such/x.png: No such file or directory
CASES
mkdir -p blocked-site/pagina-1.html
run 1 export html --force one blocked-site
expect_stderr "blocked-site/pagina-1.html is a folder; nothing written"

# --- Help is wrapped to the terminal's width ($COLUMNS where standard output is not one).
for command in "" build check unpack "export" "export text" "export html" "export web" shot; do
  # shellcheck disable=SC2086
  COLUMNS=60 "$zine" $command --help >help.txt 2>&1 || fail "zine $command --help failed"
  long=$(awk 'length($0) > 60' help.txt)
  [ -z "$long" ] || fail "zine $command --help at 60 columns has longer lines: $long"
done
COLUMNS=120 "$zine" --help >help.txt
[ -n "$(awk 'length($0) > 80' help.txt)" ] || fail "zine --help at 120 columns keeps to 80"

# --- Long work shows progress on a terminal's standard error, and nothing elsewhere.
{
  echo "@issue Larga"
  echo "@entry Todo"
  echo "@author A"
  for ((k = 1; k <= 300; k++)); do echo "pagina $k"; echo "@page"; done
} >long.txt
run 0 build long.txt long
run 0 export html long long-site
[ ! -s err.txt ] || fail "progress written where standard error is no terminal: $(cat err.txt)"
if command -v script >/dev/null; then
  script -qec "'$zine' export html long tty-site >/dev/null" /dev/null >tty.txt 2>&1 ||
    fail "export html on a terminal failed: $(cat tty.txt)"
  has tty.txt "zine export html: page 300 of 300"
  # The line is cleared at the end: blanks over it, then back to its start.
  last=$(tr '\r' '\n' <tty.txt | tail -n 1)
  [ -z "$(echo "$last" | tr -d ' ')" ] || fail "the progress line is left on the screen: $last"
else
  fail "script (util-linux) is needed to give zine a terminal"
fi

finish "zine command line"
