// The index page of a shelf that `zine export web` wrote: a search for words across every page
// of every issue, over window.lectorShelf (search.js, written with the site), folding case and
// accents as zine folds them. Each line found links to the reader at its page.
"use strict";

// The letters of code page 437 that fold to a bare one (its bytes 0x80 to 0xA5), and those
// bare letters, '.' where the byte is no letter.
const kAccented = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑ";
const kBare = "cueaaaaceeeiiiaaeaaooouuyou.....aiounn";
const kFolded = new Map([...kAccented].map((c, k) => [c, kBare[k]]).filter(([, b]) => b !== "."));

// A character as the search compares it: ASCII in lower case, the accented letters of the
// screen as bare ones; a letter a keyboard types that the screen lacks (Á, Õ) by its base
// letter; any other as itself.
function foldCharacter(c) {
  if (c >= "A" && c <= "Z") return c.toLowerCase();
  const folded = kFolded.get(c);
  if (folded) return folded;
  const parts = c.normalize("NFD");
  if (parts.length > 1 && /^[A-Za-z]\p{M}+$/u.test(parts)) return foldCharacter(parts[0]);
  return c;
}

// The text folded, its runs of blanks as one.
function fold(text) {
  let folded = "";
  for (const c of text.replace(/\s+/g, " ")) folded += foldCharacter(c);
  return folded;
}

// Every line of the shelf that holds the words (folded, as one phrase), in the shelf's order:
// {issue, folder, page, line, textPages}, page from 1.
function findLines(shelf, words) {
  const wanted = fold(words).trim();
  const found = [];
  if (!wanted) return found;
  for (const issue of shelf) {
    issue.pages.forEach((lines, k) => {
      for (const line of lines) {
        if (fold(line).includes(wanted)) {
          found.push({ issue: issue.name, folder: issue.folder, page: k + 1, line: line.trim(),
            textPages: issue.textPages });
        }
      }
    });
  }
  return found;
}

// Node loads this file for the search's tests; the page itself runs only in a browser.
if (typeof document !== "undefined") (() => {
  const kShown = 200; // results listed at most; the count says how many more
  const form = document.getElementById("search");
  const words = document.getElementById("words");
  const said = document.getElementById("found");
  const results = document.getElementById("results");
  if (!form || !Array.isArray(window.lectorShelf)) return; // no search.js: the list stays

  function link(href, text) {
    const a = document.createElement("a");
    a.href = href;
    a.textContent = text;
    return a;
  }

  function show() {
    const found = findLines(window.lectorShelf, words.value);
    if (!fold(words.value).trim()) {
      said.textContent = "";
      results.replaceChildren();
      return;
    }
    const count = found.length;
    said.textContent = count === 0 ? "Nada encontrado."
      : count === 1 ? "1 línea encontrada." : `${count} líneas encontradas.`;
    if (count > kShown) said.textContent += ` Se muestran las ${kShown} primeras.`;
    results.replaceChildren(...found.slice(0, kShown).map((hit) => {
      const item = document.createElement("li");
      const where = link(`${hit.folder}/index.html#page=${hit.page}`,
        `${hit.issue} · Página ${hit.page}`);
      where.className = "where";
      const line = document.createElement("span");
      line.className = "line";
      line.textContent = hit.line;
      item.append(where, " ", line);
      if (hit.textPages) {
        item.append(" ", link(`${hit.folder}/pagina-${hit.page}.html`, "como texto"));
      }
      return item;
    }));
  }

  form.hidden = false;
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    show();
  });
  words.addEventListener("input", show);
  if (words.value) show(); // kept by the browser on a return to the page
})();
