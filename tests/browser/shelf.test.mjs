// A shelf's site in headless Chromium, served and from disk: the index lists the issues in the
// shelf's order with zine shot's picture of each contents screen, loaded lazily and small; its
// search, fetched only once a search starts, finds words typed without their accents and opens
// the reader at the page found (tests/browser/shelf_search.test.mjs searches a large shelf);
// each issue keeps a bookmark of its own and links back to the shelf. A shelf of 1,000 issues
// shows its first page at once, fifty issues at a time in two orders.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { decodePng } from "./png.mjs";
import { policyFaults, reportViolations } from "./policy.mjs";
import { assertSameText, axeViolations, launch, ReaderPage, serve, work, zine, zineShot,
  zineText } from "./support.mjs";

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
// Every request the tab makes is kept, with the bytes of each response that comes.
async function openIndex(url, { throttle = 1 } = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 },
    reducedMotion: "reduce" });
  await reportViolations(context);
  const page = await context.newPage();
  const errors = [], requests = [];
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  page.on("pageerror", (error) => errors.push("uncaught: " + error.message));
  page.on("request", (request) => requests.push(request.url()));
  if (throttle > 1) {
    const cdp = await context.newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: throttle });
  }
  await page.goto(url);
  return { context, page, errors, requests };
}

// The results listed once the search of the words has shown them.
async function search(page, words) {
  await page.fill("#q", words);
  await page.waitForFunction((w) => document.getElementById("results").dataset.query === w, words);
  return page.locator("#results .hits li").allTextContents();
}

const fetchedNamed = (requests, name) => requests.filter((url) => url.endsWith("/" + name));
// What the search fetches: its index and shards, and the issues' excerpts.
const searchData = (requests) => requests.filter((url) => /\/search\/|\/search-\d+\.js$/.test(url));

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
      const { context, page, errors, requests } = await openIndex(indexUrl());
      assert.deepEqual(await page.locator(".issue h2").allTextContents(), ["Revista 2", "Revista 10"]);
      assert.deepEqual(await page.locator(".issue .count").allTextContents(),
        ["3 páginas", "3 páginas"]);
      for (const [name, folder] of [["Revista 2", "Revista-2"], ["Revista 10", "Revista-10"]]) {
        const picture = decodePng(fs.readFileSync(path.join(site, `${folder}.png`)));
        const shot = zineShot(issue(name), "--contents");
        assert.deepEqual([picture.width, picture.height], [720, 400]);
        assert.ok(picture.rgba.equals(shot.rgba), `${folder}.png is zine shot --contents's`);
        // On the index, the picture at half size, loaded when it comes near.
        const img = page.locator(`img[src="${folder}.small.png"]`);
        assert.equal(await img.getAttribute("loading"), "lazy");
        await img.scrollIntoViewIfNeeded();
        await page.waitForFunction((element) => element.complete && element.naturalWidth,
          await img.elementHandle());
        assert.equal(await img.evaluate((element) => element.naturalWidth), 360,
          `${folder}.small.png shows on the index`);
      }
      assert.deepEqual(searchData(requests), [], "no search data before a search");
      // axe reads the styles with requests of its own, which a page from disk may not make.
      if (from === "served") assert.deepEqual(await axeViolations(page), []);
      assert.deepEqual(errors, []);
      await context.close();
    });

    test("a word typed without its accents is found, and opens the reader at its page", async () => {
      const { context, page, errors, requests } = await openIndex(indexUrl());
      assert.deepEqual(await search(page, "cancion"),
        ["Revista 2 · página 2La Canción del verano, por fin."]);
      assert.deepEqual(await search(page, "  pinguino EN "),
        ["Revista 10 · página 2Segunda del diez: un PINGÜINO en la portada."]);
      assert.equal(await page.locator("#results .found").textContent(), "1 resultado.");
      assert.deepEqual(await search(page, "ningunapalabra"), []);
      assert.equal(await page.locator("#results .found").textContent(), "Nada encontrado.");
      assert.equal(fetchedNamed(requests, "search/index.js").length, 1, "the search's index fetched once");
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
      // Its page takes the shelf's one reader and links back to the shelf.
      const shelfUrl = new URL("index.html", indexUrl()).href;
      assert.equal(await page.evaluate(() => document.querySelector('link[rel="index"]').href),
        shelfUrl);
      assert.deepEqual(await page.evaluate(() => [...document.scripts].map((s) => s.src)
        .filter((src) => /lector\.js|page\.js/.test(src))),
      [new URL("lector.js", shelfUrl).href, new URL("page.js", shelfUrl).href]);
      const issueKey = () => page.evaluate(() => window.lector.issueKey);
      const marked = await issueKey();
      // The other issue opens as one never read: the opening, then its contents.
      await page.goto(new URL("Revista-10/index.html", indexUrl()).href);
      reader = await readerIn(context, page);
      await reader.type("Enter");
      assertSameText(await reader.text(), zineText(issue("Revista 10"), ["Enter"]), "its contents");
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

// Issues of one to five pages under a thousand folders: built five times, copied the rest.
function bigShelf(count) {
  const folder = path.join(work, "big-shelf");
  const built = [1, 2, 3, 4, 5].map((pages) => {
    const source = path.join(work, `big-${pages}.txt`);
    const text = [`@issue Número de ${pages}`];
    for (let k = 1; k <= pages; k++) {
      if (k > 1) text.push("@page");
      text.push(`@entry Sección ${k}`, "@author Redacción", "@description Texto", `Página ${k}.`);
    }
    fs.writeFileSync(source, text.join("\n") + "\n");
    const issueFolder = path.join(work, `big-${pages}`);
    zine("build", source, issueFolder);
    return issueFolder;
  });
  for (let k = 1; k <= count; k++) {
    fs.cpSync(built[k % 5], path.join(folder, `n${String(k).padStart(4, "0")}`), { recursive: true });
  }
  return folder;
}

describe("a shelf of 1,000 issues", () => {
  let bigSite, bigServer;
  before(async () => {
    bigSite = path.join(work, "sites", "big");
    const started = performance.now();
    zine("export", "web", bigShelf(1000), bigSite);
    console.log(`export of 1,000 issues: ${Math.round(performance.now() - started)} ms`);
    bigServer = await serve(bigSite);
  });
  after(() => bigServer?.close());

  test("its index shows its first screen at once, at 4x throttle, in well under 1 MB", async () => {
    const { context, page, errors, requests } = await openIndex(bigServer.url, { throttle: 4 });
    // The first frame after the load: the first screen is drawn by then.
    const shown = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
      const visible = [...document.querySelectorAll(".issue")].filter((item) => {
        const box = item.getBoundingClientRect();
        return box.bottom > 0 && box.top < innerHeight;
      });
      const [navigation] = performance.getEntriesByType("navigation");
      resolve({ frame: performance.now(), parsed: navigation.domContentLoadedEventEnd,
        visible: visible.length, listed: document.querySelectorAll(".issue").length });
    })));
    // The server sends the files as they are: what the load fetched is their size.
    const fetched = requests.map((url) => new URL(url).pathname)
      .map((name) => fs.statSync(path.join(bigSite, name === "/" ? "index.html" : name)).size)
      .reduce((sum, n) => sum + n, 0);
    console.log(`1,000 issues at 4x: parsed at ${Math.round(shown.parsed)} ms, a frame by ` +
      `${Math.round(shown.frame)} ms; ` +
      `${Math.round(fetched / 1024)} KiB fetched by the load; ${requests.length} requests`);
    assert.ok(shown.visible >= 1, "issues on the first screen");
    assert.equal(shown.listed, 50, "one page of fifty issues");
    assert.ok(fetched < 1024 * 1024, `${fetched} bytes fetched by the index`);
    assert.deepEqual(searchData(requests), []);
    assert.ok(fs.existsSync(path.join(bigSite, "search", "index.js.gz")), "the search's index compressed");
    const pictures = requests.filter((url) => url.endsWith(".png"));
    assert.ok(pictures.length > 0 && pictures.length < 50, `${pictures.length} pictures: only those near the screen`);
    assert.ok(pictures.every((url) => url.endsWith(".small.png")), "the small pictures");
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const from of ["served", "from disk"]) {
    test(`its pages, ${from}: fifty at a time, by name and by number of pages`, async () => {
      const url = from === "served" ? bigServer.url : pathToFileURL(path.join(bigSite, "index.html")).href;
      const { context, page, errors } = await openIndex(url);
      const folders = () => page.locator(".issue h2 a").evaluateAll((links) =>
        links.map((a) => a.getAttribute("href").split("/")[0]));
      const counts = async () => (await page.locator(".issue .count").allTextContents())
        .map((text) => parseInt(text, 10));
      assert.deepEqual((await folders()).slice(0, 2), ["n0005", "n0010"], "the first of the names");
      await page.locator('.pager a', { hasText: /^2$/ }).click();
      await page.waitForURL(/index-2\.html$/);
      assert.equal(await page.locator(".issue").count(), 50);
      assert.match(await page.title(), /· 2 de 20$/);
      await page.locator(".order a", { hasText: "por páginas" }).click();
      await page.waitForURL(/paginas\.html$/);
      const first = await counts();
      assert.equal(first[0], 5);
      assert.deepEqual([...first].sort((a, b) => b - a), first, "most pages first");
      await page.locator('.pager a', { hasText: /^20$/ }).click();
      await page.waitForURL(/paginas-20\.html$/);
      assert.ok((await counts()).every((n) => n === 1), "the fewest last");
      if (from === "served") assert.deepEqual(await axeViolations(page), []);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
