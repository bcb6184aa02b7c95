// A shelf of many issues written by zine build from generated sources, for the search's tests and
// figures: pages of words drawn from one vocabulary (a few common words most often, singulars
// and plurals both), contents entries with authors, and a few words planted where a test looks
// for them; and its index in a tab that counts what the search fetches and how long it takes.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { reportViolations } from "./policy.mjs";

const kSyllables = ["ca", "sa", "re", "vi", "ta", "lo", "mi", "pe", "ño", "ga", "to", "ri", "mo",
  "nu", "be", "la", "cú", "dé", "so", "fi", "ma", "te", "qui", "gue", "bra", "pla", "cho"];
const kCommon = ["de", "la", "que", "el", "en", "y", "los", "del", "se", "las", "por", "un",
  "para", "con", "una", "su", "al", "es", "lo", "como", "más", "revista", "revistas", "número"];
const kNames = ["Ana", "Luis", "Marta", "Pedro", "Lucía", "Jorge", "Elena", "Tomás"];
const kSurnames = ["García", "Núñez", "Soler", "Prieto", "Marín", "Roca", "Vidal", "Ibáñez"];

// The same numbers every run (mulberry32).
function random(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function vocabulary(next, size) {
  const words = new Set();
  while (words.size < size) {
    let word = "";
    for (let k = 2 + Math.floor(next() * 3); k > 0; k--) word += kSyllables[Math.floor(next() * kSyllables.length)];
    words.add(word);
    if (next() < 0.3) words.add(word + "s");
  }
  return [...words];
}

// A page of lines of words, common ones most often.
function pageLines(next, words, lines) {
  const text = [];
  for (let k = 0; k < lines; k++) {
    let line = "";
    for (;;) {
      const word = next() < 0.45 ? kCommon[Math.floor(next() * kCommon.length)]
        : words[Math.floor(words.length * next() ** 2)];
      if (line.length + word.length + 1 > 70) break;
      line += (line ? " " : "") + word;
    }
    text.push(line.charAt(0).toUpperCase() + line.slice(1) + ".");
  }
  return text;
}

// The folder of issue k (from 1) of a generated shelf, as the site names it too.
export const issueFolder = (k) => `revista-${String(k).padStart(4, "0")}`;

// Writes `count` issues of `pages` pages into shelf/revista-NNNN with zine build; `plant` maps an
// issue number to {page, line} (a line put at the top of that page) or {author} (the author of
// its third entry).
export function generateShelf({ zine, folder, count, pages = 20, lines = 18, plant = {} }) {
  const next = random(1999);
  const words = vocabulary(next, 4000);
  const sources = path.join(folder, "sources");
  fs.mkdirSync(sources, { recursive: true });
  for (let k = 1; k <= count; k++) {
    const planted = plant[k] ?? {};
    const text = [`@issue Revista generada nº ${k}`];
    for (let page = 1; page <= pages; page++) {
      if (page > 1) text.push("@page");
      if (page % 4 === 1) {
        const entry = (page - 1) / 4 + 1;
        const author = entry === 3 && planted.author ? planted.author
          : `${kNames[(k + entry) % kNames.length]} ${kSurnames[(k * entry) % kSurnames.length]}`;
        text.push(`@entry Sección ${entry}`, `@author ${author}`, `@description Páginas ${page} a ${page + 3}`);
      }
      const body = pageLines(next, words, lines);
      if (planted.page === page) body[0] = planted.line;
      text.push(...body);
    }
    const source = path.join(sources, `${k}.txt`);
    fs.writeFileSync(source, text.join("\n") + "\n");
    const run = spawnSync(zine, ["build", source, path.join(folder, "shelf", issueFolder(k))], { encoding: "utf8" });
    if (run.status !== 0) throw new Error(`zine build ${source}: ${run.stderr}`);
  }
  return path.join(folder, "shelf");
}

// The file of the site that a request names, or null for one outside it.
function siteFile(url, site, served) {
  const address = new URL(url);
  if (address.protocol === "file:") return fileURLToPath(address);
  if (!served || !url.startsWith(served)) return null;
  return path.join(site, decodeURIComponent(address.pathname));
}

// The shelf's index at `url` in a tab of its own with the CPU slowed `rate` times; `fetched` lists
// the site's files that the page asks for, in order, and `bytes(from)` sums the search's among
// them since the `from`th. `served`: the address the site is served at, if it is.
export async function searchTab(browser, url, site, served, rate = 4) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  await reportViolations(context);
  await context.addInitScript(() => {
    // When each query's results are shown, by the page's clock, and when its last key was typed.
    window.shownAt = {};
    document.addEventListener("input", () => (window.typedAt = performance.now()), true);
    new MutationObserver((changes) => {
      for (const change of changes) window.shownAt[change.target.dataset.query] = performance.now();
    }).observe(document, { subtree: true, attributeFilter: ["data-query"] });
  });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate });
  const errors = [], fetched = [];
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  page.on("pageerror", (error) => errors.push("uncaught: " + error.message));
  page.on("request", (request) => {
    const file = siteFile(request.url(), site, served);
    if (file) fetched.push(path.relative(site, file));
  });
  const bytes = (from = 0) => fetched.slice(from).filter((file) => /(^search\/|\/search-)/.test(file))
    .reduce((sum, file) => sum + fs.statSync(path.join(site, file)).size, 0);
  await page.goto(url);
  return { context, page, errors, fetched, bytes };
}

// Types the words a key at a time, as a person does, and waits for their results: the items'
// text, and the milliseconds from the last key to the results shown.
export async function typeSearch(page, words) {
  await page.fill("#q", "");
  await page.locator("#q").pressSequentially(words, { delay: 40 });
  await page.waitForFunction((w) => document.getElementById("results").dataset.query === w, words);
  const ms = await page.evaluate((w) => window.shownAt[w] - window.typedAt, words);
  return { items: await page.locator("#results .hits li").allTextContents(), ms };
}
