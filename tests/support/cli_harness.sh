# What the command-line tests share: a scratch folder to work in ($work, the current folder),
# failures counted, and, sourced with PROGRAM set to the program under test ($program), that
# program run with its status checked and what it printed looked at.
set -uo pipefail

if [[ -n ${PROGRAM:-} ]]; then program=$(realpath "$PROGRAM"); fi
harness=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run EXPECTED_STATUS ARGS...: runs the program with no input, keeps stdout and stderr in
# out.txt and err.txt.
run() {
  local want=$1
  shift
  "$program" "$@" >out.txt 2>err.txt </dev/null
  local got=$?
  [ "$got" -eq "$want" ] ||
    fail "$(basename "$program") $* exited $got, want $want; stderr: $(cat err.txt)"
}

expect_stderr() {
  grep -qF -- "$1" err.txt || fail "stderr lacks '$1': $(cat err.txt)"
}

# json_schema TYPE FILE: FILE is a TYPE as docs/json.md lists its fields.
json_schema() {
  python3 "$harness/json_schema.py" "$harness/../../docs/json.md" "$1" "$2" ||
    fail "$2 is not a $1 of docs/json.md"
}

# finish NAME: the status of the whole script.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1: all checks passed"
}
