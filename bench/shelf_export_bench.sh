#!/usr/bin/env bash
# `zine export web` of shelves of 100 and 1,000 issues (the demo, 16 pages, under as many
# names): the time and peak memory it takes (GNU time), and the site it writes: its size and
# files, the index page's bytes (what a visitor fetches first) and one issue's folder. Reports;
# never fails on a figure.
# Usage: shelf_export_bench.sh ZINE [READER] [COUNTS...]
set -euo pipefail
zine=$(realpath "$1")
reader=${2:-}
shift $(($# < 2 ? $# : 2))
counts=("${@:-100}")
[[ $# -gt 0 ]] || counts=(100 1000)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -z $reader ]]; then reader=$("$zine" export web --help | sed -n 's/.*--reader TEXT=//p'); fi
if [[ ! -f $reader/shelf_search.js ]]; then
  echo "shelf export: skipped: no browser reader in $reader (make web builds it)"
  exit 0
fi
if [[ ! -x /usr/bin/time ]]; then
  echo "shelf export: skipped: no GNU time (/usr/bin/time) to measure the peak"
  exit 0
fi
"$zine" build "$source_dir/examples/demo/demo.txt" "$work/demo" >/dev/null
pages=$(grep -c '^@page' "$source_dir/examples/demo/demo.txt")
pages=$((pages + 1))
size() { du -sb --apparent-size "$@" | awk '{s += $1} END {printf "%.1f", s / 1048576}'; }
kib() { awk '{printf "%.1f", $1 / 1024}' <<<"$(stat -c %s "$1")"; }
for n in "${counts[@]}"; do
  rm -rf "$work/shelf" "$work/site" && mkdir "$work/shelf"
  for k in $(seq 1 "$n"); do cp -r "$work/demo" "$work/shelf/Número $k"; done
  /usr/bin/time -f '%e %M' -o "$work/time" \
    "$zine" export web "$work/shelf" "$work/site" --reader "$reader" >/dev/null
  read -r seconds peak <"$work/time"
  files=$(find "$work/site" -type f | wc -l)
  readers=$(find "$work/site" -name lector.js | wc -l)
  largest=$(find "$work/site" -maxdepth 1 \( -name 'index*.html' -o -name 'paginas*.html' \) \
    -printf '%s\n' | sort -n | tail -1)
  echo "shelf export, $n issues of $pages pages: $seconds s" \
    "($(awk -v s="$seconds" -v p=$((n * pages)) 'BEGIN {printf "%.2f", s * 1000 / p}') ms a page)," \
    "peak $(awk -v k="$peak" 'BEGIN {printf "%.0f", k / 1024}') MB;" \
    "site $(size "$work/site") MB in $files files, the reader $readers time(s);" \
    "index.html $(kib "$work/site/index.html") KiB (the largest index page" \
    "$(awk -v b="$largest" 'BEGIN {printf "%.1f", b / 1024}') KiB," \
    "$(kib "$work/site/index.html.gz") KiB gzipped); search $(size "$work/site/search") MB;" \
    "one issue's folder $(size "$work/site/Numero-1") MB"
done
