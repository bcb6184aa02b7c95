# zine preview in tmux, sourced by run.sh for its harness: a 100-page issue read at page 5 while
# its source is saved, with a change, with an error, with the fix; the save-to-frame time; the
# scratch folder gone after Esc and after a signal; and zine new to page 2 in two commands.

PREVIEW="$WORK/preview"
mkdir -p "$PREVIEW/tmp"
{
  echo "@issue Cien paginas"
  echo "@entry Todo"
  echo "@author Una autora"
  for p in $(seq 1 100); do
    ((p > 1)) && echo "@page"
    echo "Texto de la pagina $p"
  done
} >"$PREVIEW/cien.txt"

# The preview started in a fresh pane of 80 x ROWS, its scratch folder under $PREVIEW/tmp.
preview_start() { # rows, arguments
  new_pane || return 1
  tm resize-window -t "$T" -x 80 -y "$1"
  tm send-keys -t "$T" "cd $PREVIEW && stty -g >$WORK/stty-before && env TERM=screen \
TMPDIR=$PREVIEW/tmp $ZINE preview $2 2>$PREVIEW/err; echo STATUS=\$?" Enter
  wait_for '[[ $(tm display -p -t "$T" "#{alternate_on}") == 1 ]]' 5 ||
    fail "preview: the reader did not take the terminal"
}
scratch_folders() { find "$PREVIEW/tmp" -mindepth 1 -maxdepth 1 | wc -l; }
# Rewrites the source as an editor saves: a new file renamed over the old.
save_source() { # sed script
  sed "$1" "$PREVIEW/cien.txt" >"$PREVIEW/cien.new" && mv "$PREVIEW/cien.new" "$PREVIEW/cien.txt"
}
preview_ended() { # status, what
  wait_for 'pane | grep -q "STATUS=[0-9]"' 5 || { fail "$2: the preview did not end"; return 1; }
  local got
  got=$(pane | grep -o 'STATUS=[0-9]*' | tail -1 | cut -d= -f2)
  [[ $got == "$1" ]] || fail "$2: exit status $got, want $1"
  (($(scratch_folders) == 0)) || fail "$2: the scratch folder is left: $(ls "$PREVIEW/tmp")"
  [[ $(tm display -p -t "$T" '#{alternate_on} #{cursor_flag}') == "0 1" ]] ||
    fail "$2: the terminal is not given back"
}

preview_start 26 "cien.txt --page 5"
if wait_for_text "Texto de la pagina 5" 5 && pane | head -1 | grep -q "PAGINA: 5"; then
  pass "preview: page 5 at once, without the opening"
else
  fail "preview: no page 5"
fi
[[ $(scratch_folders) == 1 ]] && [[ -z $(find "$PREVIEW" -maxdepth 1 -name '*.DAT') ]] ||
  fail "preview: no scratch folder of its own, or files beside the source"

# Save to the last byte of the frame: what the pane is sent, as a pipe writes it down.
best=
for round in 1 2 3; do
  tm pipe-pane -t "$T" -o "cat >$PREVIEW/frame$round"
  sleep 0.2
  start_ns=$(date +%s%N)
  save_source "s/^Texto .*de la pagina 5\$/Texto cambiado $round de la pagina 5/"
  wait_for_text "Texto cambiado $round de la pagina 5" 5 || fail "preview: save $round not shown"
  sleep 0.2
  tm pipe-pane -t "$T"
  ms=$((($(date -r "$PREVIEW/frame$round" +%s%N) - start_ns) / 1000000))
  echo "      save $round to the frame's last byte: $ms ms"
  [[ -z $best ]] || ((ms < best)) && best=$ms
done
pane | head -1 | grep -q "PAGINA: 5" || fail "preview: not on page 5 after the saves"
if ((best <= 100)); then
  pass "preview: a save shows on page 5 in $best ms (the best of three)"
else
  fail "preview: a save takes $best ms to show, want at most 100"
fi

save_source "s/^@author /@autor /"
if wait_for_text "3:1: unknown directive @autor" 5 && pane | grep -q "Texto cambiado 3 de la pagina 5" &&
  pane | sed -n 26p | grep -q "^3:1: "; then
  pass "preview: an error leaves page 5 and tells LINE:COLUMN under the screen"
else
  fail "preview: an error is not told under page 5: $(pane | sed -n '1p;3p;26p')"
fi
save_source "s/^@autor /@author /; s/cambiado 3/arreglado/"
if wait_for_text "Texto arreglado de la pagina 5" 5 && ! pane | grep -q "unknown directive"; then
  pass "preview: the fix shows the page and the error goes"
else
  fail "preview: the fix is not shown"
fi
tm send-keys -t "$T" Escape
preview_ended 0 "preview: Esc leaves, the scratch folder removed"
[[ ! -s $PREVIEW/err ]] || fail "preview: errors told though fixed: $(cat "$PREVIEW/err")"

# An error left standing is told at the end; a signal removes the scratch folder too.
preview_start 25 "cien.txt --page 5"
wait_for_text "Texto arreglado de la pagina 5" 5
save_source "s/^@author /@Author /"
if wait_for_text "3:1: unknown directive @Author" 5 && pane | sed -n 24p | grep -q "^3:1: "; then
  pass "preview at 80 x 25: the error over row 24"
else
  fail "preview at 80 x 25: no error on row 24: $(pane | sed -n 24p)"
fi
kill -TERM "$(reader_pid)"
preview_ended 143 "preview: SIGTERM ends it, the scratch folder removed"
grep -q "cien.txt:3:1: error: unknown directive @Author" "$PREVIEW/err" ||
  fail "preview: the standing error not told at the end: $(cat "$PREVIEW/err")"
save_source "s/^@Author /@author /"

# From nothing to page 2 of a new issue: two commands.
"$ZINE" new "$PREVIEW/nuevo.txt" >/dev/null || fail "zine new failed"
preview_start 25 "nuevo.txt --page 2"
if wait_for 'pane | head -1 | grep -q "PAGINA: 2"' 5; then
  pass "zine new, then zine preview --page 2: page 2 shows"
else
  fail "zine new, then zine preview --page 2: $(pane | head -3)"
fi
tm send-keys -t "$T" Escape
preview_ended 0 "preview of the starter: Esc leaves"
