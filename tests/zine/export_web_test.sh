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
  grep -qF "\"$f\": \"$(base64 -w0 "issue/$f")\"" site/issue.js || fail "issue.js lacks $f as it is"
done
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
expect_stderr "two files match VARIAS.DAT: VARIAS.dat, varias.dat"
cp lower/varias.dat lower/Varias.DAT
run 1 export web lower site --reader reader
expect_stderr "three files match VARIAS.DAT: VARIAS.dat, Varias.DAT, varias.dat"
rm lower/VARIAS.dat lower/Varias.DAT lower/pantalla.dat
run 1 export web lower site --reader reader
expect_stderr "no PANTALLA.DAT"
rm reader/lector.js
run 1 export web issue site --reader reader
expect_stderr "the browser reader is not built in"
echo '<body>' >reader/index.html && echo x >reader/lector.js
run 1 export web issue site --reader reader
expect_stderr "not the browser reader's page"
[ "$(snapshot)" == "$before" ] || fail "a refused export changed the site"

# Usage errors.
run 2 export web issue
expect_stderr "OUTDIR is required"
run 2 export web issue site extra
expect_stderr "too many arguments"
run 2 export
expect_stderr "zine export: A subcommand is required"

finish "zine export web"
