#!/usr/bin/env bash
# The keeper's commands as a user runs them: zine check on a shelf, unpack back to a source that
# builds the same bytes, export text; their exit statuses and usage errors. Also build's warnings,
# --strict, and --force over a file whose name differs in case; and that no command that writes a
# file writes one of the issue's own.
# Usage: keeper_cli_test.sh ZINE

PROGRAM=$1
here=$(cd "$(dirname "$0")" && pwd)
demo="$here/../../examples/demo/demo.txt"
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"
zine=$program
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(head -c 2000 "$1")"; }
same_issue() {
  for f in PANTALLA.DAT titulos.DAT VARIAS.DAT; do
    cmp -s "$1/$f" "$2/$f" || fail "$1/$f and $2/$f differ"
  done
}
# poke FILE OFFSET HEXBYTES: overwrites bytes in place.
poke() { printf "$(echo "$3" | sed 's/../\\x&/g')" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

"$zine" build "$demo" demo >/dev/null || fail "the demo does not build"

# --- zine --help lists every command.
run 0 --help
for command in build check unpack export; do has out.txt "  $command "; done

# --- check: a sound issue, a shelf with a damaged one, JSON.
run 0 check demo/
[ "$(cat out.txt)" = "demo: 16 pages, 8 entries: 0 errors, 0 warnings" ] ||
  fail "check of the demo says: $(cat out.txt)"
cp -r demo short && truncate -s $((15 * 1579)) short/PANTALLA.DAT
cp -r demo late && poke late/titulos.DAT $((6 * 227 + 225)) 2800 # entry 7 starts on page 40
run 1 check demo late short nowhere
has out.txt "late/titulos.DAT: entry 7: warning: start page 40 is past the last page (16); the entry points nowhere"
has out.txt "late: 16 pages, 8 entries: 0 errors, 2 warnings"
has out.txt "short/PANTALLA.DAT: error: 15 pages in the file, VARIAS.DAT says 16; page 16 ends the reader with runtime error 100"
has out.txt "short: 16 pages, 8 entries: 1 error, 0 warnings"
has out.txt "nowhere: error: no such folder"
run 0 check late
run 1 check --json short late
has out.txt '{"folders":[{"folder":"short","pages":16,"entries":8,"errors":1,"warnings":0,"findings":[{"folder":"short","file":"PANTALLA.DAT","location":"","severity":"error","code":"pages-missing","message":"15 pages in the file'
has out.txt '{"folder":"late","file":"titulos.DAT","location":"entry 7","severity":"warning","code":"start-page-past-end"'
json_schema check out.txt
# Names from old disks: --json stays UTF-8 and keeps the bytes in folder_hex; the plain lines
# show control characters and bytes that are not UTF-8 as \xHH, so a name cannot drive the
# terminal.
odd=$(printf 'viejo\xff\xfe\x1b[2J\x07\xc2\x9b')
shown='viejo\xff\xfe\x1b[2J\x07\xc2\x9b'
cp -r short "$odd" && cp -r short niño
run 1 check --json "$odd" niño
if command -v python3 >/dev/null; then
  python3 - "$odd" <<'PY' || fail "--json of odd names: $(cat out.txt)"
import json, os, sys
odd = os.fsencode(sys.argv[1])
with open("out.txt", "rb") as f:
    folders = json.loads(f.read().decode("utf-8"))["folders"]
assert bytes.fromhex(folders[0]["folder_hex"]) == odd, folders[0]
assert folders[0]["folder"] == odd.decode("utf-8", "replace"), folders[0]
assert folders[0]["findings"] and all(
    (f["folder"], f["folder_hex"]) == (folders[0]["folder"], folders[0]["folder_hex"])
    for f in folders[0]["findings"]), folders[0]
assert folders[1]["folder"] == "niño" and "folder_hex" not in folders[1], folders[1]
assert all("folder_hex" not in f for f in folders[1]["findings"]), folders[1]
PY
fi
json_schema check out.txt
run 1 check "$odd" niño
has out.txt "$shown/PANTALLA.DAT: error: 15 pages in the file"
has out.txt "$shown: 16 pages, 8 entries: 1 error, 0 warnings"
has out.txt "niño: 16 pages"
mv out.txt check-odd.txt
run 1 unpack "$odd" -o odd.txt
has err.txt "$shown/PANTALLA.DAT: error: 15 pages in the file"
has err.txt "zine unpack: not carried over: $shown/VARIAS.DAT: the page count 16"
for file in check-odd.txt err.txt; do
  LC_ALL=C grep -q $'[\x01-\x09\x1b\x7f\xff\x9b]' "$file" && fail "$file has raw control bytes: $(cat -v "$file")"
done
run 2 check
has err.txt "zine check: DIR is required"
run 2 check --quiet demo
has err.txt "zine check: unknown option --quiet"

# --- unpack: the source builds the same bytes; an issue with errors says what it drops.
run 0 unpack demo
"$zine" build out.txt from-stdout >/dev/null && same_issue demo from-stdout
run 0 unpack demo -o demo-again.txt
[ ! -s out.txt ] || fail "unpack -o also wrote to stdout"
"$zine" build demo-again.txt again >/dev/null && same_issue demo again
grep -q -- '-bytes \|^@start ' demo-again.txt && fail "the demo unpacks with escapes"
poke late/PANTALLA.DAT 1 0d # a carriage return on page 1: a warning, carried over
"$zine" unpack late -o late.txt 2>err.txt || fail "unpack of a warned issue failed: $(cat err.txt)"
"$zine" build late.txt late-again >/dev/null 2>&1 && same_issue late late-again
run 1 unpack short -o short.txt
has err.txt "short/PANTALLA.DAT: error: 15 pages in the file"
has err.txt "zine unpack: not carried over: short/VARIAS.DAT: the page count 16; the source has 15 pages"
"$zine" build short.txt short-again >/dev/null 2>&1 || fail "what unpack read of short/ does not build"
run 2 unpack demo extra
has err.txt "zine unpack: too many arguments"

# --- export text: every word of the demo, and the page headers.
run 0 export text demo -o demo-export.txt
has demo-export.txt "PAGINA: 3 │ Trucos: la memoria de vídeo"
grep -v '^[@#]' "$demo" | expand | tr -s ' \t' '\n\n' | grep -v '^$' | sort -u >words.txt
grep -oF -f words.txt demo-export.txt | sort -u >found.txt
missing=$(comm -23 words.txt found.txt | head -5)
[ -z "$missing" ] || fail "export lacks words: $missing"
run 1 export text short
has out.txt "PAGINA: 15 │ Cartas de los lectores"
has err.txt "short/PANTALLA.DAT: error:"
run 2 export
has err.txt "zine export: A subcommand is required"
run 2 export pdf demo
has err.txt "zine export: unknown command pdf"

# --- check, unpack and export text read what the issue holds, and only report what lies past
# it: files of gigabytes (holes, costing no disk) under a 256 MB limit on memory. A build under
# AddressSanitizer, which reserves terabytes of addresses, cannot run so limited.
# limited STATUS ARGS...: as run, under the limit.
limited() {
  local want=$1
  shift
  (ulimit -v 262144 && exec "$zine" "$@") >out.txt 2>err.txt </dev/null
  local got=$?
  [ "$got" -eq "$want" ] || fail "zine $* under the limit exited $got, want $want: $(cat err.txt)"
}
if (ulimit -v 262144 && exec "$zine" --version) >/dev/null 2>&1; then
  cp -r demo huge && truncate -s 3G huge/PANTALLA.DAT huge/titulos.DAT
  records=$((3 * 1024 * 1024 * 1024 / 1579))
  limited 1 check huge
  has out.txt "huge/PANTALLA.DAT: error: $records pages in the file, VARIAS.DAT says 16"
  limited 1 unpack huge -o huge.txt
  has err.txt "zine unpack: not carried over: huge/PANTALLA.DAT: pages 17-$records of a file longer than any issue: not read"
  "$zine" build huge.txt huge-again >/dev/null 2>&1 || fail "what unpack read of huge/ does not build"
  cmp -s huge-again/PANTALLA.DAT demo/PANTALLA.DAT || fail "huge/'s 16 pages did not come back"
  limited 1 export text huge -o huge-export.txt
  has huge-export.txt "PAGINA: 16"
  grep -q "PAGINA: 17" huge-export.txt && fail "export text went past the page count"
  rm -rf huge huge-again huge.txt huge-export.txt

  # build holds the pages once and the source never whole: the longest issue (52 MB of pages
  # from 46 MB of source) builds in 160 MB of addresses, where holding both twice took 200.
  awk 'BEGIN { print "@issue Larga"; print "@entry Todo"; print "@author A"; print "@description D"
               for (p = 1; p <= 32767; p++) for (k = 1; k <= 21; k++)
                 printf "Pagina %d, linea %d: texto de revista, larga como las de verdad.\n", p, k }' >long.txt
  (ulimit -v 163840 && exec "$zine" build long.txt long) >out.txt 2>err.txt </dev/null ||
    fail "the longest issue does not build in 160 MB: $(cat err.txt)"
  [ "$(stat -c %s long/PANTALLA.DAT)" -eq $((32767 * 1579)) ] || fail "long/PANTALLA.DAT is short"
  "$zine" export text long -o long-export.txt || fail "the longest issue does not export"
  has long-export.txt "Pagina 32767, linea 21: texto de revista"
  rm -rf long long.txt long-export.txt
else
  echo "skipped: the limit on memory, which this build cannot run under"
fi

# --- build: warnings keep the build, --strict refuses it.
printf '@issue Aviso\n@entry Uno\ntexto\n' >warn.txt
run 0 build warn.txt warned
has err.txt 'warn.txt:2:1: warning: no author: the contents shows a bare "por "'
[ -f warned/PANTALLA.DAT ] || fail "a build with warnings wrote nothing"
run 1 build --strict warn.txt strict
has err.txt "warn.txt:2:1: warning: no author"
has err.txt "--strict"
[ ! -e strict ] || fail "--strict with warnings wrote strict/"
run 0 build --strict "$demo" strict-demo

# --- build --force over files whose names differ in case keeps those names, one copy each.
mkdir cased && cp demo/PANTALLA.DAT cased/Pantalla.dat && cp demo/titulos.DAT cased/TITULOS.DAT
cp demo/VARIAS.DAT cased/varias.dat && cp demo/VARIAS.DAT cased/VARIAS.DAT
run 0 build --force warn.txt cased
[ "$(ls cased | tr '\n' ' ')" = "Pantalla.dat TITULOS.DAT VARIAS.DAT " ] ||
  fail "--force left: $(ls cased | tr '\n' ' ')"
cmp -s cased/Pantalla.dat warned/PANTALLA.DAT && cmp -s cased/TITULOS.DAT warned/titulos.DAT &&
  cmp -s cased/VARIAS.DAT warned/VARIAS.DAT || fail "--force did not replace the cased files"
run 0 check cased

# --- No command writes over one of the issue's own files, whatever way the path reaches it; the
# check itself is tested case by case in output_check_test.cpp.
cp -r demo own && ln -s own/VARIAS.DAT varias-link.txt && ln own/titulos.DAT titulos-hard.txt
ln -s own via
issue_now() { (cd own && sha256sum PANTALLA.DAT titulos.DAT VARIAS.DAT); }
own_before=$(issue_now)
for output in own/PANTALLA.DAT own/varias.dat varias-link.txt titulos-hard.txt via/Titulos.dat; do
  for command in "unpack own" "export text own" "shot own --format txt"; do
    # shellcheck disable=SC2086 # the command's words
    run 1 $command -o "$output"
    expect_stderr "would be one of the issue's files"
  done
done
mkdir planted && ln -s ../own/VARIAS.DAT planted/index.html
run 1 export html --force own planted
expect_stderr "planted/index.html would be one of the issue's files (VARIAS.DAT)"
mkdir reader && printf '<body data-issue="">\n' >reader/index.html
for f in lector.css lector.js page.js; do echo "$f" >"reader/$f"; done
run 1 export web own own --reader reader
expect_stderr "own/PANTALLA.DAT would be one of the issue's files"
[ "$(issue_now)" = "$own_before" ] || fail "a command wrote over the issue's files"
[ ! -e own/varias.dat ] && [ ! -e own/index.html ] || fail "a refused command wrote beside the issue"
# build: the source must not be one of the files it replaces.
"$zine" unpack demo -o own-source.txt
mkdir -p rebuilt && cp own-source.txt rebuilt/Varias.dat && ln own-source.txt rebuilt/PANTALLA.DAT
run 1 build --force rebuilt/Varias.dat rebuilt
expect_stderr "the source rebuilt/Varias.dat would be replaced by the build (it is the issue's Varias.dat)"
run 1 build --force own-source.txt rebuilt
expect_stderr "(it is the issue's PANTALLA.DAT)"
cmp -s own-source.txt rebuilt/Varias.dat || fail "build replaced its own source"
# Beside the issue, under other names, is fine.
run 0 unpack own -o own/source.txt
run 0 shot own -o own/opening.txt

finish "zine check, unpack, export"
