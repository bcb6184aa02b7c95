#!/usr/bin/env bash
# The programs as a user gets them: `cmake --install` into a fresh prefix puts the programs,
# their manual pages (which man reads without a warning), the README and the licence where
# they belong, and the installed programs run; the Debian package holds the same files and,
# unpacked, runs.
# Usage: install_test.sh BUILD
set -uo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD" >&2
  exit 2
fi
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

installed=(bin/lector bin/zine share/man/man1/lector.1 share/man/man1/zine.1
           share/doc/lector/README.md share/doc/lector/LICENSE share/doc/lector/copyright)
installed+=(share/bash-completion/completions/lector share/bash-completion/completions/zine
            share/zsh/vendor-completions/_lector share/zsh/vendor-completions/_zine)

# ===== cmake --install =====
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"
for file in "${installed[@]}"; do
  [[ -f $prefix/$file ]] || fail "not installed: $file"
done
for program in lector zine; do
  [[ -x $prefix/bin/$program ]] || fail "$program is not executable"
done
[[ $("$prefix/bin/zine" --version) == "zine 0.2.0" ]] || fail "installed zine --version"
[[ $("$prefix/bin/lector" --version 2>&1) == "lector 0.2.0" ]] ||
  fail "installed lector --version: $("$prefix/bin/lector" --version 2>&1)"

for page in lector zine; do
  file="$prefix/share/man/man1/$page.1"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >"$work/$page.txt")
  [[ -z $warnings ]] || fail "man warns about $page.1: $warnings"
  grep -q "^NAME" "$work/$page.txt" && grep -q "EXIT STATUS" "$work/$page.txt" ||
    fail "$page.1 renders without its sections"
done

# ===== the Debian package =====
(cd "$work" && cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake") \
  >"$work/cpack.log" 2>&1 || fail "cpack: $(tail -n 20 "$work/cpack.log")"
deb=$(ls "$work"/package/lector_*.deb 2>/dev/null | head -n 1)
if [[ -z $deb ]]; then
  fail "no package built"
else
  dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
  for file in "${installed[@]}"; do
    grep -qx "./usr/$file" "$work/contents" || fail "the package lacks /usr/$file"
  done
  [[ $(dpkg-deb -f "$deb" Package Version | tr '\n' ' ') == "Package: lector Version: 0.2.0 " ]] ||
    fail "package fields: $(dpkg-deb -f "$deb" Package Version)"
  dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package names no libc6 dependency"
  dpkg-deb -f "$deb" Depends | grep -q fonts-pc || fail "the package names no fonts-pc dependency"

  # Installed with dpkg into a root of its own, as on a fresh machine.
  root="$work/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -i: $(cat "$work/dpkg.log")"
  [[ $(dpkg --root="$root" -s lector 2>/dev/null | grep '^Status:') == "Status: install ok installed" ]] ||
    fail "dpkg does not count the package installed"
  [[ $("$root/usr/bin/lector" --version 2>&1) == "lector 0.2.0" ]] ||
    fail "packaged lector --version: $("$root/usr/bin/lector" --version 2>&1)"
  [[ $("$root/usr/bin/zine" --version) == "zine 0.2.0" ]] || fail "packaged zine --version"
fi

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "install: all passed"
