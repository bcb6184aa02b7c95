#!/usr/bin/env bash
# packages/install against stand-ins for dpkg-query, apt-cache, apt-get, sudo and id: what it
# installs, when it fetches the package lists, and what it says where it cannot install.
# Usage: install_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"

# A tree of its own: the script and a list of made-up packages.
mkdir -p "$work/tree/packages" "$work/tree/tests/browser" "$work/bin"
cp "$source_dir/packages/install" "$work/tree/packages/"
cat >"$work/tree/packages/list" <<'LIST'
# group kind package what
zero   debian  lector-there    installed already
one    debian  lector-there    installed already
one    debian  lector-missing  not yet
two    debian  lector-other    not yet either
four   npm     playwright-core the browser suite's, from its lock file
LIST
cp "$source_dir/tests/browser/package.json" "$source_dir/tests/browser/package-lock.json" \
  "$work/tree/tests/browser/"

# The stand-ins log their calls; STATE names what is installed, what apt knows and who we are.
stub() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
stub dpkg-query 'for p in "${@:3}"; do grep -qx "$p" "$STATE/installed" && echo "$p ii "; done; true'
stub apt-cache 'echo "apt-cache $*" >>"$STATE/log"; for p in "${@:3}"; do grep -qx "$p" "$STATE/known" || exit 100; done'
stub apt-get 'echo "apt-get $*" >>"$STATE/log"
case " $* " in
  *" update "*) cp "$STATE/after-update" "$STATE/known" ;;
  *" install "*)
    wanted=$(printf "%s\n" "$@" | sed "1,/^install$/d" | grep -v "^-")
    for p in $wanted; do grep -qx "$p" "$STATE/known" || exit 100; done
    echo "$wanted" >>"$STATE/installed" ;;
esac'
stub id 'echo "$UID_SHOWN"'
stub sudo '[ "$1" = -n ] && [ "$SUDO_WORKS" = 1 ] || exit 1; shift; [ "$1" = true ] && exit 0; echo "sudo $*" >>"$STATE/log"; "$@"'

# run CASE UID SUDO_WORKS KNOWN AFTER_UPDATE ARGS...: the script with a fresh state.
run() {
  local name=$1
  export STATE=$work/state-$name UID_SHOWN=$2 SUDO_WORKS=$3
  mkdir -p "$STATE"
  echo lector-there >"$STATE/installed"
  tr ' ' '\n' <<<"$4" >"$STATE/known"
  tr ' ' '\n' <<<"$5" >"$STATE/after-update"
  : >"$STATE/log"
  shift 5
  PATH="$work/bin:$PATH" bash "$work/tree/packages/install" "$@" >"$STATE/out" 2>"$STATE/err"
  echo $? >"$STATE/status"
}
expect() {  # CASE STATUS: the exit status
  [ "$(cat "$work/state-$1/status")" = "$2" ] ||
    fail "$1: exit $(cat "$work/state-$1/status"), not $2: $(cat "$work/state-$1/err")"
}
logged() {  # CASE PATTERN: a call of a stand-in
  grep -qE -- "$2" "$work/state-$1/log" || fail "$1: no call like '$2' in: $(cat "$work/state-$1/log")"
}
not_logged() {
  ! grep -qE -- "$2" "$work/state-$1/log" || fail "$1: a call like '$2': $(cat "$work/state-$1/log")"
}
said() {  # CASE TEXT: a line on standard error
  grep -qF -- "$2" "$work/state-$1/err" || fail "$1: stderr lacks '$2': $(cat "$work/state-$1/err")"
}

# Nothing missing: no apt at all.
run there 0 0 "" "" zero
expect there 0
[ -s "$work/state-there/log" ] && fail "there: apt was called: $(cat "$work/state-there/log")"
# As root, the missing one only, and the lists left alone while they know it.
run root 0 0 "lector-missing" "lector-missing" one
expect root 0
logged root "apt-get .*install --no-install-recommends lector-missing$"
not_logged root "update"
said root "installing for one: lector-missing"
# Lists that do not know a missing package are fetched first.
run stale 0 0 "" "lector-missing lector-other" one two
expect stale 0
logged stale "apt-get .*update"
logged stale "install --no-install-recommends lector-missing lector-other$"
# Not root: sudo -n where it needs no password.
run sudo 1000 1 "lector-missing" "lector-missing" one
expect sudo 0
logged sudo "^sudo env DEBIAN_FRONTEND=noninteractive apt-get .*install"
# Not root and no sudo: one line with the command, before anything is tried.
run nosudo 1000 0 "lector-missing" "lector-missing" one
expect nosudo 1
[ -s "$work/state-nosudo/log" ] && fail "nosudo: apt was called: $(cat "$work/state-nosudo/log")"
said nosudo "sudo apt-get install lector-missing"
[ "$(wc -l <"$work/state-nosudo/err")" = 1 ] || fail "nosudo: more than one line: $(cat "$work/state-nosudo/err")"
# An optional group says what is left out and lets the caller go on.
run optional 1000 0 "lector-missing" "lector-missing" --optional one
expect optional 0
said optional "one left out: it needs lector-missing"
# A package no list has: the install fails, and so does the script.
run unknown 0 0 "" "" one
expect unknown 1
said unknown "sudo apt-get install lector-missing"
# Without dpkg: one line naming what to find, and apt is never tried.
mkdir -p "$work/nodpkg"
for tool in bash dirname sed grep cat; do ln -s "$(command -v "$tool")" "$work/nodpkg/$tool"; done
ln -s "$work/bin/apt-get" "$work/nodpkg/apt-get"
for optional in "" --optional; do
  export STATE=$work/state-nodpkg$optional
  mkdir -p "$STATE" && : >"$STATE/log"
  PATH="$work/nodpkg" "$work/nodpkg/bash" "$work/tree/packages/install" $optional one \
    >"$STATE/out" 2>"$STATE/err"
  echo $? >"$STATE/status"
done
expect nodpkg 1
expect nodpkg--optional 0
said nodpkg "not a Debian system: install the equivalents of Debian's lector-there lector-missing"
[ -s "$work/state-nodpkg/log" ] && fail "nodpkg: apt was called: $(cat "$work/state-nodpkg/log")"
# A group that does not exist is a usage error.
run nogroup 0 0 "" "" none
expect nogroup 2

# npm's registry out of reach (and nothing in its cache): one line with npm's own command, the
# caller going on where the group is optional, and never an apt-get line for an npm package.
if command -v npm >/dev/null; then
  for optional in --optional ""; do
    name=npm${optional:-required}
    npm_config_registry=http://127.0.0.1:9 npm_config_cache=$work/npm-cache$optional \
      run "$name" 0 0 "" "" $optional four
    expect "$name" "$([ -n "$optional" ] && echo 0 || echo 1)"
    said "$name" "npm could not fetch it from http://127.0.0.1:9"
    said "$name" "(ECONNREFUSED); once npm reaches its registry:  npm ci --prefix tests/browser"
    ! grep -q apt-get "$work/state-$name/err" || fail "$name: an apt-get line for an npm package"
    grep -qv '^packages: ' "$work/state-$name/err" && fail "$name: npm's own lines: $(cat "$work/state-$name/err")"
    [ -e "$work/tree/tests/browser/node_modules/playwright-core" ] && fail "$name: installed from nowhere"
  done
  said npm--optional "four left out: it needs playwright-core (npm could not"
else
  echo "an npm registry out of reach: skipped (no npm on this machine)"
fi

# The real list: every package it names is one Debian has, where apt's lists are at hand.
if command -v apt-cache >/dev/null && [ -n "$(ls /var/lib/apt/lists/ | grep _Packages)" ]; then
  groups=$(awk '!/^#/ && NF { print $1 }' "$source_dir/packages/list" | sort -u)
  # shellcheck disable=SC2086
  for package in $(bash "$source_dir/packages/install" --list $groups | grep -vx -e playwright-core -e axe-core); do
    apt-cache show --no-all-versions "$package" >/dev/null 2>&1 || fail "no Debian package $package"
  done
else
  echo "packages/list against Debian's lists: skipped (no apt lists on this machine)"
fi

finish "packages/install"
