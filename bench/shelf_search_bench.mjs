// The web shelf's search on generated shelves of 100 and 1,000 issues (20 pages each), served on
// 127.0.0.1 to headless Chromium: the search's files, the bytes a first search (a rare word)
// and a second (two common ones) fetch, and the time from the last key to the results at 1x and
// 4x CPU throttle, the median of a few fresh tabs, and the page's ranking alone. One line a
// shelf; never fails on a figure.
// Usage: node shelf_search_bench.mjs (environment as tests/browser/run.sh sets it)
import fs from "node:fs";
import path from "node:path";

let support, shelves;
try {
  support = await import("../tests/browser/support.mjs");
  shelves = await import("../tests/browser/generated_shelf.mjs");
} catch (error) {
  console.log(`shelf search: skipped: ${error.message.split("\n")[0]} (tests/browser/setup.sh fetches the modules)`);
  process.exit(0);
}
const { env, launch, serve, work, zine } = support;
const { generateShelf, searchTab, typeSearch } = shelves;

const kTabs = 3;
const kFirst = "pinguino", kSecond = "revistas del";

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

function searchFiles(site) {
  const folder = path.join(site, "search");
  const sizes = fs.readdirSync(folder).filter((f) => f.endsWith(".js"))
    .map((f) => fs.statSync(path.join(folder, f)).size);
  return `search folder ${kib(sizes.reduce((a, b) => a + b, 0))} in ${sizes.length} files ` +
    `(largest ${kib(Math.max(...sizes))}, index.js ${kib(fs.statSync(path.join(folder, "index.js")).size)})`;
}

// The page's own work for the words once their shards are in: the ranking, the last of them
// taken as being typed (the most work), on the main thread.
function rankingMs(page, words) {
  return page.evaluate((words) => {
    const index = self.lectorSearch.index;
    const terms = [...new Set(wordsIn(words, index.fold).map((w) => w.word))];
    const keys = shardKeys(index.shards);
    const shards = terms.map((term) => self.lectorSearch[`shard/${shardFor(term, keys)}`]);
    const start = performance.now();
    for (let k = 0; k < 10; k++) rank(terms, shards, true);
    return (performance.now() - start) / 10;
  }, words);
}

// The bytes of each search and the times at each rate, over fresh tabs.
async function measure(browser, server, site) {
  const figures = { first: 0, second: 0, ms: {}, ranking: {} };
  for (const rate of [1, 4]) {
    const times = { first: [], second: [] };
    for (let k = 0; k < kTabs; k++) {
      const tab = await searchTab(browser, server.url, site, server.url, rate);
      times.first.push((await typeSearch(tab.page, kFirst)).ms);
      figures.first = tab.bytes();
      const before = tab.fetched.length;
      times.second.push((await typeSearch(tab.page, kSecond)).ms);
      figures.second = tab.bytes(before);
      figures.ranking[rate] = await rankingMs(tab.page, kSecond);
      await tab.context.close();
    }
    figures.ms[rate] = `${median(times.first).toFixed(0)} ms and ${median(times.second).toFixed(0)} ms`;
  }
  return figures;
}

const reader = path.join(env.source, "build-web", "site", "shelf_search.js");
if (!env.chromium || !fs.existsSync(reader)) {
  console.log(`shelf search: skipped: ${env.chromium ? `no ${reader} (make web builds it)` : "no Chromium"}`);
  process.exit(0);
}
const browser = await launch();
for (const count of [100, 1000]) {
  const folder = path.join(work, `shelf-${count}`);
  const shelf = generateShelf({ zine: env.zine, folder, count,
    plant: { [Math.ceil(count / 2)]: { page: 7, line: "Un pingüino en la portada." } } });
  const site = path.join(folder, "site");
  zine("export", "web", shelf, site);
  const server = await serve(site);
  const figures = await measure(browser, server, site);
  server.close();
  console.log(`shelf search, ${count} issues: ${searchFiles(site)}; index.html ` +
    `${kib(fs.statSync(path.join(site, "index.html")).size)}; first search ("${kFirst}") ` +
    `${kib(figures.first)} fetched, second ("${kSecond}") ${kib(figures.second)} more; last key to ` +
    `results ${figures.ms[1]} at 1x, ${figures.ms[4]} at 4x CPU (median of ${kTabs} tabs, ` +
    "50 ms of each the wait for typing to stop); the ranking of the second on the main thread " +
    `${figures.ranking[1].toFixed(1)} ms at 1x, ${figures.ranking[4].toFixed(1)} ms at 4x`);
  fs.rmSync(folder, { recursive: true, force: true });
}
await browser.close();
