// The web shelf's search and zine search -i find the same lines: a shelf is built from the
// lines of tests/data/fold_cases.tsv, one a page, and exported with the real shelf.js; each
// row's words are then looked for by the exported page's search, over the fold search.js
// carries, and by zine search. Both must give the same lines, the row's own among them
// exactly where the table says yes.
// Usage: node shelf_fold_test.mjs ZINE SHELF_JS CASES_TSV
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import vm from "node:vm";

const [zine, shelfScript, casesPath] = process.argv.slice(2).map((arg) => path.resolve(arg));
const rows = fs.readFileSync(casesPath, "utf8").split("\n")
  .filter((line) => line !== "" && !line.startsWith("#"))
  .map((line) => {
    const [words, text, found, ...rest] = line.split("\t");
    assert.ok(["yes", "no"].includes(found) && rest.length === 0, `a row of ${casesPath}: ${line}`);
    return { words, text, found: found === "yes" };
  });
assert.ok(rows.length > 0, `${casesPath} holds no cases`);

const work = fs.mkdtempSync(path.join(os.tmpdir(), "shelf-fold-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));
const at = (...parts) => path.join(work, ...parts);
function zineRun(args, statuses = [0]) {
  const run = spawnSync(zine, args, { cwd: work, encoding: "utf8" });
  assert.ok(statuses.includes(run.status), `zine ${args.join(" ")}: ${run.status} ${run.stderr}`);
  return run.stdout;
}

// Row k's line is the only line of page k + 1.
fs.writeFileSync(at("casos.txt"),
  `@issue Pliegues\n@entry Casos\n${rows.map((row) => row.text).join("\n@page\n")}\n`);
zineRun(["build", "casos.txt", "shelf/casos"]);
fs.mkdirSync(at("reader"));
for (const name of ["lector.css", "lector.js", "page.js", "shelf.css"]) {
  fs.writeFileSync(at("reader", name), name);
}
fs.writeFileSync(at("reader", "index.html"), '<head><link rel="stylesheet" href="lector.css"><script src="lector.js" defer></script><script src="page.js" defer></script></head><body data-issue="">\n');
fs.copyFileSync(shelfScript, at("reader", "shelf.js"));
zineRun(["export", "web", "shelf", "site", "--reader", "reader"]);

const page = vm.createContext({ window: {} });
for (const script of ["search.js", "shelf.js"]) {
  vm.runInContext(fs.readFileSync(at("site", script), "utf8"), page, { filename: script });
}
const shelf = page.window.lectorShelf;

let failures = 0;
rows.forEach((row, k) => {
  const web = page.findLines(shelf, row.words).map((hit) => `${hit.page}: ${hit.line}`);
  const out = zineRun(["search", "-i", "--json", "--", row.words, "shelf"], [0, 1]);
  const search = JSON.parse(out).matches.filter((match) => match.kind === "page")
    .map((match) => `${match.page}: ${match.text.trim()}`);
  const own = web.includes(`${k + 1}: ${row.text.trim()}`);
  if (JSON.stringify(web) !== JSON.stringify(search) || own !== row.found) {
    failures++;
    console.error(`"${row.words}": the web shelf finds ${JSON.stringify(web)}, zine search ` +
      `${JSON.stringify(search)}; the table says ${row.found ? "yes" : "no"} for "${row.text}"`);
  }
});
if (failures) process.exit(1);
console.log(`${rows.length} rows: the web shelf and zine search find the same lines`);
