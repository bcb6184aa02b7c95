#!/usr/bin/env bash
# The bash and zsh completion files offer what each line calls for: commands, forms, options
# and their values, folders and files.
# Usage: completion_test.sh SOURCE_DIR
set -uo pipefail
completions=$(realpath "$1")/completions
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir issue other && touch source.txt
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# bash: the words offered for the last word of LINE, sorted, on one line.
bash_offers() {
  bash --norc -c '
    source "$1/$2.bash"
    read -ra COMP_WORDS <<<"$3"
    [[ $3 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    "_$2"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completions" "${1%% *}" "$1"
}
while IFS='|' read -r line want; do
  got=$(bash_offers "$line")
  [ "$got" = "$want" ] || fail "bash: '$line' offers '$got', want '$want'"
done <<'CASES'
zine |build check export new preview search shelf shot unpack 
zine -|--help --version -V -h 
zine build --|--force --help --output --strict 
zine build |issue other source.txt 
zine check |issue other 
zine search | 
zine search -i word |issue other 
zine search --|--after-context --before-context --color --context --count --exact --files-with-matches --help --ignore-case --json --threads --word-regexp 
zine search --color |always auto never 
zine search -C 2 word |issue other 
zine shelf |issue other 
zine export |html text web 
zine export web --|--force --help --reader --url 
zine export text issue -|--help --output -h -o 
zine shot --format |ans ansi png txt 
zine preview --|--help --page 
zine preview |issue other source.txt 
zine shot --keys P|PgDn PgUp 
zine shot issue --he|--help --help-panel 
zine shot -o |issue other source.txt 
lector -|--help --page --version -V -h -p 
lector --page 3 |issue other 
lector |issue other 
CASES

# zsh: the line as the completion system completes it, with a tab, in an interactive shell
# under a pseudo-terminal; the echo of the line, its escapes and the characters rubbed out taken
# out, ends with the result. (The space typed after the tab takes the place of the space or the
# slash that completion puts after a word.)
cat >driver.zsh <<'DRIVER'
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "fpath=($1 \$fpath); autoload -U compinit; compinit -u -D; PROMPT='RE''ADY> '"
# The line is typed only at the prompt: typed while the set-up runs, it is cooked input, not
# zle's. (Split in two, the prompt's text is not in the echo of the set-up.)
zpty -r z setup '*READY> '
zpty -w -n z "$2"$'\t'
zpty -w z $'\x05 # END'
zpty -r z out '*END*'
zpty -d z
print -r -- "$out"
DRIVER
zsh_completes() {
  timeout 20 zsh -f driver.zsh "$completions" "$1" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' |
    tr -d '\r' | sed 's/.\x08//g'
}
if command -v zsh >/dev/null; then
  while IFS='|' read -r line want; do
    got=$(zsh_completes "$line")
    grep -qF -- "$want # END" <<<"$got" || fail "zsh: '$line' does not complete to '$want'"
  done <<'CASES'
zine ex|zine export
zine export w|zine export web
zine build --st|zine build --strict
zine shot --form|zine shot --format
zine shot --format a|zine shot --format ans
zine check iss|zine check issue
zine search word iss|zine search word issue
zine she|zine shelf
lector --ver|lector --version
CASES
else
  fail "zsh is needed to test its completion file"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "completions: all checks passed"
