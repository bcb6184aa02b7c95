// The shelf index's search as the page runs it, over a shelf that zine export web indexed: its
// fold is the table of cases' (the export hands it zine's), words of one stem meet, a word
// being typed finds the words it starts, an author and an issue's name are found, and each
// result opens its page with the words in the excerpt marked.
// Usage: node shelf_search_test.mjs ZINE SHELF_SEARCH_JS CASES_TSV
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import vm from "node:vm";

const [zine, searchScript, casesPath] = process.argv.slice(2).map((arg) => path.resolve(arg));
const work = fs.mkdtempSync(path.join(os.tmpdir(), "shelf-search-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));
const at = (...parts) => path.join(work, ...parts);
function zineRun(args) {
  const run = spawnSync(zine, args, { cwd: work, encoding: "utf8" });
  assert.equal(run.status, 0, `zine ${args.join(" ")}: ${run.stderr}`);
}

const kIssues = {
  gaceta: ["@issue La Gaceta", "@entry Portada", "@author Juana Pérez", "@description Lo del mes",
    "Una revista nueva.", "@page", "@entry Música", "@author Pedro", "@description Canciones",
    "Dos revistas y la CANCION del verano.", "@page", "Nada más."],
  boletin: ["@issue Boletín", "@entry Todo", "@author Luis", "@description Breve",
    "La canción, la canción y la canción.", "@page", "Una revista."],
};
for (const [folder, lines] of Object.entries(kIssues)) {
  fs.writeFileSync(at(`${folder}.txt`), lines.join("\n") + "\n");
  zineRun(["build", `${folder}.txt`, `shelf/${folder}`]);
}
fs.mkdirSync(at("reader"));
for (const name of ["lector.css", "lector.js", "page.js", "shelf.css", "shelf_search.css"]) {
  fs.writeFileSync(at("reader", name), name);
}
fs.writeFileSync(at("reader", "index.html"), '<head><link rel="stylesheet" href="lector.css"><script src="lector.js" defer></script><script src="page.js" defer></script></head><body data-issue="">\n');
fs.copyFileSync(searchScript, at("reader", "shelf_search.js"));
zineRun(["export", "web", "shelf", "site", "--reader", "reader"]);

// The page's functions, and every script of the search run as the page runs them.
const page = vm.createContext({});
page.self = page;
vm.runInContext(fs.readFileSync(at("site", "shelf_search.js"), "utf8"), page);
const run = (file) => vm.runInContext(fs.readFileSync(at("site", file), "utf8"), page);
run("search/index.js");
const index = page.lectorSearch.index;
const keys = page.shardKeys(index.shards);
for (const file of fs.readdirSync(at("site", "search")).filter((f) => f.endsWith(".js"))) run(`search/${file}`);
for (const folder of index.issues) {
  for (const file of fs.readdirSync(at("site", folder)).filter((f) => f.startsWith("search-"))) {
    run(`${folder}/${file}`);
  }
}

// The shards' keys come back from their text as the export split them.
assert.deepEqual(Array.from(page.shardKeys("0 0a 1eb 2c 3a 1ño 0z")), ["", "a", "aeb", "aec", "aeca", "año", "z"]);
assert.deepEqual(Array.from(page.shardKeys("")), []);

// The fold, character for character, holds the table's words in its lines where it says yes.
const foldText = (text) => [...text].map((c) => page.foldedCharacter(c, index.fold)).join("");
for (const line of fs.readFileSync(casesPath, "utf8").split("\n")) {
  if (!line || line.startsWith("#")) continue;
  const [words, text, found] = line.split("\t");
  assert.equal(foldText(text).includes(foldText(words)), found === "yes", `"${words}" in "${text}"`);
}

// What a query finds, as the page lists it: where each result opens and its excerpt, the
// marked words in [brackets].
function search(query, typing = false) {
  const terms = [...new Set(page.wordsIn(query, index.fold).map((w) => w.word))];
  const last = terms[terms.length - 1];
  const begun = typing && page.holdsAllBegun(last, keys);
  const shards = terms.map((term) => page.lectorSearch[`shard/${page.shardFor(term, keys)}`]);
  const { hits, marked } = page.rank(terms, shards, begun);
  return Array.from(hits, (hit) => {
    const folder = index.issues[hit.issue];
    const piece = page.lectorSearch[`${folder}/${Math.floor(hit.document / index.piece)}`];
    const place = page.placeOf(folder, hit.document, piece, piece.texts[hit.document % index.piece],
      terms.join(" "));
    const text = page.excerpt(place.text, marked, index.fold)
      .map((p) => (p.marked ? `[${p.text}]` : p.text)).join("");
    return `${place.href} ${text}`;
  });
}

// A stem's words meet: "revistas" finds "revista"; the shorter page with as much ranks first.
assert.deepEqual(search("REVISTAS"), [
  "boletin/index.html#page=2&q=revistas Una [revista].",
  "gaceta/index.html#page=1&q=revistas Una [revista] nueva.",
  "gaceta/index.html#page=2&q=revistas Dos [revistas] y la CANCION del verano.",
]);
assert.deepEqual(search("cancion").slice(0, 2), [
  "boletin/index.html#page=1&q=cancion La [canción], la [canción] y la [canción].",
  "gaceta/index.html#page=2&q=cancion Música · Pedro · [Canciones]",
]);
// Pages with more of the words come before pages with more of one.
assert.equal(search("canción revista")[0],
  "gaceta/index.html#page=2&q=cancion%20revista Dos [revistas] y la [CANCION] del verano.");
// An author opens the page the entry starts on; the issue's name opens the issue.
assert.deepEqual(search("juana perez"),
  ["gaceta/index.html#page=1&q=juana%20perez Portada · [Juana] [Pérez] · Lo del mes"]);
assert.deepEqual(search("boletín"), ["boletin/index.html [Boletín]"]);
// A word being typed finds the words it starts; typed whole, only its own stem.
assert.deepEqual(search("verano canc", true).slice(0, 1),
  ["gaceta/index.html#page=2&q=verano%20canc Dos revistas y la [CANCION] del [verano]."]);
assert.deepEqual(search("canc"), []);
assert.deepEqual(search("ningunapalabra"), []);
assert.deepEqual(search("  ¿? "), []);

// The excerpt of a long page: the line of its first match, cut about it.
const long = `${"Primera línea sin nada.\n".repeat(20)}${"palabras ".repeat(10)}la revista ${"y más ".repeat(40)}`;
const pieces = page.excerpt(long, new Set(["revista"]), index.fold);
assert.equal(pieces.filter((p) => p.marked).map((p) => p.text).join(), "revista");
assert.match(pieces[0].text, /^…palabras/);
assert.match(pieces[pieces.length - 1].text, /…$/);
console.log("the shelf's search finds, ranks and marks as it should");
