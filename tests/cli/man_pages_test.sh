#!/usr/bin/env bash
# Every command and option that `lector --help`, `zine --help` and each `zine COMMAND --help`
# list is in the program's manual page and, for zine's commands and long options, in both
# completion files.
# Usage: man_pages_test.sh LECTOR ZINE SOURCE_DIR
set -uo pipefail
lector=$1 zine=$2 source=$3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The options of a help text, one to a line: "-o" and "--output" from "  -o,--output FILE".
options_of() {
  grep -oE '^ +-[-A-Za-z0-9]+(, ?--[-A-Za-z0-9]+)?' | tr ',' '\n' | tr -d ' '
}
# The commands a help text lists under "Subcommands:".
commands_of() {
  sed -n '/^Subcommands:/,/^$/p' | grep -oE '^  [a-z]+' | tr -d ' '
}
# The option as man(7) source spells it: each dash escaped.
in_man() { printf '%s' "$1" | sed 's/-/\\-/g'; }

check_options() {  # PAGE HELP_COMMAND...
  local page=$1
  shift
  local help option
  help=$(COLUMNS=200 "$@" --help) || fail "$* --help failed"
  [ -n "$(options_of <<<"$help")" ] || fail "no options found in $* --help"
  while read -r option; do
    grep -qF -- "$(in_man "$option")" "$source/man/$page.1" ||
      fail "$page.1 lacks $option, which $* --help lists"
    if [[ $page == zine && $option == --* ]]; then
      for file in zine.bash _zine; do
        grep -qF -- "$option" "$source/completions/$file" ||
          fail "completions/$file lacks $option of $*"
      done
    fi
  done < <(options_of <<<"$help")
}

check_options lector "$lector"
check_options zine "$zine"
while read -r command; do
  grep -qF "zine $command" "$source/man/zine.1" || fail "zine.1 has no section for zine $command"
  for file in zine.bash _zine; do
    grep -qw -- "$command" "$source/completions/$file" || fail "completions/$file lacks $command"
  done
  check_options zine "$zine" "$command"
  while read -r form; do
    grep -qF "zine $command $form" "$source/man/zine.1" ||
      fail "zine.1 has no section for zine $command $form"
    for file in zine.bash _zine; do
      grep -qw -- "$form" "$source/completions/$file" || fail "completions/$file lacks $form"
    done
    check_options zine "$zine" "$command" "$form"
  done < <(COLUMNS=200 "$zine" "$command" --help | commands_of)
done < <(COLUMNS=200 "$zine" --help | commands_of)

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "manual pages: all checks passed"
