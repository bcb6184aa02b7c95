#!/usr/bin/env bash
# `lector`'s command line, before any terminal is needed: help, version, usage errors, FOLDER.
# Usage: lector_cli_test.sh LECTOR VERSION (the project's, which --version prints)
PROGRAM=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"

for option in --version -V; do
  run 0 $option
  [ "$(cat out.txt)" = "lector $version" ] || fail "$option printed '$(cat out.txt)'"
  [ ! -s err.txt ] || fail "$option wrote to stderr"
done
for help in --help -h; do
  run 0 $help
  grep -qF "usage: lector [--page N] [FOLDER]" out.txt || fail "$help printed no usage on stdout"
  long=$(awk 'length($0) > 80' out.txt)
  [ -z "$long" ] || fail "$help is wider than the least terminal the reader runs in: $long"
done
# A usage error says what is wrong first, then the usage.
while IFS='|' read -r bad why; do
  # shellcheck disable=SC2086
  run 2 $bad
  [ "$(head -n 1 err.txt)" = "lector: $why" ] || fail "lector $bad said: $(head -n 1 err.txt)"
  grep -qF "usage: lector [--page N] [FOLDER]" err.txt || fail "lector $bad printed no usage on stderr"
  [ ! -s out.txt ] || fail "lector $bad wrote to stdout"
done <<'CASES'
-x|unknown option '-x'
--bogus|unknown option '--bogus'
a b|too many arguments
a --bogus|unknown option '--bogus'
--page|'--page' needs a page number
-p 0|'0' is not a page number
--page=x|'x' is not a page number
--page 32768|'32768' is not a page number
-p -3|'-3' is not a page number
CASES
# After --, a folder may start with a dash.
run 2 -- -folder
grep -qF "lector: -folder: No such file or directory" err.txt || fail "-- -folder: $(cat err.txt)"
run 2 no-such-folder
grep -qF "lector: no-such-folder: No such file or directory" err.txt ||
  fail "a missing folder is not named: $(cat err.txt)"
# A folder that exists is entered; without a terminal the reader then refuses, saying why.
mkdir issue
run 1 issue
grep -qF "must be a terminal" err.txt || fail "no terminal is not reported: $(cat err.txt)"
# A shelf (folders that hold issues) has no one page to open.
mkdir -p shelf/one shelf/two && touch shelf/one/VARIAS.DAT shelf/two/PANTALLA.DAT
run 2 --page 3 shelf
[ "$(head -n 1 err.txt)" = "lector: --page opens one issue; this folder holds a shelf of them" ] ||
  fail "--page with a shelf said: $(head -n 1 err.txt)"
run 1 shelf
grep -qF "must be a terminal" err.txt || fail "a shelf without a terminal: $(cat err.txt)"

finish "lector command line"
