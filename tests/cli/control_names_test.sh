#!/usr/bin/env bash
# Folder and file names that hold what a terminal takes as orders (ESC, BEL, CR, C1, bytes that
# are not UTF-8) reach neither program's output raw: each message shows them as \xHH.
# Usage: control_names_test.sh LECTOR ZINE
PROGRAM=$2
lector=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"
zine=$program

odd=$(printf 'esc\e]0;PWNED\a\rcr\xc2\x9b2J\x9b')
shown='esc\x1b]0;PWNED\x07\x0dcr\xc2\x9b2J\x9b'

# raw_free WHAT: out.txt and err.txt are UTF-8 with no control character but the line's end, and
# one of them shows the odd name as it should be shown.
raw_free() {
  python3 - "$1" <<'PY' || fail "$1: a raw control byte: $(cat -v out.txt err.txt)"
import sys
for name in ("out.txt", "err.txt"):
    text = open(name, "rb").read().decode("utf-8")  # bytes that are not UTF-8 fail too
    bad = [c for c in text if c != "\n" and (ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0)]
    assert not bad, (name, bad)
PY
  grep -qF -- "$shown" out.txt err.txt || fail "$1: '$shown' not shown: $(cat -v out.txt err.txt)"
}

cp "$here/../e2e/fixtures/quick.txt" "$odd.txt"
mkdir reader
for f in lector.css lector.js page.js shelf.css shelf_search.css shelf_search.js; do echo "$f" >"reader/$f"; done
printf '%s\n' '<head><link rel="stylesheet" href="lector.css"><script src="lector.js" defer></script><script src="page.js" defer></script></head><body data-issue="">' >reader/index.html

run 0 build "$odd.txt" "$odd"
raw_free "build"
run 1 build "$odd.txt" "$odd"
raw_free "build over an issue"
printf '@issue Aviso\n@entry Uno\ntexto\n' >"$odd-warned.txt"
run 0 build "$odd-warned.txt" warned
raw_free "build's warning"
run 0 export html "$odd" "$odd-html"
raw_free "export html"
run 1 export html "$odd/none" html
raw_free "export html of no issue"
run 0 export web "$odd" "$odd-web" --reader reader
raw_free "export web"
run 1 export web "$odd/none" web --reader reader
raw_free "export web of no issue"
mkdir shelf && cp -r "$odd" shelf/a && cp -r "$odd" shelf/b
run 0 export web shelf "$odd-shelf" --reader reader
raw_free "export web of a shelf"
run 1 export web shelf "$odd/site" --reader "$odd"
raw_free "export web of a shelf without its reader"
run 0 shot "$odd" -o "$odd.png"
run 1 shot "$odd/none" -o shot.png
raw_free "shot of no issue"
run 2 shot "$odd" -o "$odd.what"
raw_free "shot to an unknown format"

# The reader says what it cannot open, and what it cannot take, before any terminal is needed.
program=$lector
run 2 "$odd/none"
raw_free "lector of no folder"
run 2 --page "$odd"
raw_free "lector --page"

finish "control names"
