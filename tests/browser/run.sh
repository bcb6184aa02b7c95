#!/usr/bin/env bash
# The browser suite: the web build (make web) in headless Chromium, driven by playwright-core
# from npm, judged by lector_browser_judge. Skipped, saying why, where the web build, Node.js or
# Chromium is missing; playwright-core comes from package-lock.json (setup.sh, run before).
# Usage: run.sh ZINE JUDGE SITE [TEST_FILE...] (every tests/browser/*.test.mjs when none)
set -uo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 ZINE JUDGE SITE [TEST_FILE...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
skip() {
  echo "browser: skipped: $*"
  exit 77
}

[[ -f $3/lector.js ]] || skip "no web build in $3 (make web needs emscripten)"
command -v node >/dev/null && command -v npm >/dev/null || skip "no Node.js and npm"
# Users' browsers may live elsewhere than Debian puts them: LECTOR_CHROMIUM names one.
chromium=${LECTOR_CHROMIUM:-$(command -v chromium-headless-shell || command -v chromium || true)}
[[ -n $chromium ]] || skip "no Chromium (Debian's chromium-headless-shell or chromium)"
[[ -d $here/node_modules/playwright-core ]] ||
  skip "no playwright-core (npm ci --prefix tests/browser)"

export LECTOR_ZINE=$(realpath "$1") LECTOR_BROWSER_JUDGE=$(realpath "$2") LECTOR_WEB_SITE=$(realpath "$3")
export LECTOR_CHROMIUM=$chromium LECTOR_SOURCE_DIR=$(cd "$here/../.." && pwd)
files=("${@:4}")
[[ ${#files[@]} -gt 0 ]] || files=("$here"/*.test.mjs)
exec node --test --test-concurrency=1 "${files[@]}"
