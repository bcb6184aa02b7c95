// A shelf's site in headless Chromium, served and from disk: the index lists the issues in the
// shelf's order with zine shot's picture of each contents screen, its search finds words typed
// without their accents and opens the reader at the page found (tests/browser/
// shelf_search.test.mjs searches a large shelf), and each issue keeps a bookmark of its own.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { decodePng } from "./png.mjs";
import { policyFaults, reportViolations } from "./policy.mjs";
import { env, launch, ReaderPage, serve, work, zineShot, zineText } from "./support.mjs";

function zine(...args) {
  const run = spawnSync(env.zine, args, { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`zine ${args.join(" ")}: ${run.stderr}`);
}

// Three short pages each, the words to find on the second; folders named as people name them.
const kIssues = {
  "Revista 10": ["Diez números ya.", "Segunda del diez: un PINGÜINO en la portada.", "Fin."],
  "Revista 2": ["Bienvenidos al dos.", "La Canción del verano, por fin.", "Adiós."],
};

let browser, server, shelf, site;
const issue = (name) => path.join(shelf, name);
before(async () => {
  browser = await launch();
  shelf = path.join(work, "shelf");
  for (const [name, pages] of Object.entries(kIssues)) {
    const source = path.join(work, `${name}.txt`);
    const text = [`@issue ${name}`];
    pages.forEach((line, k) => {
      if (k) text.push("@page");
      text.push(`@entry Sección ${k + 1}`, "@author Redacción", "@description Texto", line);
    });
    fs.writeFileSync(source, text.join("\n") + "\n");
    zine("build", source, issue(name));
  }
  site = path.join(work, "sites", "shelf");
  zine("export", "web", shelf, site);
  server = await serve(site);
});
after(async () => {
  await browser?.close();
  server?.close();
});

// A tab of its own (its own storage) on the shelf's index.
async function openIndex(url) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 },
    reducedMotion: "reduce" });
  await reportViolations(context);
  const page = await context.newPage();
  const errors = [];
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  page.on("pageerror", (error) => errors.push("uncaught: " + error.message));
  await page.goto(url);
  return { context, page, errors };
}

// The results listed once the search of the words has shown them.
async function search(page, words) {
  await page.fill("#q", words);
  await page.waitForFunction((w) => document.getElementById("results").dataset.query === w, words);
  return page.locator("#results .hits li").allTextContents();
}

// The reader at the tab's page once it waits, as the suite's pages are judged.
async function readerIn(context, page) {
  const reader = new ReaderPage(context, page);
  await reader.idle();
  return reader;
}

test("every page of the shelf's site sets the policy and has no inline script", () => {
  assert.deepEqual(policyFaults(site), []);
});

for (const from of ["served", "from disk"]) {
  describe(`a shelf's site, ${from}`, () => {
    const indexUrl = () => from === "served" ? server.url : pathToFileURL(path.join(site, "index.html")).href;

    test("the index lists the issues in order, each with zine shot's contents screen", async () => {
      const { context, page, errors } = await openIndex(indexUrl());
      assert.deepEqual(await page.locator(".issue h2").allTextContents(), ["Revista 2", "Revista 10"]);
      assert.deepEqual(await page.locator(".issue .count").allTextContents(),
        ["3 páginas", "3 páginas"]);
      for (const [name, folder] of [["Revista 2", "Revista-2"], ["Revista 10", "Revista-10"]]) {
        const picture = decodePng(fs.readFileSync(path.join(site, `${folder}.png`)));
        const shot = zineShot(issue(name), "--contents");
        assert.deepEqual([picture.width, picture.height], [720, 400]);
        assert.ok(picture.rgba.equals(shot.rgba), `${folder}.png is zine shot --contents's`);
        const shown = await page.locator(`img[src="${folder}.png"]`)
          .evaluate((img) => img.complete && img.naturalWidth);
        assert.equal(shown, 720, `${folder}.png shows on the index`);
      }
      assert.deepEqual(errors, []);
      await context.close();
    });

    test("a word typed without its accents is found, and opens the reader at its page", async () => {
      const { context, page, errors } = await openIndex(indexUrl());
      assert.deepEqual(await search(page, "cancion"),
        ["Revista 2 · página 2La Canción del verano, por fin."]);
      assert.deepEqual(await search(page, "  pinguino EN "),
        ["Revista 10 · página 2Segunda del diez: un PINGÜINO en la portada."]);
      assert.equal(await page.locator("#results .found").textContent(), "1 resultado.");
      assert.deepEqual(await search(page, "ningunapalabra"), []);
      assert.equal(await page.locator("#results .found").textContent(), "Nada encontrado.");
      await search(page, "cancion");
      await page.locator("#results a").first().click();
      const reader = await readerIn(context, page);
      assert.match(page.url(), /Revista-2\/index\.html#page=2(&|$)/);
      assert.equal(await page.title(), "Revista 2 · página 2", "at once: no title first");
      const shot = zineShot(issue("Revista 2"), "--page", "2");
      assert.ok((await reader.screenshotPixels()).rgba.equals(shot.rgba),
        "the reader shows zine shot's page 2");
      // Another page asked for in the same tab reads the issue again, at that page.
      await page.evaluate(() => new Promise((resolve) => {
        window.addEventListener("hashchange", () => setTimeout(resolve), { once: true });
        location.hash = "#page=3";
      }));
      await reader.idle();
      assert.ok((await reader.screenshotPixels()).rgba
        .equals(zineShot(issue("Revista 2"), "--page", "3").rgba), "then zine shot's page 3");
      assert.deepEqual(errors, []);
      assert.deepEqual(reader.errors, []);
      await context.close();
    });

    test("each issue keeps its own bookmark; a page asked for skips the question", async () => {
      const { context, page } = await openIndex(indexUrl());
      await page.locator('h2 a[href="Revista-2/index.html"]').click();
      let reader = await readerIn(context, page);
      await reader.type("Enter", "NPage", "NPage", "NPage", "M", "Escape");
      assert.equal((await reader.ended()).mark, 3);
      const issueKey = () => page.evaluate(() => window.lector.issueKey);
      const marked = await issueKey();
      // The other issue opens as one never read: the opening, then its contents.
      await page.goto(new URL("Revista-10/index.html", indexUrl()).href);
      reader = await readerIn(context, page);
      await reader.type("Enter");
      assert.equal(await reader.text(), zineText(issue("Revista 10"), ["Enter"]));
      const other = await issueKey();
      assert.notEqual(other, marked);
      // The marked one asks about its mark, unless a page is asked for.
      await page.goto(new URL("Revista-2/index.html", indexUrl()).href);
      reader = await readerIn(context, page);
      await reader.type("Enter");
      assert.match(await reader.row(8), /Desea ir directamente a pagina con marca/);
      await page.goto(new URL("Revista-2/index.html#page=1", indexUrl()).href);
      await page.reload();
      reader = await readerIn(context, page);
      assert.match(await reader.row(1), /PAGINA: 1\b/);
      const kept = await page.evaluate((keys) => keys.map((key) => localStorage.getItem(key)),
        [marked, other]);
      assert.deepEqual(kept, ["3", "0"], "the marked issue's bookmark, and none for the other");
      assert.deepEqual(reader.errors, []);
      await context.close();
    });
  });
}
