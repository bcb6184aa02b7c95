#!/usr/bin/env bash
# The time `zine export web` takes for a shelf of 20 issues (the demo under 20 names), and the
# size of the site it writes, in all and for the index's own files. Reports; never fails on a
# figure.
# Usage: shelf_export_bench.sh ZINE [READER]
set -euo pipefail
zine=$(realpath "$1")
reader=${2:-}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -z $reader ]]; then reader=$("$zine" export web --help | sed -n 's/.*--reader TEXT=//p'); fi
if [[ ! -f $reader/shelf_search.js ]]; then
  echo "shelf export: skipped: no browser reader in $reader (make web builds it)"
  exit 0
fi
for n in $(seq 1 20); do
  sed "s/^@issue .*/@issue LA DISQUETERA · nº $n/" "$source_dir/examples/demo/demo.txt" >"$work/demo-$n.txt"
  "$zine" build "$work/demo-$n.txt" "$work/shelf/Número $n" >/dev/null
done
runs=3 best=
for run in $(seq 1 $runs); do
  rm -rf "$work/site"
  start=$(date +%s%N)
  "$zine" export web "$work/shelf" "$work/site" --reader "$reader" >/dev/null
  ms=$((($(date +%s%N) - start) / 1000000))
  [[ -z $best || $ms -lt $best ]] && best=$ms
done
size() { du -sb --apparent-size "$@" | awk '{s += $1} END {printf "%.1f", s / 1024}'; }
files=$(find "$work/site" -type f | wc -l)
echo "shelf export, 20 issues: ${best} ms (best of $runs); site $(size "$work/site") KiB in $files files;" \
  "index.html $(size "$work/site/index.html") KiB, search $(size "$work/site/search") KiB," \
  "pictures $(size "$work/site"/*.png) KiB; one issue's folder $(size "$work/site/Numero-1") KiB"
