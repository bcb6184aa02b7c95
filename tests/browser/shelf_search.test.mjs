// The search of a 100-issue shelf in headless Chromium with the CPU slowed four times, served and
// from disk: the index page is small and loads nothing of the search until one starts; a first
// search fetches little, ranks the page that holds a rare word first with the word marked, and
// opens the reader there at once; an author is found by name; Back keeps the query; axe finds nothing
// wrong; copies of one issue are told apart. The time from the last keystroke to the results is
// printed, not judged.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { generateShelf, issueFolder, searchTab, typeSearch } from "./generated_shelf.mjs";
import { ReaderPage, axeViolations, buildIssue, env, launch, serve, work, zine } from "./support.mjs";

const kIssues = 100;
const kPlanted = { 42: { page: 7, line: "Un pingüino en la portada, solo aquí." },
  57: { author: "Eulalia Quiroga" } };

let browser, server, site;
before(async () => {
  const started = Date.now();
  const shelf = generateShelf({ zine: env.zine, folder: path.join(work, "generated"), count: kIssues,
    plant: kPlanted });
  site = path.join(work, "sites", "generated");
  zine("export", "web", shelf, site);
  console.log(`# ${kIssues} issues built and exported in ${Date.now() - started} ms`);
  browser = await launch();
  server = await serve(site);
});
after(async () => {
  await browser?.close();
  server?.close();
});

for (const from of ["served", "from disk"]) {
  describe(`a ${kIssues}-issue shelf's search, ${from}, CPU 4x`, () => {
    const indexUrl = () => (from === "served" ? server.url : pathToFileURL(path.join(site, "index.html")).href);

    test("the index is small and fetches nothing of the search until one starts", async () => {
      const { context, page, errors, fetched } = await searchTab(browser, indexUrl(), site, server.url);
      const size = fs.statSync(path.join(site, "index.html")).size;
      console.log(`# index.html: ${(size / 1024).toFixed(1)} KiB`);
      assert.ok(size < 1024 * 1024, `index.html is ${size} bytes`);
      assert.equal(await page.locator(".issue").count(), Math.min(kIssues, 50), "the index's first page");
      assert.deepEqual(fetched.filter((file) => /search/.test(file) && file !== "shelf_search.js" &&
        file !== "shelf_search.css"), []);
      assert.deepEqual(errors, []);
      await context.close();
    });

    test("a first search fetches at most 100 KB, ranks the page of a rare word first and marks it", async () => {
      const { context, page, errors, bytes, fetched } = await searchTab(browser, indexUrl(), site, server.url);
      const first = await typeSearch(page, "pinguino");
      const firstBytes = bytes();
      console.log(`# first search: ${(firstBytes / 1024).toFixed(1)} KiB fetched; ` +
        `${first.ms.toFixed(0)} ms from the last key to the results`);
      assert.ok(firstBytes <= 100 * 1024, `${firstBytes} bytes fetched`);
      assert.equal(first.items.length, 1);
      assert.ok(first.items[0].startsWith(`Revista generada nº 42 · página 7${kPlanted[42].line} `), first.items[0]);
      assert.deepEqual(await page.locator("#results mark").allTextContents(), ["pingüino"]);
      const link = page.locator("#results .hits a.where");
      assert.equal(await link.getAttribute("href"), `${issueFolder(42)}/index.html#page=7&q=pinguino`);
      const before = fetched.length;
      const second = await typeSearch(page, "revistas del mes");
      console.log(`# second search: ${(bytes(before) / 1024).toFixed(1)} KiB more; ${second.ms.toFixed(0)} ms`);
      assert.equal(second.items.length, 10);
      assert.match(await page.locator("#results .found").textContent(), /resultados\.$/);
      // axe reads the style sheets, which a page from disk may not.
      if (from === "served") assert.deepEqual(await axeViolations(page, ["#search", "#results"]), []);
      assert.deepEqual(errors, []);
      await context.close();
    });

    test("an author is found by name, and the entry opens its page", async () => {
      const { context, page, errors } = await searchTab(browser, indexUrl(), site, server.url);
      const { items } = await typeSearch(page, "eulalia quiroga");
      assert.deepEqual(items, ["Revista generada nº 57 · sumario, página 9Sección 3 · Eulalia Quiroga · Páginas 9 a 12"]);
      assert.equal(await page.locator("#results .hits a.where").getAttribute("href"),
        `${issueFolder(57)}/index.html#page=9&q=eulalia%20quiroga`);
      assert.deepEqual(errors, []);
      await context.close();
    });

    test("Back from a result keeps the query and its results", async () => {
      const { context, page, errors } = await searchTab(browser, indexUrl(), site, server.url);
      await typeSearch(page, "pinguino");
      assert.equal(new URL(page.url()).searchParams.get("q"), "pinguino");
      await page.locator("#results .hits a.where").click();
      await page.waitForURL(/index\.html#page=7/);
      await new ReaderPage(context, page).idle();
      assert.equal(await page.title(), "Revista generada nº 42 · página 7", "at once: no title first");
      await page.goBack();
      await page.waitForFunction(() => document.getElementById("results").dataset.query === "pinguino");
      assert.equal(await page.inputValue("#q"), "pinguino");
      assert.equal(await page.locator("#results .hits li").count(), 1);
      assert.deepEqual(errors, []);
      await context.close();
    });
  });
}

test("copies of one issue under one name are told apart by their folders", async () => {
  const shelf = path.join(work, "copies");
  const demo = buildIssue("examples/demo/demo.txt", "copied");
  for (const name of ["uno", "dos"]) fs.cpSync(demo, path.join(shelf, name), { recursive: true });
  const copies = path.join(work, "sites", "copies");
  zine("export", "web", shelf, copies);
  const { context, page } = await searchTab(browser, pathToFileURL(path.join(copies, "index.html")).href,
    copies, server.url, 1);
  await typeSearch(page, "pinguino editorial revista");
  const where = await page.locator("#results .hits a.where").allTextContents();
  assert.ok(where.length >= 2, where.join(" | "));
  for (const folder of ["uno", "dos"]) {
    assert.ok(where.some((label) => label.endsWith(` [${folder}]`)), `${folder}: ${where.join(" | ")}`);
  }
  assert.equal(new Set(where).size, where.length, where.join(" | "));
  await context.close();
});
