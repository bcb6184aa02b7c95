#!/usr/bin/env bash
# `lector`'s command line, before any terminal is needed: help, version, usage errors, FOLDER.
# Usage: lector_cli_test.sh LECTOR VERSION (the project's, which --version prints)
PROGRAM=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"

run 0 --version
[ "$(cat out.txt)" = "lector $version" ] || fail "--version printed '$(cat out.txt)'"
[ ! -s err.txt ] || fail "--version wrote to stderr"
run 0 --help
grep -qF "usage: lector [FOLDER]" out.txt || fail "--help printed no usage on stdout"
for bad in "-x" "--frobnicate" "a b"; do
  # shellcheck disable=SC2086
  run 2 $bad
  grep -qF "usage: lector [FOLDER]" err.txt || fail "lector $bad printed no usage on stderr"
  [ ! -s out.txt ] || fail "lector $bad wrote to stdout"
done
run 2 no-such-folder
grep -qF "lector: no-such-folder: No such file or directory" err.txt ||
  fail "a missing folder is not named: $(cat err.txt)"
# A folder that exists is entered; without a terminal the reader then refuses, saying why.
mkdir issue
run 1 issue
grep -qF "must be a terminal" err.txt || fail "no terminal is not reported: $(cat err.txt)"

finish "lector command line"
