// The shelf index's search: the fold search.js hands it applied to words and lines alike, blanks
// as one, and which lines it finds in what order. Which characters fold to which is zine's
// table, held to tests/data/fold_cases.tsv by shelf_fold_test.mjs.
// Usage: node shelf_search_test.mjs SHELF_JS
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const [scriptPath] = process.argv.slice(2);
const context = vm.createContext({});
vm.runInContext(readFileSync(scriptPath, "utf8"), context, { filename: scriptPath });
const { fold, findLines } = context;

// A few folds, as search.js gives them; what they do not name is itself.
const folds = { "Ó": "o", "ó": "o", "Ñ": "n", "ñ": "n" };
for (const c of "ABCDEFGHIJKLMNOPQRSTUVWXYZ") folds[c] = c.toLowerCase();
for (const [text, folded] of [
  ["CANCIÓN", "cancion"],
  ["Ñandú", "nandú"],
  ["dos   espacios\ty tab", "dos espacios y tab"],
]) {
  assert.equal(fold(text, folds), folded, `fold(${text})`);
}

const shelf = {
  fold: folds,
  issues: [
    { name: "Revista 2", folder: "Revista-2", textPages: true,
      pages: [["  La Canción del verano", "otra línea"], ["", "sin canciones"]] },
    { name: "Revista 10", folder: "Revista-10", textPages: false,
      pages: [["CANCIÓN en mayúsculas"]] },
  ],
};
const found = (words) => Array.from(findLines(shelf, words), (hit) => `${hit.folder}:${hit.page}:${hit.line}`);
// A phrase typed in any case, with or without accents, finds each line that holds it, in the
// shelf's order, trimmed; words apart in the line are no match; blank words find nothing.
assert.deepEqual(found("cancion"), ["Revista-2:1:La Canción del verano", "Revista-2:2:sin canciones",
  "Revista-10:1:CANCIÓN en mayúsculas"]);
assert.deepEqual(found("  CANCIÓN   DEL "), ["Revista-2:1:La Canción del verano"]);
assert.deepEqual(found("cancion verano"), []);
assert.deepEqual(found("   "), []);
assert.equal(findLines(shelf, "mayúsculas")[0].textPages, false);
console.log("the search's cases agree");
