// The browser edition for readers beyond a desktop keyboard and a web server: a site opened
// from disk, windows of any size, the text layer, touch and mouse.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";
import { ReaderPage, buildIssue, exportSite, launch, work } from "./support.mjs";

let browser;
const issues = {};

before(async () => {
  browser = await launch();
  issues.demo = buildIssue("examples/demo/demo.txt", "demo");
  issues.quick = buildIssue("tests/e2e/fixtures/quick.txt", "quick");
});
after(async () => {
  await browser?.close();
});

const fileUrl = (folder, query = "") => pathToFileURL(path.join(folder, "index.html")).href + query;

describe("opened from disk", () => {
  test("an exported site opened as a file reads its issue, with no console error", async () => {
    const site = exportSite(issues.demo, "disk");
    const reader = await ReaderPage.open(browser, fileUrl(site));
    await reader.idle();
    for (const [keys, what] of [[[], "opening"], [["Enter", "NPage"], "page 1"], [["NPage"], "page 2"]]) {
      if (keys.length) await reader.type(...keys);
      assert.equal(await reader.judge(issues.demo), null, what);
    }
    assert.match(await reader.row(1), /PAGINA: 2/);
    assert.deepEqual(reader.errors, [], "console errors");
    assert.ok(reader.requests.every((url) => url.startsWith("file:")), "nothing but the site's files");
    await reader.close();
  });

  test("what cannot load from disk is said in one sentence, with no uncaught error", async () => {
    const site = exportSite(issues.quick, "disk-broken");
    const cases = [
      ["?issue=other", () => {}, /^A page opened from disk cannot read the issue in other: open it from a web server, or choose its files here\. Choose or drop/],
      ["", () => fs.rmSync(path.join(site, "lector.js")), /^The reader \(lector\.js\) could not be loaded: keep it beside this page/],
    ];
    for (const [query, breakIt, said] of cases) {
      breakIt();
      const reader = await ReaderPage.open(browser, fileUrl(site, query));
      await reader.page.waitForSelector("#waiting", { state: "visible" });
      assert.match(await reader.page.locator("#waiting").textContent(), said, query || "no lector.js");
      assert.ok(await reader.page.locator("#screen").isHidden(), "no empty canvas");
      const uncaught = reader.errors.filter((e) => !/ERR_FILE_NOT_FOUND|Failed to load resource/.test(e));
      assert.deepEqual(uncaught, [], "errors beside the missing file's own");
      await reader.close();
    }
  });
});
