#!/usr/bin/env bash
# `zine build` as a user runs it: the demo, refusals, --force, bad sources, usage errors, and the
# bytes of the files it writes.
# Usage: cli_test.sh ZINE VERSION (the project's, which --version prints)

PROGRAM=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
demo="$here/../../examples/demo/demo.txt"
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"
zine=$program


# size FILE: bytes in it.
size() { stat -c %s "$1"; }
# u8 FILE OFFSET / i16 FILE OFFSET: a byte, a little-endian signed 16-bit number.
u8() { od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' '; }
i16() { od -An -td2 --endian=little -j "$2" -N 2 "$1" | tr -d ' '; }
# bytes FILE OFFSET COUNT: the bytes as hex, no blanks.
bytes() { od -An -tx1 -v -j "$2" -N "$3" "$1" | tr -d ' \n'; }

no_issue_in() {
  local found
  found=$(find "$1" -mindepth 1 2>/dev/null | head -5)
  [ -z "$found" ] || fail "$1 should be empty, holds: $found"
}

# --- Usage errors: status 2, the usage on stderr, nothing written.
run 2
expect_stderr "Usage: zine [OPTIONS] SUBCOMMAND"
run 2 frobnicate
expect_stderr "zine: unknown command frobnicate"
run 2 build
expect_stderr "Usage: zine build [OPTIONS] SOURCE [OUTDIR]"
run 2 build "$demo"
expect_stderr "OUTDIR is required"
run 2 build "$demo" out extra
expect_stderr "zine build: too many arguments"
run 2 build --quiet "$demo" out
expect_stderr "unknown option --quiet"
[ ! -e out ] || fail "a usage error created out/"
run 0 --help
grep -qF "Usage: zine [OPTIONS] SUBCOMMAND" out.txt || fail "--help prints no usage on stdout"
run 0 build --help
grep -qF "Usage: zine build [OPTIONS] SOURCE [OUTDIR]" out.txt || fail "build --help prints no usage"
run 0 --version
[ "$(cat out.txt)" = "zine $version" ] || fail "--version prints '$(cat out.txt)'"

# --- The demo: builds into a folder that does not exist yet, in a nested path.
run 0 build "$demo" nested/demo
d=nested/demo
for f in PANTALLA.DAT titulos.DAT VARIAS.DAT; do [ -f "$d/$f" ] || fail "demo: no $f"; done
pages=$(i16 "$d/VARIAS.DAT" 75)
entries=$(( $(size "$d/titulos.DAT") / 227 ))
[ "$(size "$d/VARIAS.DAT")" -eq 79 ] || fail "VARIAS.DAT is $(size "$d/VARIAS.DAT") bytes"
[ "$(size "$d/PANTALLA.DAT")" -eq $((pages * 1579)) ] ||
  fail "PANTALLA.DAT is $(size "$d/PANTALLA.DAT") bytes for $pages pages"
[ $(( $(size "$d/titulos.DAT") % 227 )) -eq 0 ] || fail "titulos.DAT is not whole entries"
[ "$entries" -eq "$(grep -c '^@entry' "$demo")" ] || fail "demo has $entries entries"
[ "$pages" -ge 14 ] || fail "demo has only $pages pages"
[ "$entries" -ge 5 ] || fail "demo has only $entries sections"
[ "$(i16 "$d/VARIAS.DAT" 77)" -eq 0 ] || fail "demo stores a bookmark"
namelen=$(u8 "$d/VARIAS.DAT" 0)
[ "$namelen" -ge 1 ] && [ "$namelen" -le 37 ] || fail "demo name of $namelen characters"
previous=0
for ((k = 0; k < entries; k++)); do
  base=$((k * 227))
  start=$(i16 "$d/titulos.DAT" $((base + 225)))
  [ "$start" -ge 1 ] && [ "$start" -le "$pages" ] && [ "$start" -ge "$previous" ] ||
    fail "entry $((k + 1)) starts on page $start"
  previous=$start
  [ "$(u8 "$d/titulos.DAT" $((base + 75)))" -gt 0 ] || fail "entry $((k + 1)) has no author"
  [ "$(u8 "$d/titulos.DAT" $((base + 150)))" -gt 0 ] || fail "entry $((k + 1)) has no description"
done
[ "$(i16 "$d/titulos.DAT" 225)" -eq 1 ] || fail "the first section does not start on page 1"
# Some box drawing (double and single frames) and Spanish letters reach the pages as CP437.
present=$(od -An -tx1 -v "$d/PANTALLA.DAT" | tr -s ' ' '\n' | sort -u)
for b in c9 cd bb ba c8 bc da c4 bf b3 c0 d9 a4 a0 82 a8 ad ae af; do
  grep -qx "$b" <<<"$present" || fail "demo pages lack byte $b"
done
[ -z "$(find "$d" -name '.zine-build-*')" ] || fail "scratch folder left behind"
cp -r "$d" demo-copy

# --- A small issue whose bytes are known.
cat >small.txt <<'EOF'
# a comment
@issue Año
@entry Uno
@author Ana
@description ╔═╗
¡Hola, niño!
@page
@entry Dos
dos
@mark 2
EOF
run 0 build small.txt small
[ "$(size small/PANTALLA.DAT)" -eq $((2 * 1579)) ] || fail "small: PANTALLA.DAT size"
[ "$(size small/titulos.DAT)" -eq $((2 * 227)) ] || fail "small: titulos.DAT size"
[ "$(bytes small/VARIAS.DAT 0 4)" = "0341a46f" ] || fail "small: name $(bytes small/VARIAS.DAT 0 4)"
[ "$(i16 small/VARIAS.DAT 75)" -eq 2 ] || fail "small: page count"
[ "$(i16 small/VARIAS.DAT 77)" -eq 2 ] || fail "small: mark"
# Line 1 of page 1: length 12, "¡Hola, niño!", then blanks to column 74.
[ "$(bytes small/PANTALLA.DAT 0 13)" = "0cad486f6c612c206e69a46f21" ] ||
  fail "small: page 1 line 1 is $(bytes small/PANTALLA.DAT 0 13)"
[ "$(bytes small/PANTALLA.DAT 13 62)" = "$(printf '20%.0s' {1..62})" ] ||
  fail "small: page 1 line 1 is not padded with blanks"
[ "$(bytes small/PANTALLA.DAT 1579 4)" = "03646f73" ] || fail "small: page 2 line 1"
[ "$(bytes small/titulos.DAT 0 4)" = "03556e6f" ] || fail "small: title 1"
[ "$(bytes small/titulos.DAT 75 4)" = "03416e61" ] || fail "small: author 1"
[ "$(bytes small/titulos.DAT 150 4)" = "03c9cdbb" ] || fail "small: description 1"
[ "$(i16 small/titulos.DAT 225)" -eq 1 ] || fail "small: entry 1 start"
[ "$(i16 small/titulos.DAT $((227 + 225)))" -eq 2 ] || fail "small: entry 2 start"

# --- Never over an existing issue without --force; --force replaces it.
run 1 build small.txt "$d"
expect_stderr "already holds an issue"
expect_stderr "--force"
diff -r demo-copy "$d" >/dev/null || fail "a refused build changed the demo"
run 0 build --force small.txt "$d"
cmp -s small/PANTALLA.DAT "$d/PANTALLA.DAT" && cmp -s small/titulos.DAT "$d/titulos.DAT" &&
  cmp -s small/VARIAS.DAT "$d/VARIAS.DAT" || fail "--force did not replace the issue"
run 0 build "$demo" "$d" --force
diff -r demo-copy "$d" >/dev/null || fail "--force after the options did not rebuild the demo"
# One file of an issue is enough, and so is a name that differs in case.
for f in VARIAS.DAT pantalla.dat TITULOS.DAT; do
  mkdir -p "one-$f" && echo old >"one-$f/$f"
  run 1 build small.txt "one-$f"
  expect_stderr "already holds an issue ($f)"
  [ "$(ls "one-$f")" = "$f" ] && [ "$(cat "one-$f/$f")" = old ] || fail "refusal changed one-$f"
done
# An empty folder, or one with other files, is fine.
mkdir -p other && echo keep >other/README
run 0 build small.txt other
[ "$(cat other/README)" = keep ] || fail "build touched another file"

# --- A bad source: status 1, SOURCE:LINE:COLUMN: error: message for each fault, as compilers
# give them (every bad character of a line, the column in characters), the warnings among them
# in line order, nothing written.
printf '@issue Malo\n@entry Uno\nañó 5 € y 6 €\n@entrada Dos\n%s\n' "$(printf 'x%.0s' {1..75})" >bad.txt
run 1 build bad.txt bad-out
[ "$(head -1 err.txt)" = 'bad.txt:2:1: warning: no author: the contents shows a bare "por "' ] ||
  fail "bad source: the warning of line 2 does not come first"
expect_stderr "bad.txt:3:7: error: U+20AC (€) has no code page 437 form"
expect_stderr "bad.txt:3:13: error: U+20AC (€) has no code page 437 form"
expect_stderr "bad.txt:4:1: error: unknown directive @entrada"
expect_stderr "bad.txt:5:75: error: line has 75 characters"
[ "$(wc -l <err.txt)" -eq 5 ] || fail "bad source: $(wc -l <err.txt) lines on stderr"
[ ! -e bad-out ] || fail "a bad source created its OUTDIR"
mkdir empty
run 1 build bad.txt empty
no_issue_in empty
run 1 build bad.txt "$d" --force
diff -r demo-copy "$d" >/dev/null || fail "a bad source with --force changed the issue"

# A source of faults only (a binary file has some on every line): the first 50 of each kind are
# told, then how many more there are; a build with warnings still builds.
{ printf "@issue Muchos\n@entry Uno\n@author A\nx\n"; for _ in $(seq 1 60); do echo "@nada"; done; } >many.txt
run 1 build many.txt many-out
[ "$(wc -l <err.txt)" -eq 51 ] || fail "60 errors: $(wc -l <err.txt) lines on stderr"
[ "$(grep -c ': error: unknown directive @nada' err.txt)" -eq 50 ] || fail "60 errors: not 50 told"
[ "$(tail -1 err.txt)" = "many.txt: 10 more errors not shown" ] || fail "60 errors: $(tail -1 err.txt)"
[ ! -e many-out ] || fail "a source of errors created its OUTDIR"
{ echo "@issue Avisos"; for _ in $(seq 1 51); do printf '@entry Sin autor\nx\n@page\n'; done; } >warnings.txt
run 0 build warnings.txt warnings-out
[ "$(grep -c ': warning: no author' err.txt)" -eq 50 ] || fail "51 warnings: not 50 told"
[ "$(tail -1 err.txt)" = "warnings.txt: 1 more warning not shown" ] ||
  fail "51 warnings: $(tail -1 err.txt)"

# --- Other failures: status 1 and a message, nothing written.
run 1 build missing.txt out
expect_stderr "cannot read missing.txt"
[ ! -e out ] || fail "a missing source created out/"
echo x >plainfile
run 1 build small.txt plainfile
expect_stderr "is not a folder"
# A folder where a data file should go: --force must not leave half an issue.
mkdir -p blocked/VARIAS.DAT
run 1 build small.txt blocked --force
[ ! -e blocked/PANTALLA.DAT ] && [ ! -e blocked/titulos.DAT ] || fail "half an issue in blocked/"
[ -z "$(find blocked -name '.zine-build-*')" ] || fail "scratch folder left in blocked/"
if [ "$(id -u)" -ne 0 ]; then
  mkdir locked && chmod a-w locked
  run 1 build small.txt locked
  expect_stderr "nothing written"
  chmod u+w locked
  no_issue_in locked
fi

# --- "-" is standard input, named as compilers name it; counts agree with their numbers.
printf '@issue Uno\n@entry Sola\n@author A\nlinea\n' | "$zine" build - from-stdin >out.txt 2>err.txt ||
  fail "build - exited $?: $(cat err.txt)"
[ "$(cat out.txt)" = "from-stdin: 1 page, 1 entry" ] || fail "build - said '$(cat out.txt)'"
[ -f from-stdin/PANTALLA.DAT ] || fail "build - wrote no issue"
printf '@issue Uno\n@entry Sola\nmal €\n' | "$zine" build - bad-stdin >out.txt 2>err.txt
expect_stderr "<stdin>:3:5: error: U+20AC"
# An entry below text on its page: the reader opens it at the text before.
printf '@issue N\n@entry A\n@author a\nuno\n@entry B\n@author b\ndos\n' >mid.txt
run 0 build mid.txt mid
expect_stderr "mid.txt:5:1: warning: @entry starts in the middle of page 1"

finish "zine build"
