#!/usr/bin/env bash
# The browser suite's modules (playwright-core), installed from package-lock.json before its
# tests start. Left alone when node_modules already holds what the lock names; without npm there
# is nothing to install, and the browser tests skip and say so. Where npm cannot reach its
# registry this skips, and so do they: the browser suite alone is left out.
# Usage: setup.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  echo "browser modules: no Node.js and npm, nothing installed"
  exit 0
fi
# npm ci records what it installed in node_modules/.package-lock.json.
if node -e '
  const fs = require("fs"), dir = process.argv[1];
  const read = (file) => JSON.parse(fs.readFileSync(`${dir}/${file}`, "utf8")).packages;
  const wanted = read("package-lock.json"), installed = read("node_modules/.package-lock.json");
  const same = Object.entries(wanted).every(([path, entry]) => path === "" ||
    (installed[path]?.version === entry.version && fs.existsSync(`${dir}/${path}/package.json`)));
  process.exit(same ? 0 : 1);' "$here" 2>/dev/null; then
  echo "browser modules: node_modules is as package-lock.json names it"
  exit 0
fi
if ! said=$(npm ci --prefix "$here" --no-audit --no-fund --loglevel=error --fetch-retries=1 \
  --fetch-retry-mintimeout=2000 2>&1); then
  echo "browser modules: skipped: npm ci --prefix tests/browser failed" \
    "($(grep -m1 '^npm \(ERR!\|error\) code ' <<<"$said" || echo "${said%%$'\n'*}"))"
  exit 77
fi
