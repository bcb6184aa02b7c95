// The shelf index's search: the folding of case and accents, and which lines it finds.
// Usage: node shelf_search_test.mjs SHELF_JS
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const [scriptPath] = process.argv.slice(2);
const context = vm.createContext({});
vm.runInContext(readFileSync(scriptPath, "utf8"), context, { filename: scriptPath });
const { fold, findLines } = context;

// [text, folded]: ASCII lowered; the screen's accented letters bare, capitals too (Ñ, É, Ü, Å);
// æ as a; what a keyboard types beyond the screen's letters by its base (Á, Ó, õ); signs and
// other letters as they are; blanks as one.
const kFolds = [
  ["Canción", "cancion"],
  ["PINGÜINO Ñandú", "pinguino nandu"],
  ["ÉÇÅÄÖÜæÆ", "ecaaouaa"],
  ["ÁÍÓÚÀõ", "aiouao"],
  ["¢£¥₧ƒ ß Σ ½", "¢£¥₧ƒ ß Σ ½"],
  ["dos   espacios\ty tab", "dos espacios y tab"],
];
for (const [text, folded] of kFolds) assert.equal(fold(text), folded, `fold(${text})`);

const shelf = [
  { name: "Revista 2", folder: "Revista-2", textPages: true,
    pages: [["  La Canción del verano", "otra línea"], ["", "sin canciones"]] },
  { name: "Revista 10", folder: "Revista-10", textPages: false,
    pages: [["CANCIÓN en mayúsculas"]] },
];
const found = (words) => Array.from(findLines(shelf, words), (hit) => `${hit.folder}:${hit.page}:${hit.line}`);
// A phrase typed in any case, with or without accents, finds each line that holds it, in the
// shelf's order, trimmed; words apart in the line are no match; blank words find nothing.
assert.deepEqual(found("cancion"), ["Revista-2:1:La Canción del verano", "Revista-2:2:sin canciones",
  "Revista-10:1:CANCIÓN en mayúsculas"]);
assert.deepEqual(found("  CANCIÓN   DEL "), ["Revista-2:1:La Canción del verano"]);
assert.deepEqual(found("cancion verano"), []);
assert.deepEqual(found("   "), []);
assert.equal(findLines(shelf, "mayusculas")[0].textPages, false);
console.log(`${kFolds.length} folds and the search's cases agree`);
