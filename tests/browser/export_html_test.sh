#!/usr/bin/env bash
# The demo's web export in headless Chromium, judged against `zine shot` of the same pages.
# Exits 77 (skipped) where Chromium, Node.js or playwright-core is missing, and says which.
# Usage: export_html_test.sh ZINE
set -uo pipefail

zine=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
chromium=$(command -v chromium-headless-shell || true)
missing=()
[ -n "$chromium" ] || missing+=("chromium-headless-shell (apt-get install chromium-headless-shell)")
command -v node >/dev/null || missing+=("node (apt-get install npm)")
[ -d "$here/node_modules/playwright-core" ] || missing+=("playwright-core (npm ci --prefix tests/browser)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: the browser tests need ${missing[*]}"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$zine" build "$here/../../examples/demo/demo.txt" "$work/demo" >/dev/null || exit 1
"$zine" export html "$work/demo" "$work/site" >/dev/null || exit 1
mkdir "$work/shots"
pages=(1 2 3 16)
for page in "${pages[@]}"; do
  "$zine" shot "$work/demo" --page "$page" -o "$work/shots/page-$page.png" || exit 1
  "$zine" shot "$work/demo" --page "$page" -o "$work/shots/page-$page.txt" || exit 1
done
node "$here/export_html_test.mjs" "$chromium" "$work/site" "$work/shots" "${pages[@]}"
