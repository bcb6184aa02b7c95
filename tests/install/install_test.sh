#!/usr/bin/env bash
# The programs as a user gets them: `cmake --install --strip` into a fresh prefix puts the
# programs (stripped), their manual pages (compressed, and read by man without a warning), the
# browser reader, the README, the licence and the changelog where they belong; the installed
# programs run, and the installed zine finds the installed browser reader. The Debian package
# holds the same files, passes lintian without an error and, unpacked, runs.
# Usage: install_test.sh BUILD VERSION PICTURES HARDENED (ON where zine's pictures are built,
# and where the build has Debian's hardening flags)
set -uo pipefail

if [[ $# -ne 4 ]]; then
  echo "usage: $0 BUILD VERSION PICTURES HARDENED" >&2
  exit 2
fi
build=$(realpath "$1")
version=$2
pictures=$3
hardened=$4
here=$(cd "$(dirname "$0")" && pwd)
# The browser reader that `make web` built, which is installed when it is there.
site=$(sed -n 's/^LECTOR_WEB_SITE:PATH=//p' "$build/CMakeCache.txt")
[[ -f $site/lector.js ]] || site=
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"

installed=(bin/lector bin/zine share/man/man1/lector.1.gz share/man/man1/zine.1.gz
           share/doc/lector/README.md share/doc/lector/LICENSE share/doc/lector/copyright
           share/doc/lector/changelog.gz share/doc/lector/docs/reading.md
           share/doc/lector/docs/writing.md)
installed+=(share/bash-completion/completions/lector share/bash-completion/completions/zine
            share/zsh/vendor-completions/_lector share/zsh/vendor-completions/_zine
            share/lector/examples/demo.txt share/lector/examples/starter.txt)
[[ -n $site ]] && installed+=(share/lector/web/lector.js share/lector/web/index.html)

# stripped PROGRAM: no symbol table and no debugging sections are left in it.
stripped() {
  ! readelf -S --wide "$1" | grep -qE ' \.(symtab|debug_[a-z]+) '
}

# finds_reader ROOT: ROOT/bin/zine, asked for no --reader, takes ROOT/share/lector/web. A
# stand-in for it, unlike any real build, shows that the reader came from there.
finds_reader() {
  local root=$1 zine=$1/bin/zine
  local web=$root/share/lector/web scratch
  scratch=$(mktemp -d -p "$work")
  rm -rf "$web" && mkdir -p "$web"
  for f in lector.css lector.js page.js; do echo "installed $f" >"$web/$f"; done
  printf '<body data-issue="">\n' >"$web/index.html"
  "$zine" build "$here/../e2e/fixtures/quick.txt" "$scratch/issue" >"$scratch/log" 2>&1 &&
    "$zine" export web "$scratch/issue" "$scratch/site" >>"$scratch/log" 2>&1 ||
    { fail "$zine export web without --reader: $(cat "$scratch/log")"; return; }
  cmp -s "$web/lector.js" "$scratch/site/lector.js" ||
    fail "$zine export web took the reader from elsewhere than $web"
  # Installed without it: said in a user's words, and never a path of the build machine.
  rm -rf "$web"
  "$zine" export web "$scratch/issue" "$scratch/none" >"$scratch/log" 2>&1 &&
    fail "$zine export web without a reader succeeded"
  grep -qxF "zine: this zine was installed without the browser reader, which export web needs ($web is missing); --reader names a folder that holds one" "$scratch/log" &&
    ! grep -qF -e "$build" -e "make web" "$scratch/log" ||
    fail "$zine export web, installed without the reader, says: $(cat "$scratch/log")"
}

# ===== cmake --install =====
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"
for file in "${installed[@]}"; do
  [[ -f $prefix/$file ]] || fail "not installed: $file"
done
for program in lector zine; do
  [[ -x $prefix/bin/$program ]] || fail "$program is not executable"
  stripped "$prefix/bin/$program" || fail "$program is installed unstripped"
done
[[ $("$prefix/bin/zine" --version) == "zine $version" ]] || fail "installed zine --version"
[[ $("$prefix/bin/lector" --version 2>&1) == "lector $version" ]] ||
  fail "installed lector --version: $("$prefix/bin/lector" --version 2>&1)"
if [[ -n $site ]]; then
  cmp -s "$site/lector.js" "$prefix/share/lector/web/lector.js" ||
    fail "the installed browser reader is not the one built"
fi
finds_reader "$prefix"

for page in lector zine; do
  file="$prefix/share/man/man1/$page.1.gz"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >"$work/$page.txt")
  [[ -z $warnings ]] || fail "man warns about $page.1: $warnings"
  grep -q "^NAME" "$work/$page.txt" && grep -q "EXIT STATUS" "$work/$page.txt" ||
    fail "$page.1 renders without its sections"
  grep -q "$page $version" "$work/$page.txt" || fail "$page.1 does not give version $version"
done

# ===== the Debian package =====
# A package without the browser reader only on purpose: cpack refuses to leave it out unasked.
(cd "$work" && cpack -G DEB -B "$work/no-web" --config "$build/CPackConfig.cmake" \
  -D CPACK_LECTOR_WEB_SITE="$work/nowhere") >"$work/cpack-no-web.log" 2>&1 &&
  fail "cpack made a package without the browser reader"
grep -qF -- "-DLECTOR_WEB=OFF makes a package without it on purpose" "$work/cpack-no-web.log" ||
  fail "cpack without the browser reader says: $(tail -n 5 "$work/cpack-no-web.log")"
ls "$work"/no-web/*.deb >/dev/null 2>&1 && fail "cpack left a package without the browser reader"
# Where this build has none, the package is made without it on purpose.
with_web=ON
[[ -n $site ]] || with_web=OFF
(cd "$work" && cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" \
  -D CPACK_LECTOR_WEB=$with_web) >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(tail -n 20 "$work/cpack.log")"
deb=$(ls "$work"/package/lector_*.deb 2>/dev/null | head -n 1)
if [[ -z $deb ]]; then
  fail "no package built"
else
  dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
  for file in "${installed[@]}"; do
    grep -qx "./usr/$file" "$work/contents" || fail "the package lacks /usr/$file"
  done
  [[ $(dpkg-deb -f "$deb" Package Version | tr '\n' ' ') == "Package: lector Version: $version " ]] ||
    fail "package fields: $(dpkg-deb -f "$deb" Package Version)"
  dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package names no libc6 dependency"
  [[ $(dpkg-deb -f "$deb" Suggests) == bash-completion ]] ||
    fail "the package does not suggest bash-completion: $(dpkg-deb -f "$deb" Suggests)"
  # The font whose glyphs the pictures and the browser reader carry: its licence beside ours.
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/lector/copyright >"$work/copyright"
  grep -q "^License: Expat" "$work/copyright" || fail "the copyright file lacks our licence"
  if [[ $pictures == ON ]]; then
    dpkg-deb -f "$deb" Depends | grep -q fonts-pc || fail "the package names no fonts-pc dependency"
    grep -q "^License: CC-BY-SA-4.0" "$work/copyright" || fail "the copyright file lacks the font's"
  fi

  if command -v lintian >/dev/null; then
    lintian -I --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
    grep -q "^E: " "$work/lintian.log" && fail "lintian finds errors: $(cat "$work/lintian.log")"
    # Both programs built with Debian's hardening: no note on it at any level. A sanitizer build
    # goes without it, and is not held to it.
    if [[ $hardened == ON ]]; then
      grep "hardening-" "$work/lintian.log" && fail "lintian notes missing hardening"
    fi
  else
    echo "install: lintian is not installed, the package's lint is not checked"
  fi

  # Installed with dpkg into a root of its own, as on a fresh machine.
  root="$work/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -i: $(cat "$work/dpkg.log")"
  [[ $(dpkg --root="$root" -s lector 2>/dev/null | grep '^Status:') == "Status: install ok installed" ]] ||
    fail "dpkg does not count the package installed"
  [[ $("$root/usr/bin/lector" --version 2>&1) == "lector $version" ]] ||
    fail "packaged lector --version: $("$root/usr/bin/lector" --version 2>&1)"
  [[ $("$root/usr/bin/zine" --version) == "zine $version" ]] || fail "packaged zine --version"
  for program in lector zine; do
    stripped "$root/usr/bin/$program" || fail "$program is packaged unstripped"
  done
  finds_reader "$root/usr"
fi

finish "install"
