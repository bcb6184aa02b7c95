#!/usr/bin/env bash
# `zine export web` as a user runs it: the site it writes, the issue found under any case, and
# the refusals that leave OUTDIR as it was. A stand-in reader folder keeps this apart from the
# web build, which the browser suite uses for real.
# Usage: export_web_test.sh ZINE
PROGRAM=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"
zine=$program

"$zine" build "$here/../e2e/fixtures/quick.txt" issue >build.log 2>&1 || { cat build.log; exit 1; }
mkdir reader
for f in lector.css lector.js page.js; do echo "$f" >"reader/$f"; done
printf '<body data-issue="">\n' >reader/index.html

# The site: the reader's files, its page opening the issue beside it, the issue's files.
run 0 export web issue site --reader reader
for f in lector.css lector.js page.js PANTALLA.DAT titulos.DAT VARIAS.DAT; do
  [ -f "site/$f" ] || fail "site lacks $f"
done
cmp -s reader/lector.js site/lector.js || fail "lector.js not copied as it is"
cmp -s issue/PANTALLA.DAT site/PANTALLA.DAT || fail "PANTALLA.DAT not copied as it is"
grep -qF 'data-issue="."' site/index.html || fail "index.html does not open the issue beside it"
# The issue also as a script, for a page opened from disk: each file whole, in base64.
for f in PANTALLA.DAT titulos.DAT VARIAS.DAT; do
  grep -qF "\"$f\":\"$(base64 -w0 "issue/$f")\"" site/issue.js || fail "issue.js lacks $f as it is"
done
json_schema lectorIssue site/issue.js
[ -z "$(find site -name '.zine-export-*')" ] || fail "a scratch folder is left in the site"
# It says what it wrote, as export html does.
[ "$(cat out.txt)" = "site: 8 files, the browser reader and the issue; index.html opens it" ] ||
  fail "export web said: $(cat out.txt)"

# Names in another case are found, and written under the usual ones; a second export replaces.
mkdir lower && for f in PANTALLA.DAT titulos.DAT VARIAS.DAT; do
  cp "issue/$f" "lower/$(echo "$f" | tr 'A-Z' 'a-z')"
done
run 0 export web lower site --reader reader
[ -f site/titulos.DAT ] && [ ! -f site/titulos.dat ] || fail "titulos.dat not written as titulos.DAT"

# Beside `zine export html`: its contents page kept as sumario.html, the reader's page linking to
# it; a second export keeps the link. Any other index.html is not replaced.
run 0 export html issue both
cp both/index.html contents-before.html
run 0 export web issue both --reader reader
cmp -s contents-before.html both/sumario.html || fail "the static contents page not kept"
grep -qF 'data-issue="." data-pages="sumario.html"' both/index.html ||
  fail "the reader's page does not link to the static pages: $(cat both/index.html)"
[ -f both/pagina-1.html ] || fail "the static pages are gone"
# In either order, a text page's Sumario leads to the text contents, never into the reader.
grep -qF '<a href="sumario.html">Sumario</a>' both/pagina-1.html ||
  fail "the text pages' Sumario does not lead to the text contents"
run 0 export web issue both --reader reader
grep -qF 'data-pages="sumario.html"' both/index.html || fail "a second export lost the link"
cmp -s contents-before.html both/sumario.html || fail "a second export changed sumario.html"
grep -qF 'data-pages' site/index.html && fail "a site without static pages links to them"
# The other order: the static pages after the reader leave its page and take sumario.html.
cp site/index.html reader-page-before.html
run 0 export html issue site
cmp -s reader-page-before.html site/index.html || fail "export html replaced the reader's page"
[ -f site/sumario.html ] && [ -f site/pagina-1.html ] || fail "the static pages beside the reader"
run 0 export web issue site --reader reader
grep -qF 'data-pages="sumario.html"' site/index.html || fail "the reader does not link to them"
mkdir own && echo '<p>mine</p>' >own/index.html
run 1 export web issue own --reader reader
expect_stderr "neither the browser reader's page nor zine export html's; not replaced"
grep -qF mine own/index.html || fail "someone's own index.html was replaced"

# Refusals: nothing in OUTDIR changes.
snapshot() { (cd site && find . -type f -exec sha256sum {} + | sort); }
before=$(snapshot)
cp lower/varias.dat lower/VARIAS.dat
run 1 export web lower site --reader reader
expect_stderr "lower/VARIAS.DAT: error: two files match VARIAS.DAT: VARIAS.dat, varias.dat"
cp lower/varias.dat lower/Varias.DAT
run 1 export web lower site --reader reader
expect_stderr "three files match VARIAS.DAT: VARIAS.dat, Varias.DAT, varias.dat"
rm lower/VARIAS.dat lower/Varias.DAT lower/pantalla.dat
run 1 export web lower site --reader reader
expect_stderr "lower/PANTALLA.DAT: error: no such file"
expect_stderr "zine: lower: not exported: zine check finds 1 error in it"
rm reader/lector.js
run 1 export web issue site --reader reader
expect_stderr "the browser reader in reader lacks lector.js (make web builds it; --reader names another folder)"
echo '<body>' >reader/index.html && echo x >reader/lector.js
run 1 export web issue site --reader reader
expect_stderr "not the browser reader's page"
[ "$(snapshot)" == "$before" ] || fail "a refused export changed the site"

# A shelf: each issue's site in a folder of its own named after the issue's folder, and an index
# page listing them in the order a person sorts their names, with a picture of each contents
# screen and a search over every page.
mkdir shelfreader
for f in lector.css lector.js page.js shelf.css shelf_search.css shelf_search.js; do
  echo "$f" >"shelfreader/$f"
done
printf '<body data-issue="">\n' >shelfreader/index.html
mkdir sources books
shelf_issue() { # NAME FOLDER FIRST_PAGE_LINE
  printf '@issue %s\n@entry Editorial de %s\n@author Ana Núñez\n@description Qué hay\n%s\n' \
    "$1" "$1" "$3" >"sources/$2.txt"
  printf '@page\n@entry Cartas\n@author Lectores\n@description Correo\nSegunda página.\n' \
    >>"sources/$2.txt"
  "$zine" build "sources/$2.txt" "books/$2" >build.log 2>&1 || { cat build.log; exit 1; }
}
shelf_issue "Revista 10" "Revista 10" "Diez números."
shelf_issue "Revista 2" "Revista 2" "La canción del pingüino."
shelf_issue "Número 3 (especial)" "número 3" "Tercera."
run 0 export web books shelf --reader shelfreader
[ "$(cat out.txt)" = "shelf: 3 issues, 39 files; index.html lists them" ] ||
  fail "a shelf's export said: $(cat out.txt)"
for f in index.html search/index.js search/0.js shelf.css shelf_search.css shelf_search.js \
  Revista-2.png Revista-10.png numero-3.png; do
  [ -f "shelf/$f" ] || fail "the shelf lacks $f"
done
cmp -s shelfreader/shelf_search.js shelf/shelf_search.js || fail "shelf_search.js not copied as it is"
# Each issue's folder as the export of that issue alone writes it, and the search's text of it.
run 0 export web "books/Revista 2" alone --reader shelfreader
[ "$(cd alone && ls -A | sort)" = "$(cd shelf/Revista-2 && ls -A | grep -v '^search-' | sort)" ] ||
  fail "an issue's folder differs from its own site: $(cd shelf/Revista-2 && ls -A)"
for f in index.html lector.js issue.js PANTALLA.DAT titulos.DAT VARIAS.DAT; do
  cmp -s "alone/$f" "shelf/Revista-2/$f" || fail "Revista-2/$f is not the issue's site's"
done
# The index: in Spanish, the issues in order (2 before 10), each with its page count and its
# contents linking into its reader at their pages.
grep -qF '<html lang="es">' shelf/index.html || fail "the index is not in Spanish"
grep -qF 'name="viewport"' shelf/index.html || fail "the index has no viewport"
order=$(grep -o '<h2><a href="[^"]*">[^<]*' shelf/index.html | sed 's/.*">//' | paste -sd '|')
[ "$order" = "Número 3 (especial)|Revista 2|Revista 10" ] || fail "the shelf's order: $order"
grep -qF '<a class="page" href="Revista-2/index.html#page=2">Página 2</a>.- <span class="title">Cartas</span>' \
  shelf/index.html || fail "a contents entry does not link to its page"
grep -qF '<span class="author">Ana Núñez</span>' shelf/index.html || fail "an author's accents lost"
grep -qF '<p class="count">2 páginas</p>' shelf/index.html || fail "no page count"
# The picture is zine shot's of the contents screen, byte for byte.
"$zine" shot "books/Revista 2" --contents -o contents.png
cmp -s contents.png shelf/Revista-2.png || fail "the picture is not zine shot --contents's"
# The search's text: every page's lines, as UTF-8, and its index names each issue.
grep -qF '"La canción del pingüino."' shelf/Revista-2/search-0.js ||
  fail "the search lacks a page's text"
grep -qF '"Revista-10"' shelf/search/index.js ||
  fail "the search does not name an issue: $(head -c 300 shelf/search/index.js)"
grep -qF '{"issue":["Revista 10",2,0],' shelf/Revista-10/search-0.js ||
  fail "the search's text does not name its issue: $(head -c 300 shelf/Revista-10/search-0.js)"
grep -qxF 'web search/' shelf/.zine-site || fail "the list does not name the search's folder"
grep -qxF 'web Revista-2/' shelf/.zine-site || fail "the list does not name an issue's folder"
[ -z "$(find shelf -name '.zine-export-*')" ] || fail "a scratch folder is left in the shelf"

# Several DIRs, in any order, make the same shelf; names alike get a number, however given.
mkdir -p twins/a-b "twins/a b"
cp books/Revista\ 2/* twins/a-b/ && cp books/Revista\ 10/* "twins/a b/"
run 0 export web "books/Revista 10/" "books/Revista 2" twins/a-b "twins/a b" several --reader shelfreader
order=$(grep -o '<h2><a href="[^"]*">' several/index.html | paste -sd ' ')
[ "$order" = '<h2><a href="a-b/index.html"> <h2><a href="Revista-2/index.html"> <h2><a href="Revista-10/index.html"> <h2><a href="a-b-2/index.html">' ] ||
  fail "several DIRs' order and names: $order"

# Beside export html in an issue's folder: the search links to its text pages too.
run 0 export html "books/Revista 2" shelf/Revista-2
run 0 export web books shelf --reader shelfreader
grep -qF '{"issue":["Revista 2",2,1],' shelf/Revista-2/search-0.js ||
  fail "the search does not know the text pages beside Revista-2"
grep -qF 'data-pages="sumario.html"' shelf/Revista-2/index.html || fail "the reader lost its link"

# Fewer issues: the one left out goes, folder and picture; text pages beside one stay theirs.
run 0 export web "books/Revista 10" books/número\ 3 shelf --reader shelfreader
[ ! -e shelf/Revista-2.png ] || fail "a stale picture is left"
[ -f shelf/Revista-2/pagina-1.html ] && [ ! -e shelf/Revista-2/lector.js ] ||
  fail "the stale folder's web files not removed, or its text pages with them"
grep -qF 'Revista-2' shelf/index.html shelf/search/index.js && fail "the index still lists Revista-2"
# One DIR that is an issue is exported alone, as before: not over a shelf's index.
run 1 export web "books/Revista 10" shelf --reader shelfreader
expect_stderr "shelf/index.html: neither the browser reader's page nor zine export html's"
run 0 export web books shelf --reader shelfreader
run 0 export web "books/Revista 10" "books/Revista 2" shelf --reader shelfreader
[ ! -e shelf/numero-3 ] && [ ! -e shelf/numero-3.png ] || fail "the stale issue folder is left"

# Refusals: files no export wrote (unless --force), an issue named twice, a DIR that holds no
# issue, a reader without the shelf's files; nothing in OUTDIR changes.
mkdir foreign && echo mine >foreign/notes.txt
run 1 export web books foreign --reader shelfreader
expect_stderr "foreign holds files that no export of zine wrote (notes.txt)"
[ "$(ls -A foreign)" = notes.txt ] || fail "a refused shelf wrote beside someone's files"
run 0 export web books foreign --reader shelfreader --force
grep -qx mine foreign/notes.txt && [ -f foreign/index.html ] || fail "--force did not write beside"
before=$(snapshot)
run 1 export web "books/Revista 2" "books/Revista 2/" site --reader shelfreader
expect_stderr "the same issue named twice"
run 1 export web "books/Revista 2" sources site --reader shelfreader
expect_stderr "sources holds no issue, nor folders with issues"
rm shelfreader/shelf_search.js
run 1 export web books site --reader shelfreader
expect_stderr "lacks shelf_search.js"
[ "$(snapshot)" == "$before" ] || fail "a refused shelf changed the site"

# A damaged issue is left out, named in zine check's words, and listed as unreadable; the sound
# ones are exported and the status says something was left out. Alone, it is not exported
# either: an empty VARIAS.DAT, or pages cut short.
mkdir damaged && echo shelf_search.js >shelfreader/shelf_search.js
cp -r "books/Revista 2" "books/Revista 10" damaged/
cp -r "books/Revista 2" damaged/empty && : >damaged/empty/VARIAS.DAT
cp -r "books/Revista 2" damaged/short && truncate -s 1000 damaged/short/PANTALLA.DAT
for bad in empty short; do
  "$zine" check "damaged/$bad" | grep ': error: ' >"$bad-check.txt"
  [ -s "$bad-check.txt" ] || fail "zine check finds no error in $bad"
  run 1 export web "damaged/$bad" "alone-$bad" --reader shelfreader
  [ "$(grep -v '^zine: ' err.txt)" = "$(cat "$bad-check.txt")" ] ||
    fail "export of $bad alone does not say zine check's words: $(cat err.txt)"
  expect_stderr "zine: damaged/$bad: not exported: zine check finds"
  [ ! -e "alone-$bad" ] || fail "the damaged $bad was exported alone"
done
run 1 export web damaged damsite --reader shelfreader
[ "$(cat out.txt)" = "damsite: 2 issues, 28 files; index.html lists them, 2 left out as unreadable" ] ||
  fail "a shelf with damaged issues said: $(cat out.txt)"
[ "$(grep -v '^zine: ' err.txt)" = "$(cat empty-check.txt short-check.txt)" ] ||
  fail "the shelf's export does not name each damaged issue in zine check's words: $(cat err.txt)"
[ -f damsite/Revista-2/index.html ] && [ -f damsite/Revista-10.png ] ||
  fail "the sound issues were not exported"
[ ! -e damsite/empty ] && [ ! -e damsite/short.png ] || fail "a damaged issue was exported"
grep -qF '<li class="issue unreadable">
<div class="about">
<h2>empty</h2>
<p class="count">No se puede leer: zine check encuentra 1 error.</p>' damsite/index.html ||
  fail "the index does not list the empty issue as unreadable"
grep -qF '<h2>Revista 2</h2>' damsite/index.html || fail "the short issue not listed by its name"
grep -qF '"short"' damsite/search/index.js && fail "the search holds a damaged issue"

# Usage errors.
run 2 export web issue
expect_stderr "OUTDIR is required"
run 2 export
expect_stderr "zine export: A subcommand is required"

finish "zine export web"
