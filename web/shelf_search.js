// The shelf's search: words typed are folded by the index's table (zine search's), each looked up
// in the one shard its first letters name, and bring the postings of their stem (the export
// stemmed them; the page needs no stemmer); the last word, while it is being typed, brings those
// of every word it starts. Pages, contents entries and issue names are ranked by the sum of
// their words' BM25 scores, those holding more of the words first, and each shows an excerpt
// with the words marked. Every file is a script that assigns into self.lectorSearch, so that
// it loads from file:// as from a server; nothing loads until a search starts.
"use strict";

const kWordCharacter = /^[a-z0-9ßþ]$/;
const kShown = 10; // results listed at a time: each loads its excerpt
const kExcerptLength = 160; // characters of a page's text about its first match
const kCompletion = 0.8; // a word begun weighs this much of one typed whole
const kCompletions = 16; // stems a word begun brings at most

function foldedCharacter(c, fold) {
  return Object.hasOwn(fold, c) ? fold[c] : c;
}

// The words of a text, folded, with where each stands in it: [{word, start, end}].
function wordsIn(text, fold) {
  const words = [];
  let word = "", start = 0, at = 0;
  for (const c of text) {
    const folded = foldedCharacter(c, fold);
    if (kWordCharacter.test(folded)) {
      if (!word) start = at;
      word += folded;
    } else if (word) {
      words.push({ word, start, end: at });
      word = "";
    }
    at += c.length;
  }
  if (word) words.push({ word, start, end: at });
  return words;
}

// The shards' keys from index.js's text of them: each is the count of letters it shares with
// the key before it, then the rest of it; blanks part them.
function shardKeys(text) {
  const keys = [];
  for (const coded of text ? text.split(" ") : []) {
    keys.push([...(keys[keys.length - 1] ?? "")].slice(0, Number(coded[0])).join("") + coded.slice(1));
  }
  return keys;
}

// The shard that holds the word: the one whose key is the longest start of it; -1 for none.
function shardFor(word, keys) {
  const letters = [...word];
  for (let n = letters.length; n >= 0; n--) {
    const shard = keys.indexOf(letters.slice(0, n).join(""));
    if (shard >= 0) return shard;
  }
  return -1;
}

// Whether the shard of a word begun holds every word it starts: no shard is keyed by more of it.
function holdsAllBegun(word, keys) {
  return !keys.some((key) => key.length > word.length && key.startsWith(word));
}

// The stems a term brings from its shard, each with its weight, and the words they stand for.
function stemsOf(term, shard, begun) {
  const stems = new Map();
  if (Object.hasOwn(shard.words, term)) stems.set(shard.words[term], 1);
  if (begun) {
    // The commonest stems of the words begun, so that a short start costs little.
    const begunStems = [...new Set(Object.keys(shard.words).filter((word) => word.startsWith(term))
      .map((word) => shard.words[word]))].filter((stem) => !stems.has(stem));
    begunStems.sort((a, b) => shard.stems[b][0] - shard.stems[a][0]);
    for (const stem of begunStems.slice(0, kCompletions)) stems.set(stem, kCompletion);
  }
  const words = Object.keys(shard.words).filter((word) => stems.has(shard.words[word]));
  return { stems, words };
}

// Each document's best score for the term, by "issue document": {issue, document, score}.
function termScores(stems, shard) {
  const scores = new Map();
  let cut = false;
  for (const [stem, weight] of stems) {
    const postings = shard.stems[stem];
    cut ||= postings[0] > (postings.length - 1) / 3;
    for (let k = 1, issue = 0; k < postings.length; k += 3) {
      issue += postings[k];
      const key = `${issue} ${postings[k + 1]}`;
      const score = postings[k + 2] * weight;
      if (!(scores.get(key)?.score >= score)) scores.set(key, { issue, document: postings[k + 1], score });
    }
  }
  return { scores, cut };
}

// The documents that the terms find, best first (more terms found, then the higher sum), the
// words to mark, and whether some stem's postings were cut to its best ones. shards[k] is the
// shard of terms[k], or undefined where none holds it.
function rank(terms, shards, begunLast) {
  const found = new Map();
  const marked = new Set();
  let cut = false;
  terms.forEach((term, k) => {
    if (!shards[k]) return;
    const { stems, words } = stemsOf(term, shards[k], begunLast && k === terms.length - 1);
    words.forEach((word) => marked.add(word));
    const scores = termScores(stems, shards[k]);
    cut ||= scores.cut;
    for (const [key, hit] of scores.scores) {
      const sum = found.get(key) ?? { issue: hit.issue, document: hit.document, score: 0, terms: 0 };
      sum.score += hit.score;
      sum.terms++;
      found.set(key, sum);
    }
  });
  const hits = [...found.values()].sort((a, b) => b.terms - a.terms || b.score - a.score ||
    a.issue - b.issue || a.document - b.document);
  return { hits, marked, cut };
}

// The part of a document's text to show, about its first marked word, as pieces
// [{text, marked}] to put in the page as they are.
function excerpt(text, marked, fold) {
  const words = wordsIn(text, fold).filter((w) => marked.has(w.word));
  const first = words[0]?.start ?? 0;
  // All of a short text; else from the start of its line, or from a word some way before it,
  // to a word's end.
  let start = text.length <= kExcerptLength ? 0
    : Math.max(text.lastIndexOf("\n", first) + 1, first - kExcerptLength / 4);
  if (start > 0 && /\S/.test(text[start - 1])) start = Math.min(first, text.indexOf(" ", start) + 1 || first);
  let end = Math.min(text.length, start + kExcerptLength);
  if (end < text.length && text.lastIndexOf(" ", end) > first) end = text.lastIndexOf(" ", end);
  const pieces = [];
  let at = start;
  for (const word of words) {
    if (word.start < at || word.end > end) continue;
    pieces.push({ text: text.slice(at, word.start), marked: false }, { text: text.slice(word.start, word.end), marked: true });
    at = word.end;
  }
  pieces.push({ text: text.slice(at, end), marked: false });
  for (const piece of pieces) piece.text = piece.text.replace(/\s+/g, " ");
  if (start > 0) pieces[0].text = "…" + pieces[0].text.trimStart();
  if (end < text.length) pieces[pieces.length - 1].text = pieces[pieces.length - 1].text.trimEnd() + "…";
  return pieces;
}

// Where a document opens and how the result names it: the issue's name, a page of it (and its
// text page where zine export html wrote them), or a contents entry. `piece` is its excerpt
// file ({issue: [name, pages, text pages], texts}), `text` its own there ([text, page] for an
// entry).
function placeOf(folder, document, piece, text, words) {
  const [name, pages, textPages] = piece.issue;
  const reader = `${folder}/index.html`;
  const q = `&q=${encodeURIComponent(words)}`;
  if (document === 0) return { href: reader, where: name, text };
  if (document <= pages) {
    return { href: `${reader}#page=${document}${q}`, where: `${name} · página ${document}`, text,
      asText: textPages ? `${folder}/pagina-${document}.html` : "" };
  }
  const [entry, page] = text;
  const opens = page >= 1 && page <= pages;
  return { href: opens ? `${reader}#page=${page}${q}` : `${reader}#contents`,
    where: `${name} · sumario${opens ? `, página ${page}` : ""}`, text: entry };
}

// Node loads this file for the search's tests; the page itself runs only in a browser.
if (typeof document !== "undefined" && document.getElementById("results")) {
  const kWait = 50; // ms after the last keystroke before a search
  const form = document.getElementById("search");
  const input = document.getElementById("q");
  const results = document.getElementById("results");
  const store = (self.lectorSearch ||= {});
  const loading = new Map();
  let latest = 0;
  let timer = 0;

  // The script's value once it has run: it assigns store[key].
  function load(key, src) {
    if (Object.hasOwn(store, key)) return Promise.resolve(store[key]);
    if (!loading.has(key)) {
      loading.set(key, new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = src;
        script.onload = () => {
          script.remove();
          resolve(store[key]);
        };
        script.onerror = () => {
          loading.delete(key);
          script.remove();
          reject(new Error(`${src} did not load`));
        };
        document.head.append(script);
      }));
    }
    return loading.get(key);
  }

  const loadShard = (number) => load(`shard/${number}`, `search/${number}.js`);
  const loadPiece = (folder, number) => load(`${folder}/${number}`, `${folder}/search-${number}.js`);

  function say(text) {
    const p = document.createElement("p");
    p.className = "found";
    p.textContent = text;
    return p;
  }

  function countText(count, cut) {
    if (count === 0) return "Nada encontrado.";
    const some = count === 1 ? "1 resultado" : `${cut ? "Más de " : ""}${count} resultados`;
    return some + ".";
  }

  function item(place, marked, fold) {
    const li = document.createElement("li");
    const a = document.createElement("a");
    a.href = place.href;
    a.className = "where";
    a.textContent = place.where;
    const p = document.createElement("p");
    p.className = "excerpt";
    for (const piece of excerpt(place.text, marked, fold)) {
      if (!piece.marked) p.append(piece.text);
      else p.append(Object.assign(document.createElement("mark"), { textContent: piece.text }));
    }
    li.append(a);
    if (place.asText) {
      li.append(" ", Object.assign(document.createElement("a"), { href: place.asText, textContent: "como texto" }));
    }
    li.append(p);
    return li;
  }

  // The items of the results from the `from`th on, once their excerpts have loaded.
  async function itemsFrom(found, from) {
    const { index, hits, marked, terms } = found;
    const shown = hits.slice(from, from + kShown);
    const pieces = await Promise.all(shown.map((hit) =>
      loadPiece(index.issues[hit.issue], Math.floor(hit.document / index.piece))));
    const places = shown.map((hit, k) => placeOf(index.issues[hit.issue], hit.document, pieces[k],
      pieces[k].texts[hit.document % index.piece], terms.join(" ")));
    tellApart(found, places, shown.map((hit, k) => [pieces[k].issue[0], index.issues[hit.issue]]));
    return places.map((place) => item(place, marked, index.fold));
  }

  // Copies of one issue under one name are told apart by their folders, as the chooser does.
  function tellApart(found, places, namesAndFolders) {
    const folders = (found.folders ??= new Map());
    for (const [name, folder] of namesAndFolders) {
      if (!folders.has(name)) folders.set(name, new Set());
      folders.get(name).add(folder);
    }
    places.forEach((place, k) => {
      const [name, folder] = namesAndFolders[k];
      if (folders.get(name).size > 1) place.where += ` [${folder}]`;
    });
  }

  // A button under the list for the next results, while there are.
  function moreButton(found, list, run) {
    if (list.children.length >= found.hits.length) return [];
    const more = Object.assign(document.createElement("button"), { type: "button", className: "more",
      textContent: "Más resultados" });
    more.addEventListener("click", () => itemsFrom(found, list.children.length).then((items) => {
      if (run !== latest) return;
      list.append(...items);
      more.replaceWith(...moreButton(found, list, run));
    }).catch(failed(run)));
    return [more];
  }

  // index.js, its shards' keys read once.
  const loadIndex = () => load("index", "search/index.js").then((index) => {
    index.keys ??= shardKeys(index.shards);
    return index;
  });

  async function show(query, run) {
    const index = await loadIndex();
    const words = wordsIn(query, index.fold);
    const terms = [...new Set(words.map((w) => w.word))];
    const typing = words.length > 0 && words[words.length - 1].end === query.length;
    const last = terms[terms.length - 1];
    const begun = typing && last?.length >= 2 && holdsAllBegun(last, index.keys);
    const numbers = terms.map((term) => shardFor(term, index.keys));
    const shards = await Promise.all(numbers.map((n) => (n >= 0 ? loadShard(n) : undefined)));
    const found = { index, terms, ...rank(terms, shards, begun) };
    const items = await itemsFrom(found, 0);
    if (run !== latest) return;
    const list = Object.assign(document.createElement("ol"), { className: "hits" });
    list.append(...items);
    results.replaceChildren(say(countText(found.hits.length, found.cut)),
      ...(items.length ? [list, ...moreButton(found, list, run)] : []));
    results.dataset.query = query;
  }

  const failed = (run) => (error) => {
    if (run === latest) results.replaceChildren(say(`No se pudo buscar: ${error.message}.`));
  };

  function search() {
    clearTimeout(timer);
    const query = input.value;
    const run = ++latest;
    const url = new URL(location.href);
    if (query.trim()) url.searchParams.set("q", query);
    else url.searchParams.delete("q");
    history.replaceState(history.state, "", url);
    if (!query.trim()) {
      results.replaceChildren();
      results.dataset.query = query;
      return;
    }
    show(query, run).catch(failed(run));
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    search();
  });
  // While the words are typed, what they will need is fetched: the index, and the shards of the
  // words ended, and of the word being typed once every word it may become is in one.
  function prefetch() {
    loadIndex().then((index) => {
      const words = wordsIn(input.value, index.fold);
      const known = words.filter((w) => w.end < input.value.length || holdsAllBegun(w.word, index.keys));
      for (const { word } of known) {
        const shard = shardFor(word, index.keys);
        if (shard >= 0) loadShard(shard).catch(() => {}); // the search itself says what failed
      }
    }, () => {});
  }

  input.addEventListener("input", () => {
    clearTimeout(timer);
    timer = setTimeout(search, kWait);
    prefetch();
  });
  const asked = new URLSearchParams(location.search).get("q");
  if (asked) input.value = asked;
  if (input.value.trim()) search();
}
