#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora into tests/fuzz/corpus/TARGET/ from issues that our own
# `zine build` makes, keys a reader types, and our own sources. Run it again when a target's
# input changes; the seeds are committed.
# Usage: make_corpus.sh ZINE
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 ZINE" >&2
  exit 2
fi
zine=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
corpus="$here/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The separator between the pieces of an input (fuzz_support.h).
sep() { printf '\xff\x00\xff\x00'; }

issue() { # name, then the source on stdin
  mkdir -p "$work/$1"
  cat >"$work/$1.txt"
  "$zine" build "$work/$1.txt" "$work/$1" >/dev/null 2>"$work/$1.log" || {
    cat "$work/$1.log" >&2
    exit 1
  }
}
issue long <<'SOURCE'
@issue Un nombre largo, para que la portada no tarde nada en dibujarse entera
@entry Primera
@author Autora
@description Dos páginas
Primera página.
@page
Segunda página: ┌─┐ ░▒▓ áéíóú ñ
@entry Segunda
@author Autor
Tercera página.
SOURCE
issue short <<'SOURCE'
@issue Breve
@mark 2
@entry Uno
@author Alguien
Una.
@page
Dos.
SOURCE

# reader: PANTALLA.DAT, titulos.DAT, VARIAS.DAT, keys (the first byte picks the display).
reader_seed() { # target, file, issue, keys (printf format), [extra piece (printf format)]
  mkdir -p "$corpus/$1"
  {
    cat "$work/$3/PANTALLA.DAT"
    sep
    cat "$work/$3/titulos.DAT"
    sep
    cat "$work/$3/VARIAS.DAT"
    sep
    printf "$4"
    if [[ $# -ge 5 ]]; then
      sep
      printf "$5"
    fi
  } >"$corpus/$1/$2"
}
# Inputs a target found, which no rule here makes, stay as they were.
found=(issue_source/field-bytes-given issue_source/start-page-given)
mkdir -p "$work/found"
for input in "${found[@]}"; do cp "$corpus/$input" "$work/found/${input//\//-}"; done
rm -rf "$corpus/reader" "$corpus/reader_faults" "$corpus/key_decoder" "$corpus/issue_source" \
  "$corpus/check" "$corpus/unpack"
# Title, contents, pages, a bookmark, leaving: the save of VARIAS.DAT.
reader_seed reader read-mark-leave long '\x02 \r\x00\x51\x00\x51M\x1b'
reader_seed reader help-contents-goto long '\x02 A \r\x00\x50S\x00\x51P2\rV\x00\x49\x1b'
reader_seed reader stored-mark short '\x03 SMV\x00\x47\x00\x4f\x1b'
reader_seed reader mono-keys short '\x01 N\x00\x3b\x00\x44p1\r\x08\x1b'
# A missing contents file: the start-up message.
{ cat "$work/long/PANTALLA.DAT"; sep; sep; cat "$work/long/VARIAS.DAT"; sep; printf '\x02 \x1b'; } \
  >"$corpus/reader/no-contents"

# reader_faults: as reader, and plans of four bytes: the call (in the order of
# support/failing_system_calls.h: 0 open, 2 write, 4 sync, 10 list a folder, 12 rename,
# 13 unlink), the error (reader_faults_fuzz.cpp: 0 EIO, 1 ENOSPC, 3 EROFS, 4 EACCES,
# 7 EEXIST), the calls that succeed first and the times (top bit: for ever). The reader opens
# six times before the save, which opens VARIAS.DAT and then VARIAS.DAT.new.
keys='\x02 \r\x00\x51M\x1b\x1b\x1b'
reader_seed reader_faults open-new-refused long "$keys" '\x00\x04\x07\x01'
reader_seed reader_faults write-full long "$keys" '\x02\x01\x00\x01'
reader_seed reader_faults sync-fails long "$keys" '\x04\x00\x00\x01'
reader_seed reader_faults rename-fails long "$keys" '\x0c\x00\x00\x01'
reader_seed reader_faults read-fails short '\x03 S\x1b' '\x01\x00\x02\x01'
reader_seed reader_faults folder-unreadable long "$keys" '\x0a\x00\x00\x01'
reader_seed reader_faults new-exists-then-write-fails long "$keys" \
  '\x00\x07\x07\x01\x02\x00\x00\x01'
# Found by this target before the save was made safe: a read-only medium retried for ever
# without a way out, and a refused new file then a failed write in place emptied VARIAS.DAT.
reader_seed reader_faults read-only-for-ever long "$keys" '\x00\x03\x06\x80'
reader_seed reader_faults new-refused-then-write-fails long "$keys" '\x00\x04\x07\x01\x02\x01\x00\x01'
# And a VARIAS.DAT longer than its record, saved in place with every flush failing: the new
# record over the old one's bytes left the old tail behind it.
mkdir -p "$work/long-tail"
cp "$work/long"/* "$work/long-tail"/
printf '\x5a' >>"$work/long-tail/VARIAS.DAT"
reader_seed reader_faults longer-in-place-sync-fails long-tail "$keys" '\x00\x04\x07\x01\x04\x00\x00\x80'
# Saved whole, the same file lost its tail.
reader_seed reader longer-mark-leave long-tail "$keys"

# key_decoder: records of a header (low 7 bits: half the milliseconds since the last; top bit:
# ask for keys first), a length, the bytes.
mkdir -p "$corpus/key_decoder"
printf '\x00\x03\x1b[A\x05\x06\x1b[1;5D\x05\x03\x1bOP\x05\x02\xc3\xa1\x05\x01q' \
  >"$corpus/key_decoder/keys"
printf '\x00\x01\x1b\x1e\x01x\x00\x01\x1b\x9e\x01y' >"$corpus/key_decoder/lone-escape"
printf '\x00\x02\x1bx\x05\x05\x1b\x1b[6~\x05\x04\x1b[[A\x05\x05\x1b[24~' \
  >"$corpus/key_decoder/alt-and-consoles"
printf '\x00\x02\x1b[\x0a\x02\x31\x3b\x0a\x02\x31\x3b\x0a\x02\x31\x3b\x0a\x01\x7e' \
  >"$corpus/key_decoder/slow-sequence"

# issue_source: our sources.
mkdir -p "$corpus/issue_source"
cp "$work/long.txt" "$corpus/issue_source/long"
cp "$work/short.txt" "$corpus/issue_source/short"
printf '@issue X\n@entry\n@mark 9\n\xe2\x82\xac\t\x07\r\n@bad\n@@ok\n' >"$corpus/issue_source/errors"
for input in "${found[@]}"; do cp "$work/found/${input//\//-}" "$corpus/$input"; done

# check: PANTALLA.DAT, titulos.DAT, VARIAS.DAT, then the files that are missing (bits 0-2).
issue odd <<'SOURCE'
@issue-bytes 0341420d00ff
@entry-bytes 0341420d
@start 5
@entry B
@author C
@line-bytes 02610d
@trailer-bytes 01020304
SOURCE
mkdir -p "$corpus/check"
for name in long short odd; do
  reader_seed check "$name" "$name" '\x00'
done
reader_seed check no-contents short '\x02'
{ head -c 2000 "$work/short/PANTALLA.DAT"; sep; cat "$work/short/titulos.DAT"; sep;
  cat "$work/short/VARIAS.DAT" "$work/short/VARIAS.DAT"; } >"$corpus/check/damaged"

# unpack: the number of pages less 1 and of entries, then VARIAS.DAT, titulos.DAT, PANTALLA.DAT.
mkdir -p "$corpus/unpack"
for name in long short odd; do
  pages=$(($(stat -c %s "$work/$name/PANTALLA.DAT") / 1579))
  entries=$(($(stat -c %s "$work/$name/titulos.DAT") / 227))
  {
    printf "\\x$(printf %02x $((pages - 1)))\\x$(printf %02x "$entries")"
    cat "$work/$name/VARIAS.DAT" "$work/$name/titulos.DAT" "$work/$name/PANTALLA.DAT"
  } >"$corpus/unpack/$name"
done
# packed: the short issue as zine builds it into a zip, in LZH, in a tar.gz, on a small image.
mkdir -p "$corpus/packed"
"$zine" build "$work/short.txt" -o "$corpus/packed/short.zip" >/dev/null 2>&1
short=("$work/short/PANTALLA.DAT" "$work/short/titulos.DAT" "$work/short/VARIAS.DAT")
python3 "$here/../support/lzh_stored.py" "$corpus/packed/short.lzh" "${short[@]}"
tar -czf "$corpus/packed/short.tar.gz" -C "$work" short
# 80 sectors of 512 bytes: room for the short issue and no more.
mformat -C -i "$corpus/packed/short.img" -T 80 -h 1 -s 80 -r 1 :: &&
  mcopy -i "$corpus/packed/short.img" "${short[@]}" ::
