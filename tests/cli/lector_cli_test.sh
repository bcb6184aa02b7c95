#!/usr/bin/env bash
# `lector`'s command line, before any terminal is needed: help, version, usage errors, FOLDER.
# Usage: lector_cli_test.sh LECTOR
set -uo pipefail

lector=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run EXPECTED_STATUS ARGS...: stdout and stderr kept in out.txt and err.txt.
run() {
  local want=$1
  shift
  "$lector" "$@" >out.txt 2>err.txt </dev/null
  local got=$?
  [ "$got" -eq "$want" ] || fail "lector $* exited $got, want $want; stderr: $(cat err.txt)"
}

run 0 --version
[ "$(cat out.txt)" = "lector 0.2.0" ] || fail "--version printed '$(cat out.txt)'"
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

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "lector command line: all checks passed"
