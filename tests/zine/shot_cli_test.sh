#!/usr/bin/env bash
# `zine shot` and `zine export html` as a user runs them: usage errors, and files that come out.
# Usage: shot_cli_test.sh ZINE
PROGRAM=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"
zine=$program

"$zine" build "$here/../../examples/demo/demo.txt" demo >/dev/null || { echo "no demo" >&2; exit 1; }

# --- Usage errors: status 2, a message and the usage, nothing written.
run 2 shot demo
expect_stderr "zine shot: --output is required"
expect_stderr "Usage: zine shot [OPTIONS] DIR"
run 2 shot demo -o a.png --page 2 --contents
expect_stderr "at most 1"
run 2 shot demo -o a.png --keys "Space Pgdown"
expect_stderr "no key is named Pgdown"
run 2 shot demo -o a.png --scale 9
run 2 shot demo -o a.png --page 0
run 2 shot demo -o a.png --format gif
run 2 shot demo -o a.bmp
expect_stderr "cannot tell the format of a.bmp"
[ ! -e a.png ] && [ ! -e a.bmp ] || fail "a usage error wrote a picture"

# --- Failures: status 1 and one line.
run 1 shot nowhere -o a.png
expect_stderr "zine shot: nowhere is not a folder"
run 1 shot demo -o a.png --page 99
expect_stderr "no page 99; the issue has 16"
run 1 shot demo -o demo/Varias.dat --format png
expect_stderr "would be one of the issue's files"

# --- Pictures.
# Only VARIAS.DAT is copied for the reader, which writes nothing else: under a limit of 1 MB a
# file, a picture of an issue with 3 MB of pages comes out, and the issue stays as it was.
awk 'BEGIN { print "@issue Larga"; print "@entry Todo"; print "@author A"; print "@description D"
             for (p = 1; p <= 2000; p++) for (k = 1; k <= 21; k++) printf "Pagina %d, linea %d\n", p, k }' >long.txt
"$zine" build long.txt long >/dev/null || fail "long.txt does not build"
cp -r long long-before
(ulimit -f 1024 && exec "$zine" shot long -o long.png --page 1999) >out.txt 2>err.txt ||
  fail "a shot of long/ under a 1 MB limit on files: $(cat err.txt)"
[ "$(head -c 8 long.png | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "long.png is not a PNG"
diff -r long long-before >/dev/null || fail "a shot changed the issue it pictured"
rm -rf long long-before long.txt long.png
run 0 shot demo -o page.png --page 2 --scale 2
[ "$(head -c 8 page.png | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "page.png is not a PNG"
run 0 shot demo -o keys.txt --keys "Space Enter Enter"
grep -q "PAGINA: 2" keys.txt || fail "keys.txt does not show page 2"
[ "$(wc -l <keys.txt)" -eq 25 ] || fail "keys.txt has not 25 lines"

# --- ANSI art `cat` in an 80 x 25 terminal (tmux, the bytes from code page 437 to UTF-8 as a
# user's terminal needs them): the screen as the reader shows it, row 1 still on top.
if ! command -v tmux >/dev/null; then
  fail "the ANSI art checks need tmux (apt-get install tmux)"
else
  socket="zine-shot-$$"
  tm() { tmux -L "$socket" -f /dev/null "$@"; }
  for screen in "--page 3" "--help-panel"; do
    # shellcheck disable=SC2086 # the screen's option and its value are two words
    run 0 shot demo $screen -o art.ans
    # shellcheck disable=SC2086
    run 0 shot demo $screen -o art.txt
    # As many bytes as the SAUCE record says the art has.
    size=$(tail -c 38 art.ans | head -c 4 | od -An -tu4 | tr -d ' ')
    head -c "$size" art.ans | iconv -f CP437 -t UTF-8 >art.utf8 || fail "iconv failed"
    # The pane waits for the status line to go before it shows the art.
    LC_ALL=C.UTF-8 tm new-session -d -s art -x 80 -y 25 \
      "tmux -L $socket wait-for go; cat '$work/art.utf8'; tmux -L $socket wait-for -S shown; sleep 60" \; \
      set -g status off
    tm wait-for -S go
    if timeout 10 tmux -L "$socket" -f /dev/null wait-for shown; then
      LC_ALL=C.UTF-8 tm capture-pane -p -t art | sed 's/ *$//' >shown.txt
      sed 's/ *$//' art.txt >want.txt
      cmp -s shown.txt want.txt ||
        fail "$screen: cat of the art in 80 x 25 is not the screen: $(diff want.txt shown.txt | head -6)"
    else
      fail "$screen: the art never showed in tmux"
    fi
    tm kill-server
  done
fi

# --- The web export.
run 2 export
expect_stderr "Usage: zine export [OPTIONS] SUBCOMMAND"
run 2 export html demo
expect_stderr "zine export html: OUTDIR is required"
expect_stderr "Usage: zine export html [OPTIONS] DIR OUTDIR"
run 1 export html nowhere site
[ ! -e site ] || fail "a failed export created site/"
run 0 export html demo site
for file in index.html pagina-1.html pagina-16.html zine.css Px_IBM_VGA9.ttf; do
  [ -s "site/$file" ] || fail "the export lacks $file"
done
# Over its own earlier export without asking; over anyone else's files only with --force.
run 0 export html demo site
mkdir mine && echo '<p>mine</p>' >mine/index.html
run 1 export html demo mine
expect_stderr "mine holds files that no export of zine wrote (index.html); nothing written"
grep -qF mine mine/index.html || fail "a refused export replaced index.html"
run 0 export html --force demo mine
[ -s mine/pagina-16.html ] || fail "--force wrote no pages"

finish "zine shot and export html"
