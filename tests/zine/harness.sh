# What the zine command-line tests share: a scratch folder to work in, and running zine with its
# status checked. Sourced with ZINE set to the zine under test.
set -uo pipefail

zine=$(realpath "$ZINE")
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run EXPECTED_STATUS ARGS...: runs zine, keeps stdout and stderr in out.txt and err.txt.
run() {
  local want=$1
  shift
  "$zine" "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "zine $* exited $got, want $want; stderr: $(cat err.txt)"
}

# finish NAME: the status of the whole script.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1: all checks passed"
}
