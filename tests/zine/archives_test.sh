#!/usr/bin/env bash
# zine on issues kept in archives and diskette images, as a user runs it: a shelf of 30 issues
# packed as zip (by zine build -o), LZH, tar.gz and diskette images agrees with the same shelf
# unpacked in zine shelf, search, check, unpack, export text and shot; an archive of several
# issues is a shelf; a damaged archive is an error that says why.
# Usage: archives_test.sh ZINE

PROGRAM=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cli_harness.sh
source "$here/../support/cli_harness.sh"

# What a packed shelf prints, with its files' names as the unpacked shelf's folders.
as_plain() { sed -E -e 's#packed/(n[0-9]+)\.(zip|lzh|tar\.gz|img)#plain/\1#g' -e 's#^packed: #plain: #' "$1"; }
agree() { # what, zine arguments with SHELF for the shelf
  local what=$1 packed plain
  shift
  "$program" "${@//SHELF/packed}" >packed.txt 2>&1
  packed=$?
  "$program" "${@//SHELF/plain}" >plain.txt 2>&1
  plain=$?
  [[ $packed == "$plain" ]] || fail "$what: exit $packed for the packed shelf, $plain unpacked"
  [[ $(as_plain packed.txt) == "$(cat plain.txt)" ]] ||
    fail "$what: the packed shelf differs:"$'\n'"$(diff <(as_plain packed.txt) plain.txt | head -20)"
  [[ -s plain.txt ]] || fail "$what: prints nothing"
}

mkdir plain packed
for n in $(seq 1 30); do
  cat >"src$n.txt" <<EOF
@issue Revista $n
@entry Portada
@author Redacción
La página 1 del número $n.
@page
@entry Cartas
@author Lectores
Vuestras cartas del número $n: PAGINA de lectores
EOF
  "$program" build "src$n.txt" "plain/n$n" >/dev/null || fail "issue $n does not build"
  files=("plain/n$n/PANTALLA.DAT" "plain/n$n/titulos.DAT" "plain/n$n/VARIAS.DAT")
  case $((n % 4)) in
    0) "$program" build "src$n.txt" -o "packed/n$n.zip" >/dev/null || fail "build -o n$n.zip" ;;
    1) python3 "$here/../support/lzh_stored.py" "packed/n$n.lzh" "${files[@]}" ;;
    2) tar -czf "packed/n$n.tar.gz" -C "plain/n$n" . ;;
    3) { mformat -C -f 1440 -i "packed/n$n.img" :: && mcopy -i "packed/n$n.img" "${files[@]}" ::; } ||
      fail "mtools cannot make n$n.img" ;;
  esac
done
echo "not an issue" >packed/notes.txt

agree "zine shelf" shelf SHELF
agree "zine shelf --json" shelf --json SHELF
agree "zine search" search PAGINA SHELF
agree "zine search -i -c" search -i -c pagina SHELF
agree "zine check" check SHELF
for n in 4 5 6 7; do
  packed=$(ls packed/n$n.*)
  for command in unpack "export text" "shot --page 2 --format txt -o -"; do
    # shellcheck disable=SC2086
    "$program" $command "$packed" >packed.txt 2>&1
    # shellcheck disable=SC2086
    "$program" $command "plain/n$n" >plain.txt 2>&1
    cmp -s packed.txt plain.txt || fail "zine $command $packed differs from its folder's"
  done
done

# Several issues in one archive: a shelf, each named by the folder inside it.
tar -czf multi.tar.gz -C plain n1 n2
run 0 shelf multi.tar.gz
[[ $(cut -d: -f1 out.txt) == $'multi.tar.gz/n1\nmulti.tar.gz/n2' ]] ||
  fail "a shelf in one archive: $(cat out.txt)"
run 0 check multi.tar.gz/n2
# A shelf's feed dates the issues of an archive by the archive, which the keeper may set.
touch -d '2001-02-03 04:05:06 UTC' multi.tar.gz
run 0 export web multi.tar.gz site
[[ $(grep -o '<updated>[^<]*' site/feed.xml | sort -u) == '<updated>2001-02-03T04:05:06Z' ]] ||
  fail "the feed does not date an archive's issues by the archive: $(cat site/feed.xml)"
run 1 export text multi.tar.gz
grep -qF "multi.tar.gz holds 2 issues: name one as multi.tar.gz/n1" out.txt err.txt ||
  fail "export text of an archive of two issues: $(cat out.txt err.txt)"

# A damaged archive says why, and a build does not write over an archive unasked.
head -c 300 packed/n4.zip >cut.zip
run 1 check cut.zip
grep -q "^cut.zip: error: cut.zip: " out.txt || fail "check of a cut archive: $(cat out.txt)"
run 2 shelf cut.zip
expect_stderr "zine shelf: cut.zip: "
run 1 build src1.txt -o packed/n4.zip
expect_stderr "packed/n4.zip already exists; use --force to replace it"
# What a killed build left beside the archive stops no later build.
touch packed/n4.zip.new packed/n4.zip.1.new
run 0 build src1.txt -o packed/n4.zip --force
run 0 export text packed/n4.zip
grep -q "número 1\." out.txt || fail "build -o --force did not replace the archive"

exit $((failures > 0))
