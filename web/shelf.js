// The index page of a shelf that `zine export web` wrote: a search for words across every page
// of every issue, over window.lectorShelf (search.js, written with the site), folding case and
// accents by the table zine's own search folds by, which search.js carries. Each line found
// links to the reader at its page.
"use strict";

// The text as the search compares it: each character by the shelf's fold (a character it does
// not name as itself), its runs of blanks as one.
function fold(text, folds) {
  let folded = "";
  for (const c of text.replace(/\s+/g, " ")) folded += Object.hasOwn(folds, c) ? folds[c] : c;
  return folded;
}

// Every line of the shelf ({fold, issues}, as search.js has it) that holds the words (folded,
// as one phrase), in the shelf's order: {issue, folder, page, line, textPages}, page from 1.
function findLines(shelf, words) {
  const wanted = fold(words, shelf.fold).trim();
  const found = [];
  if (!wanted) return found;
  for (const issue of shelf.issues) {
    issue.pages.forEach((lines, k) => {
      for (const line of lines) {
        if (fold(line, shelf.fold).includes(wanted)) {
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
  const shelf = window.lectorShelf;
  if (!form || !Array.isArray(shelf?.issues)) return; // no search.js: the list stays

  function link(href, text) {
    const a = document.createElement("a");
    a.href = href;
    a.textContent = text;
    return a;
  }

  function show() {
    const found = findLines(shelf, words.value);
    if (!fold(words.value, shelf.fold).trim()) {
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
