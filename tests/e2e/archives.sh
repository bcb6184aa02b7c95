# Issues read in place, sourced by run.sh for its harness: the demo issue zipped, in an LHA
# archive and on a 1.44 MB diskette image made by mtools, each read screen for screen as its
# folder is, its bookmark kept in the state folder and offered on the next start, the archive's
# bytes unchanged. The panes' HOME is $WORK, so the bookmarks go to $WORK/.local/state/lector.

PACKED="$WORK/packed"
SUPPORT="$HERE/../support"
mkdir -p "$PACKED"
"$ZINE" build "$HERE/../../examples/demo/demo.txt" "$WORK/issues/demo" >/dev/null ||
  fail "archives: zine build of the demo failed"
# The demo with the bookmark that the reading below sets (page 3), for the judge of the next start.
cp -r "$WORK/issues/demo" "$WORK/issues/demo-marked"
printf '\x03\x00' | dd of="$WORK/issues/demo-marked/VARIAS.DAT" bs=1 seek=77 conv=notrunc status=none

demo_files=("$WORK"/issues/demo/{PANTALLA.DAT,titulos.DAT,VARIAS.DAT})
python3 - "$PACKED/demo.zip" "${demo_files[@]}" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for path in sys.argv[2:]:
        z.write(path, "demo/" + path.rsplit("/", 1)[-1])
PY
python3 "$SUPPORT/lzh_stored.py" "$PACKED/demo.lzh" "${demo_files[@]}"
if command -v mformat >/dev/null; then
  mformat -C -f 1440 -i "$PACKED/demo.img" :: && mcopy -i "$PACKED/demo.img" "${demo_files[@]}" ::
else
  fail "archives: mformat is needed (mtools, in packages/list's test group)"
fi

for archive in demo.zip demo.lzh demo.img; do
  [[ -f $PACKED/$archive ]] || continue
  rm -rf "$WORK/.local/state/lector"
  before=$(sha256sum <"$PACKED/$archive")
  prepare demo colour || continue
  launch "$PACKED" "$archive"
  expect_screen "$archive: the opening, as the folder's"
  type_keys Enter
  expect_screen "$archive: the contents"
  type_keys NPage NPage NPage
  expect_screen "$archive: page 3"
  type_keys M Escape
  expect_end 0 "$archive: Esc with a bookmark leaves with status 0"
  [[ $(sha256sum <"$PACKED/$archive") == "$before" ]] || fail "$archive: the archive was changed"
  marks=("$WORK"/.local/state/lector/*.mark)
  [[ ${#marks[@]} == 1 && $(cat "${marks[0]}") == 3 ]] ||
    fail "$archive: no bookmark in the state folder: $(ls "$WORK/.local/state/lector" 2>&1)"

  # The next start offers the bookmark as a stored one is offered, and takes the reader there.
  prepare demo-marked colour || continue
  launch "$PACKED" "$archive"
  type_keys Enter
  expect_screen "$archive: the next start asks about the bookmark"
  type_keys S
  expect_screen "$archive: S opens the bookmarked page"
  type_keys Escape
  expect_end 0 "$archive: left again, nothing to save"
  [[ $(sha256sum <"$PACKED/$archive") == "$before" ]] || fail "$archive: the archive was changed"
done

# One of an archive's several issues, named as ARCHIVE/FOLDER, opens at once without the chooser;
# a folder that is not in it is refused.
python3 - "$PACKED/two.zip" "${demo_files[@]}" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for folder in ("uno", "dos"):
        for path in sys.argv[2:]:
            z.write(path, folder + "/" + path.rsplit("/", 1)[-1])
PY
rm -rf "$WORK/.local/state/lector"
if prepare demo colour; then
  launch "$PACKED" two.zip/dos
  expect_screen "two.zip/dos: the opening of that issue, no chooser"
  type_keys Enter
  expect_screen "two.zip/dos: the contents"
  type_keys NPage
  expect_screen "two.zip/dos: page 1"
  type_keys Escape
  expect_end 0 "two.zip/dos: Esc leaves with status 0"
fi
(cd "$PACKED" && "$LECTOR" two.zip/tres </dev/null >/dev/null 2>"$WORK/tres.err")
if [[ $? == 2 && $(cat "$WORK/tres.err") == "lector: two.zip/tres holds no issue" ]]; then
  pass "a folder an archive does not hold: one line, status 2"
else
  fail "a folder an archive does not hold: $(cat "$WORK/tres.err")"
fi

# A damaged archive is refused before the terminal is taken, with its reason.
head -c 3000 "$PACKED/demo.zip" >"$PACKED/cut.zip"
(cd "$PACKED" && "$LECTOR" cut.zip </dev/null >"$WORK/cut.out" 2>"$WORK/cut.err")
status=$?
if [[ $status == 2 && ! -s $WORK/cut.out && $(wc -l <"$WORK/cut.err") == 1 ]] &&
  grep -q '^lector: cut.zip: ' "$WORK/cut.err"; then
  pass "a damaged archive: one line on stderr, status 2"
else
  fail "a damaged archive: status $status, stderr: $(cat "$WORK/cut.err")"
fi
