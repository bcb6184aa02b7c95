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
# A shelf's issues load the reader from the shelf's folder: the page names what it loads.
printf '%s\n' '<head><link rel="stylesheet" href="lector.css"><script src="lector.js" defer></script><script src="page.js" defer></script></head><body data-issue="">' >shelfreader/index.html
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
[ "$(cat out.txt)" = "shelf: 3 issues, 55 files; index.html lists them" ] ||
  fail "a shelf's export said: $(cat out.txt)"
for f in index.html paginas.html search/index.js search/0.js shelf.css shelf_search.css \
  shelf_search.js feed.xml sitemap.xml Revista-2.png Revista-10.png numero-3.png numero-3.small.png \
  lector.css lector.js page.js; do
  [ -f "shelf/$f" ] || fail "the shelf lacks $f"
done
cmp -s shelfreader/shelf_search.js shelf/shelf_search.js || fail "shelf_search.js not copied as it is"
# One reader for all: at the shelf's root, none in an issue's folder.
[ "$(find shelf -name lector.js -o -name page.js -o -name lector.css | sort | paste -sd ' ')" = \
  "shelf/lector.css shelf/lector.js shelf/page.js" ] || fail "the reader is not the shelf's alone"
cmp -s shelfreader/lector.js shelf/lector.js || fail "lector.js not copied as it is"
# Each issue's folder as the export of that issue alone writes it, less the reader, plus the
# compressed copies of its large files and the search's text of it; its page loads the shelf's
# reader and links back.
run 0 export web "books/Revista 2" alone --reader shelfreader
[ "$(cd alone && ls -A | grep -vxE 'lector.css|lector.js|page.js' | sort)" = \
  "$(cd shelf/Revista-2 && ls -A | grep -vE '[.](gz|br)$|^search-' | sort)" ] ||
  fail "an issue's folder differs from its own site: $(cd shelf/Revista-2 && ls -A)"
for f in issue.js PANTALLA.DAT titulos.DAT VARIAS.DAT; do
  cmp -s "alone/$f" "shelf/Revista-2/$f" || fail "Revista-2/$f is not the issue's site's"
done
page=shelf/Revista-2/index.html
for want in '<link rel="stylesheet" href="../lector.css">' '<script src="../lector.js" defer>' \
  '<script src="../page.js" defer>' '<link rel="index" href="../index.html">' \
  '<meta property="og:title" content="Revista 2">' \
  '<meta property="og:image" content="../Revista-2.png">' 'data-issue="."'; do
  grep -qF "$want" "$page" || fail "Revista-2's page lacks $want: $(cat "$page")"
done
[ "$(sed -n '/<\/head>/=' "$page")" -gt "$(grep -n 'rel="index"' "$page" | cut -d: -f1)" ] ||
  fail "the link back to the shelf is not in the page's head"
# Relative links only, in every page and document: none from the root nor to another host.
grep -rlE '(href|src|srcset)="(/|[a-z]+:)' shelf --include='*.html' --include='*.xml' &&
  fail "a page of the shelf links by an address that is not relative"
# Each compressed copy is its file's, and only large files have one.
for gz in $(find shelf -name '*.gz'); do
  gzip -dc "$gz" | cmp -s - "${gz%.gz}" || fail "$gz is not ${gz%.gz} compressed"
done
[ -f shelf/Revista-2/issue.js.gz ] && [ ! -e shelf/Revista-2/VARIAS.DAT.gz ] &&
  [ ! -e shelf/Revista-2.png.gz ] || fail "the wrong files have compressed copies"
# The thumbnail is the picture at half size.
file shelf/Revista-2.small.png | grep -qF 'PNG image data, 360 x 200' ||
  fail "the thumbnail is not half the picture: $(file shelf/Revista-2.small.png)"
grep -qF '<img src="Revista-2.small.png" srcset="Revista-2.small.png 1x, Revista-2.png 2x" width="360" height="200" loading="lazy"' \
  shelf/index.html || fail "the index does not show the thumbnail, lazily"
# The feed (newest first: the last in the shelf's order) and the sitemap, as XML readers read
# them; dated by the issues' files, which the keeper may set.
touch -d '2001-02-03 04:05:06 UTC' "books/Revista 2"/*
run 0 export web books shelf --reader shelfreader
feeds() { # SITE: the feed's entries and the sitemap's pages, one a line
  python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as tree
site = sys.argv[1]
atom = "{http://www.w3.org/2005/Atom}"
feed = tree.parse(site + "/feed.xml").getroot()
assert feed.tag == atom + "feed" and feed.find(atom + "id").text and feed.find(atom + "updated").text
for entry in feed.findall(atom + "entry"):
    print("entry", entry.find(atom + "title").text, entry.find(atom + "link").get("href"),
          entry.find(atom + "updated").text, bool(entry.find(atom + "id").text))
sitemap = "{http://www.sitemaps.org/schemas/sitemap/0.9}"
for url in tree.parse(site + "/sitemap.xml").getroot().findall(sitemap + "url"):
    print("url", url.find(sitemap + "loc").text)
PY
}
feeds shelf >feeds.txt || fail "the feed or the sitemap is not XML: $(cat shelf/feed.xml)"
grep -q '^entry Revista 10 Revista-10/index.html .* True$' feeds.txt &&
  [ "$(grep -o '^entry [^/]*/' feeds.txt | paste -sd '|')" = \
    "entry Revista 10 Revista-10/|entry Revista 2 Revista-2/|entry Número 3 (especial) numero-3/" ] ||
  fail "the feed's entries, newest first: $(cat feeds.txt)"
grep -qxF 'entry Revista 2 Revista-2/index.html 2001-02-03T04:05:06Z True' feeds.txt ||
  fail "an issue's entry is not dated by its files: $(cat feeds.txt)"
[ "$(grep '^url' feeds.txt | paste -sd '|')" = \
  "url index.html|url numero-3/index.html|url Revista-2/index.html|url Revista-10/index.html" ] ||
  fail "the sitemap's pages: $(cat feeds.txt)"
# Given where it is served, the sitemap, the feed and the previews name their pages whole.
run 0 export web books served --reader shelfreader --url https://example.org/estante
feeds served >served.txt
grep -qxF 'url https://example.org/estante/Revista-2/index.html' served.txt &&
  grep -qF 'entry Revista 2 https://example.org/estante/Revista-2/index.html' served.txt ||
  fail "--url does not make the sitemap's and the feed's addresses whole: $(cat served.txt)"
grep -qF '<meta property="og:image" content="https://example.org/estante/Revista-2.png">' \
  served/Revista-2/index.html || fail "--url does not name the preview's picture whole"
grep -qF 'href="../index.html"' served/Revista-2/index.html || fail "--url made a link whole"
run 2 export web books served --reader shelfreader --url 'javascript:alert(1)'
expect_stderr "--url"
# Every index page loads the search and its styles.
for f in index.html paginas.html; do
  grep -qF '<link rel="stylesheet" href="shelf_search.css">' "shelf/$f" &&
    grep -qF '<script src="shelf_search.js" defer></script>' "shelf/$f" ||
    fail "$f does not load the search"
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
[ "$(cat out.txt)" = "damsite: 2 issues, 42 files; index.html lists them, 2 left out as unreadable" ] ||
  fail "a shelf with damaged issues said: $(cat out.txt)"
[ "$(grep -v '^zine: ' err.txt)" = "$(cat empty-check.txt short-check.txt)" ] ||
  fail "the shelf's export does not name each damaged issue in zine check's words: $(cat err.txt)"
[ -f damsite/Revista-2/index.html ] && [ -f damsite/Revista-10.png ] ||
  fail "the sound issues were not exported"
[ ! -e damsite/empty ] && [ ! -e damsite/short.png ] || fail "a damaged issue was exported"
grep -qF '<li class="issue unreadable" data-pages="0">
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
