// The index pages of a shelf that `zine export web` wrote: a search for words across every page
// of every issue, over window.lectorShelf (search.js, written with the site and fetched only
// when a search starts), folding case and accents by the table zine's own search folds by,
// which search.js carries. Each line found links to the reader at its page.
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

// Node loads this file for the search's tests; the page itself runs only in a browser. The
// page shows its list without any of the search's data, which loads once a search starts.
if (typeof document !== "undefined") (() => {
  const kShown = 200; // results listed at most; the count says how many more
  const form = document.getElementById("search");
  const words = document.getElementById("q");
  const results = document.getElementById("results");
  // Where the site has the shelf's own search (shelf_search.js), the form is its.
  if (!form || !words || !results || document.querySelector('script[src="shelf_search.js"]')) return;
  let loading = null; // the promise of search.js, from the first search on

  function loadShelf() {
    loading ??= new Promise((resolve) => {
      const script = document.createElement("script");
      script.src = "search.js";
      script.onload = () => resolve(Array.isArray(window.lectorShelf?.issues) ? window.lectorShelf : null);
      script.onerror = () => resolve(null);
      document.head.append(script);
    });
    return loading;
  }

  function link(href, text) {
    const a = document.createElement("a");
    a.href = href;
    a.textContent = text;
    return a;
  }

  function hitItem(hit) {
    const item = document.createElement("li");
    const where = link(`${hit.folder}/index.html#page=${hit.page}`, `${hit.issue} · Página ${hit.page}`);
    where.className = "where";
    const line = document.createElement("span");
    line.className = "line";
    line.textContent = hit.line;
    item.append(where, " ", line);
    if (hit.textPages) item.append(" ", link(`${hit.folder}/pagina-${hit.page}.html`, "como texto"));
    return item;
  }

  function said(text) {
    const p = document.createElement("p");
    p.id = "found";
    p.textContent = text;
    return p;
  }

  async function show() {
    const asked = words.value;
    if (!asked.trim()) {
      results.replaceChildren();
      return;
    }
    const shelf = await loadShelf();
    if (words.value !== asked) return; // typed on meanwhile: that search shows instead
    if (!shelf) {
      results.replaceChildren(said("No se pudo cargar la búsqueda (search.js)."));
      return;
    }
    if (!fold(asked, shelf.fold).trim()) {
      results.replaceChildren();
      return;
    }
    const found = findLines(shelf, asked);
    const count = found.length;
    let text = count === 0 ? "Nada encontrado."
      : count === 1 ? "1 línea encontrada." : `${count} líneas encontradas.`;
    if (count > kShown) text += ` Se muestran las ${kShown} primeras.`;
    const list = document.createElement("ol");
    list.append(...found.slice(0, kShown).map(hitItem));
    results.replaceChildren(said(text), list);
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    show();
  });
  words.addEventListener("input", show);
  if (words.value) show(); // kept by the browser on a return to the page
})();
