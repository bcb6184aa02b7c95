#!/usr/bin/env bash
# zine search, zine shelf and zine check on a shelf of a few issues as a user runs them: the lines
# they print and their order, -i, --exact, -c, --json, and their exit statuses with a damaged
# issue, a folder that holds none and a pattern that is not UTF-8.
# Usage: shelf_test.sh ZINE

PROGRAM=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"
same() { [ "$(cat "$1")" = "$2" ] || fail "$1 is:"$'\n'"$(cat "$1")"$'\n'"want:"$'\n'"$2"; }

# issue FOLDER NUMBER [NAME]: a two-page issue built from its source.
issue() {
  cat >"src$2.txt" <<EOF
@issue ${3:-Revista $2}
@entry Portada
@author Redacción
@description Número $2, de otoño
La página $2 del número.
Dijo "hola" \\ adiós
@page
@entry Cartas
@author Lectores
Vuestras cartas: PAGINA de lectores
EOF
  "$program" build "src$2.txt" "$1" >/dev/null || fail "issue $2 does not build"
}

# Folders sorted otherwise than the names they hold; r9 loses its last page.
mkdir shelf
issue shelf/a10 10
issue shelf/b2 2 "Revista 2 · otoño"
issue shelf/c1 1
issue shelf/r9 9
truncate -s 1579 shelf/r9/PANTALLA.DAT

# --- shelf: natural order of the names, the damaged one flagged, exit 1.
run 1 shelf shelf/
same out.txt "shelf/c1: Revista 1: 2 pages, 2 entries: 0 errors, 0 warnings
shelf/b2: Revista 2 · otoño: 2 pages, 2 entries: 0 errors, 0 warnings
shelf/r9: Revista 9: 2 pages, 2 entries: 1 error, 0 warnings
shelf/a10: Revista 10: 2 pages, 2 entries: 0 errors, 0 warnings"
# Issues given one by one make one list in the same order; sound ones exit 0.
run 0 shelf shelf/a10 shelf/b2
same out.txt "shelf/b2: Revista 2 · otoño: 2 pages, 2 entries: 0 errors, 0 warnings
shelf/a10: Revista 10: 2 pages, 2 entries: 0 errors, 0 warnings"
# A folder that holds no issue is no shelf: named, the rest still listed, exit 2.
mkdir empty
run 2 shelf nowhere empty shelf/c1
expect_stderr "zine shelf: nowhere: no such folder"
expect_stderr "zine shelf: empty: no issue here"
same out.txt "shelf/c1: Revista 1: 2 pages, 2 entries: 0 errors, 0 warnings"
run 1 shelf --json shelf
json_schema shelf out.txt
python3 - <<'PY' || fail "shelf --json: $(cat out.txt)"
import json
issues = json.load(open("out.txt", encoding="utf-8"))["issues"]
assert [i["name"] for i in issues] == ["Revista 1", "Revista 2 · otoño", "Revista 9", "Revista 10"]
assert issues[2] == {"folder": "shelf/r9", "name": "Revista 9", "pages": 2, "entries": 2,
                     "errors": 1, "warnings": 0}, issues[2]
PY

# --- check of a shelf: each issue in the shelf's order, as zine shelf lists them, then the shelf.
run 1 check shelf/ shelf/c1
same out.txt "shelf/c1: 2 pages, 2 entries: 0 errors, 0 warnings
shelf/b2: 2 pages, 2 entries: 0 errors, 0 warnings
shelf/r9/PANTALLA.DAT: error: 1 page in the file, VARIAS.DAT says 2; page 2 ends the reader with runtime error 100
shelf/r9: 2 pages, 2 entries: 1 error, 0 warnings
shelf/a10: 2 pages, 2 entries: 0 errors, 0 warnings
shelf: 4 issues, 1 with errors: 1 error, 0 warnings
shelf/c1: 2 pages, 2 entries: 0 errors, 0 warnings"
mkdir sound && cp -r shelf/b2 shelf/c1 sound/
run 0 check sound
same out.txt "sound/c1: 2 pages, 2 entries: 0 errors, 0 warnings
sound/b2: 2 pages, 2 entries: 0 errors, 0 warnings
sound: 2 issues, 0 with errors: 0 errors, 0 warnings"
run 1 check --json shelf shelf/b2
json_schema check out.txt
python3 - <<'PY' || fail "check --json of a shelf: $(cat out.txt)"
import json
doc = json.load(open("out.txt", encoding="utf-8"))
assert [f["folder"] for f in doc["folders"]] == ["shelf/c1", "shelf/b2", "shelf/r9", "shelf/a10", "shelf/b2"]
assert [f["errors"] for f in doc["folders"]] == [0, 0, 1, 0, 0]
assert doc["folders"][2]["findings"][0]["folder"] == "shelf/r9", doc["folders"][2]
assert doc["shelves"] == [{"folder": "shelf", "issues": 4, "with_errors": 1, "errors": 1, "warnings": 0}]
PY
# A folder with neither an issue nor issues inside is checked as an issue whose files are missing.
run 1 check empty
grep -qxF "empty: 0 pages, 0 entries: 3 errors, 0 warnings" out.txt ||
  fail "check of a folder without issues: $(cat out.txt)"

# --- search: folded accents, case kept, DIRs in the order given.
run 0 search pagina shelf/a10 shelf/b2
same out.txt "shelf/a10: page 1, line 1: La página 10 del número.
shelf/b2: page 1, line 1: La página 2 del número."
run 0 search -i pagina shelf/b2
same out.txt "shelf/b2: page 1, line 1: La página 2 del número.
shelf/b2: page 2, line 1: Vuestras cartas: PAGINA de lectores"
# --exact keeps accents apart; the entries and the name match too, marked so.
run 1 search --exact pagina shelf/b2
run 0 search --exact otoño shelf/b2
same out.txt "shelf/b2: name: Revista 2 · otoño
shelf/b2: entry 1 description: Número 2, de otoño"
run 0 search -i REDACCION shelf/c1
same out.txt "shelf/c1: entry 1 author: Redacción"
# A shelf is searched issue by issue in its order; the damaged issue is named on stderr, what
# it still has is searched, and exit 2 wins over the matches.
run 2 search -c página shelf
same out.txt "shelf/c1: 1
shelf/b2: 1
shelf/r9: 1
shelf/a10: 1"
expect_stderr "zine search: shelf/r9/PANTALLA.DAT: error: 1 page in the file, VARIAS.DAT says 2"
run 0 search -c -i página shelf/c1 shelf/b2
same out.txt "shelf/c1: 2
shelf/b2: 2"
run 1 search ausente shelf/c1 shelf/b2
[ -s out.txt ] && fail "no match printed: $(cat out.txt)"
run 2 search pagina nowhere shelf/c1
expect_stderr "zine search: nowhere: no such folder"
same out.txt "shelf/c1: page 1, line 1: La página 1 del número."
run 2 search "$(printf 'p\xe1gina')" shelf/c1
expect_stderr "not UTF-8"
run 2 search pagina
expect_stderr "DIR is required"

# --- search as grep has it: -l, -w, context and colour. Each case: the exit status, the
# arguments and the whole output, its lines joined by |.
e=$'\e'
while IFS=$'\t' read -r status args want; do
  # shellcheck disable=SC2086 # the arguments split as a shell splits them
  run "$status" search $args
  same out.txt "$(tr '|' '\n' <<<"$want")"
done <<EOF
0	-l hola shelf/c1 shelf/b2	shelf/c1|shelf/b2
2	-l -i cartas shelf	shelf/c1|shelf/b2|shelf/r9|shelf/a10
1	-l ausente shelf/c1	
1	-w -i pagin shelf/c1	
0	-w de shelf/c1	shelf/c1: entry 1 description: Número 1, de otoño|shelf/c1: page 2, line 1: Vuestras cartas: PAGINA de lectores
0	-w -c -i página shelf/c1	shelf/c1: 2
0	-C 1 hola shelf/c1 shelf/b2	shelf/c1- page 1, line 1- La página 1 del número.|shelf/c1: page 1, line 2: Dijo "hola" \\ adiós|shelf/c1- page 1, line 3- |--|shelf/b2- page 1, line 1- La página 2 del número.|shelf/b2: page 1, line 2: Dijo "hola" \\ adiós|shelf/b2- page 1, line 3- 
0	-A 1 -B 0 -i pagina shelf/b2	shelf/b2: page 1, line 1: La página 2 del número.|shelf/b2- page 1, line 2- Dijo "hola" \\ adiós|--|shelf/b2: page 2, line 1: Vuestras cartas: PAGINA de lectores|shelf/b2- page 2, line 2- 
0	-B 3 -i portada shelf/c1	shelf/c1: entry 1 title: Portada
1	--color=always -i a.g shelf/c1	
0	--color=always -i número shelf/c1	${e}[35mshelf/c1${e}[m${e}[36m:${e}[m ${e}[32mentry 1 description${e}[m${e}[36m:${e}[m ${e}[01;31mNúmero${e}[m 1, de otoño|${e}[35mshelf/c1${e}[m${e}[36m:${e}[m ${e}[32mpage 1, line 1${e}[m${e}[36m:${e}[m La página 1 del ${e}[01;31mnúmero${e}[m.
0	--color=auto hola shelf/c1	shelf/c1: page 1, line 2: Dijo "hola" \\ adiós
EOF
# The threads change nothing of the output or its order: a shelf of 40 issues, each found on
# every page, searched one issue at a time and 8 at a time.
mkdir big
for n in $(seq 1 40); do issue "big/n$n" "$n"; done
for args in "-i pagina" "-C 2 -i cartas" "-l hola" "-c -i dijo"; do
  # shellcheck disable=SC2086
  "$program" search -j 1 $args big >one.txt
  # shellcheck disable=SC2086
  "$program" search -j 8 $args big >eight.txt
  cmp -s one.txt eight.txt || fail "search -j 8 $args differs from -j 1: $(diff one.txt eight.txt | head)"
  [ -s one.txt ] || fail "search $args found nothing in big"
done
head -1 one.txt | grep -qxF "big/n1: 1" || fail "search -c not in the shelf's order: $(head -3 one.txt)"

# A usage error is two lines, as grep's: what is wrong, and where help is.
while IFS=$'\t' read -r args said; do
  # shellcheck disable=SC2086
  run 2 search $args
  same err.txt "zine search: $said
Try 'zine search --help' for more information."
  [ -s out.txt ] && fail "search $args printed: $(cat out.txt)"
done <<'EOF'
-x hola shelf	unknown option -x
--color=sometimes hola shelf	--color: sometimes not in {auto,always,never}
-l -c hola shelf	--count excludes --files-with-matches
-C 2 --json hola shelf	--json excludes --context
-C 30 hola shelf	--context: Value 30 not in range 0 to 21
hola	DIR is required
EOF

# --- search --json: one document, texts escaped, the fields of every match.
run 0 search --json hola shelf/c1 shelf/b2
json_schema matches out.txt
python3 - <<'PY' || fail "search --json: $(cat out.txt)"
import json
matches = json.load(open("out.txt", encoding="utf-8"))["matches"]
assert matches == [
    {"dir": "shelf/c1", "issue": "Revista 1", "kind": "page", "entry": None, "page": 1,
     "line": 2, "text": 'Dijo "hola" \\ adiós'},
    {"dir": "shelf/b2", "issue": "Revista 2 · otoño", "kind": "page", "entry": None,
     "page": 1, "line": 2, "text": 'Dijo "hola" \\ adiós'},
], matches
PY
run 0 search --json -i cartas shelf/c1
python3 - <<'PY' || fail "search --json of an entry: $(cat out.txt)"
import json
matches = json.load(open("out.txt", encoding="utf-8"))["matches"]
assert [(m["kind"], m["entry"], m["page"]) for m in matches] == [("title", 2, None), ("page", None, 2)], matches
PY
run 0 search --json -c hola shelf/c1
json_schema counts out.txt
same out.txt '{"counts":[{"dir":"shelf/c1","issue":"Revista 1","count":1}]}'

# --- --json of a folder's name from an old disk, with a quote, a backslash, control bytes, DEL,
# C1 and bytes that are not UTF-8: escaped and repaired as a parser reads them back, its bytes
# kept in folder_hex or dir_hex, in every document that names it.
odd=$(printf 'odd"\\\x7f\xc2\x85\x01\xff\xe6\x97')
mkdir old && cp -r shelf/c1 "old/$odd"
back() { # FIELD LIST: the list's one item names the odd folder, as text and as bytes
  python3 - "old/$odd" "$@" <<'PY' || fail "$2 of $(cat out.txt)"
import json, os, sys
odd, field, key = os.fsencode(sys.argv[1]), sys.argv[2], sys.argv[3]
[item] = json.loads(open("out.txt", "rb").read().decode("utf-8"))[key]
assert item[field] == odd.decode("utf-8", "replace"), item
assert bytes.fromhex(item[field + "_hex"]) == odd, item
PY
}
run 0 shelf --json old
json_schema shelf out.txt
back folder issues
run 0 check --json old
json_schema check out.txt
back folder folders
run 0 search --json "Revista 1" old
json_schema matches out.txt
back dir matches
run 0 search --json -c hola old
json_schema counts out.txt
back dir counts

finish shelf_test
