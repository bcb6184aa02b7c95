// The browser edition in headless Chromium: what only a page has: loading, dropped files, the
// bookmark kept across a reload, what the page accepts as an issue.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { policyFaults } from "./policy.mjs";
import { ReaderPage, env, exportSite, serve, work } from "./support.mjs";
import { assertNoErrors, isMissingFile, play, readerSuite } from "./reader_suite.mjs";

const suite = readerSuite();
const { issues, servers, site } = suite;

describe("the pages' policy", () => {
  test("every page of an issue's site, its text pages beside it, sets it and runs under it", async () => {
    const folder = path.join(work, "sites", "policy");
    const html = spawnSync(env.zine, ["export", "html", issues.quick, folder], { encoding: "utf8" });
    assert.equal(html.status, 0, html.stderr);
    exportSite(issues.quick, "policy");
    assert.deepEqual(policyFaults(folder), []);
    const server = await serve(folder);
    servers.push(server);
    // The text pages served, their keys' script among them; the reader's page in every test.
    const reader = await ReaderPage.open(suite.browser, server.url + "pagina-1.html");
    await reader.page.keyboard.press("PageDown");
    await reader.page.waitForURL("**/pagina-2.html");
    await reader.page.goto(server.url + "sumario.html");
    assert.deepEqual(reader.errors, []);
    await reader.close();
  });
});

describe("issues in the page", () => {
  test("?issue= finds the files under any case, as the reader does on disk", async () => {
    const root = path.join(work, "cases");
    fs.mkdirSync(path.join(root, "issue"), { recursive: true });
    for (const [name, spelling] of [["PANTALLA.DAT", "pantalla.dat"], ["titulos.DAT", "TITULOS.DAT"],
      ["VARIAS.DAT", "Varias.dat"]]) {
      fs.copyFileSync(path.join(issues.quick, name), path.join(root, "issue", spelling));
    }
    fs.cpSync(exportSite(issues.quick, "cases-site"), root, { recursive: true });
    for (const name of ["PANTALLA.DAT", "titulos.DAT", "VARIAS.DAT"]) fs.rmSync(path.join(root, name));
    const server = await serve(root);
    servers.push(server);
    const reader = await ReaderPage.open(suite.browser, server.url + "?issue=issue");
    await play(reader, issues.quick, [[[], "opening"], [["Enter", "Enter"], "page 1"]]);
    assertNoErrors(reader, isMissingFile);
    await reader.close();
  });

  test("an issue that cannot be fetched leaves the chooser, saying why", async () => {
    // The server cuts every request for the issue: the fetch fails outright.
    const server = await serve(exportSite(issues.quick, "quick"),
      { drop: (pathname) => pathname.startsWith("/gone/") });
    servers.push(server);
    const reader = await ReaderPage.open(suite.browser, server.url + "?issue=gone");
    await reader.page.waitForSelector("#waiting", { state: "visible" });
    assert.match(await reader.page.locator("#waiting").textContent(),
      /^No se pudo descargar el número de gone \(Failed to fetch\)\. Elija los tres archivos/);
    assert.ok(await reader.page.locator("#screen").isHidden(), "no empty canvas");
    assert.ok(reader.errors.some((e) => /the issue could not be fetched/.test(e)), "said in the console");
    await reader.close();
  });

  test("?issue= opens only a folder of the site, and asks for nothing elsewhere", async () => {
    // The site in a folder of its host, an issue in it and one beside it; and another origin
    // that serves an issue to anyone, as a hostile site would.
    const host = path.join(work, "host");
    const issueIn = (folder) => {
      fs.mkdirSync(folder, { recursive: true });
      for (const name of ["PANTALLA.DAT", "titulos.DAT", "VARIAS.DAT"]) {
        fs.copyFileSync(path.join(issues.quick, name), path.join(folder, name));
      }
    };
    fs.cpSync(exportSite(issues.quick, "host-site"), path.join(host, "site"), { recursive: true });
    issueIn(path.join(host, "site", "demo"));
    issueIn(path.join(host, "site", "número 3"));
    issueIn(path.join(host, "outside"));
    const server = await serve(host);
    const other = await serve(path.join(host, "site"), { cors: true });
    servers.push(server, other);
    const siteUrl = server.url + "site/";
    const otherHost = new URL(other.url).host;

    const accepted = ["demo", "demo/", "./demo", "demo/../demo", "número 3"];
    const refused = [
      `http://${otherHost}/demo`, `https://${otherHost}/demo`, `HTTP://${otherHost}/demo`,
      `//${otherHost}/demo`, `\\\\${otherHost}\\demo`, `/\\${otherHost}/demo`, `\t//${otherHost}/demo`,
      ` //${otherHost}/demo`, `${siteUrl}demo`, "javascript:alert(1)", "data:text/plain,x",
      "../outside", "demo/../../outside", "%2e%2e/outside", ".%2E/outside", "/outside",
      "/site/demo", "demo?x", "demo#x",
    ];
    for (const value of accepted) {
      const reader = await ReaderPage.open(suite.browser, siteUrl + "?issue=" + encodeURIComponent(value));
      await play(reader, issues.quick, [[[], `?issue=${value}: the opening`]]);
      await reader.close();
    }
    // Each refused value's faults, all told at once.
    const faults = [];
    for (const value of refused) {
      const reader = await ReaderPage.open(suite.browser, siteUrl + "?issue=" + encodeURIComponent(value));
      // The chooser, or a reading of whatever was fetched.
      await reader.page.waitForFunction(() => !document.getElementById("waiting").hidden ||
        window.lector.waiting || window.lector.ended, null, { timeout: 10000 });
      await reader.page.waitForLoadState("networkidle");
      const strays = reader.requests.filter((url) => !url.startsWith(siteUrl) || /\.dat$/i.test(url));
      if (strays.length) faults.push(`${value}: asked for ${strays.join(" ")}`);
      const said = await reader.page.locator("#waiting").textContent();
      if (!(await reader.page.locator("#waiting").isVisible()) ||
        !/^El número solo puede abrirse desde una carpeta de este sitio\. Elija los tres archivos/.test(said)) {
        faults.push(`${value}: the chooser does not say so`);
      }
      if (reader.errors.length) faults.push(`${value}: console errors ${reader.errors.join("; ")}`);
      await reader.close();
    }
    assert.deepEqual(faults, []);
  });

  test("three files picked with the chooser, or dropped on the page, open", async () => {
    const server = await serve(exportSite(issues.quick, "quick"));
    servers.push(server);
    const reader = await ReaderPage.open(suite.browser, server.url + "?issue=");
    assert.ok(await reader.page.locator("#waiting").isVisible(), "asks for the files");
    // In Spanish, as the issue is, whatever the browser's language: the chooser is its label.
    assert.deepEqual(await reader.page.evaluate(() => [document.documentElement.lang,
      ...[...document.querySelectorAll("header > :not([hidden])")].map((e) => e.textContent.trim())]),
    ["es", "lector", "Abrir un número: sus tres archivos", "o arrástrelos a la página", "teclas"]);
    assert.ok(await reader.page.locator("#files").evaluate((input) => input.getBoundingClientRect().width <= 1),
      "the browser's own button is out of sight");
    const names = ["PANTALLA.DAT", "titulos.DAT", "VARIAS.DAT"];
    await reader.page.setInputFiles("#files", names.map((n) => path.join(issues.walk, n)));
    await play(reader, issues.walk, [[[], "the chosen issue's opening"], [["Enter"], "its question"]]);
    await reader.type("n", "NPage", "M");
    const walkKey = await reader.page.evaluate(() => window.lector.issueKey);

    // A drop replaces the issue being read, which ends as at a hang-up: its changed bookmark
    // kept as its own.
    const files = names.map((name) => ({ name, bytes: [...fs.readFileSync(path.join(issues.quick, name))] }));
    const transfer = await reader.page.evaluateHandle((list) => {
      const data = new DataTransfer();
      for (const { name, bytes } of list) data.items.add(new File([new Uint8Array(bytes)], name));
      return data;
    }, files);
    await reader.page.dispatchEvent("main", "drop", { dataTransfer: transfer });
    // The files are read before the new reading starts: until it waits, the old one still shows.
    await reader.page.waitForFunction((key) => window.lector.issueKey !== key && window.lector.waiting,
      walkKey, { timeout: 10000 });
    await play(reader, issues.quick, [[[], "the dropped issue's opening"], [["Enter", "Enter"], "page 1"]]);
    const kept = await reader.page.evaluate((key) => [localStorage.getItem(key),
      localStorage.getItem(window.lector.issueKey)], walkKey);
    assert.deepEqual(kept, ["1", null], "the first issue's bookmark, none for the dropped one");
    assertNoErrors(reader);
    await reader.close();
  });

  test("the bookmark survives a reload and is offered as the start-up question", async () => {
    const url = await site(issues.quick, "bookmark");
    const reader = await ReaderPage.open(suite.browser, url);
    await reader.idle();
    await reader.type("Enter", "Enter", "NPage", "M", "Escape");
    const end = await reader.ended();
    assert.equal(end.mark, 2);
    assert.equal(await reader.judge(issues.quick, { end }), null, "saved as the scripted run saves it");
    // Its address, not the page it was left at.
    await reader.page.goto(url);
    // The reader sees the issue as if VARIAS.DAT held the bookmark.
    const marked = path.join(work, "issues", "marked");
    fs.cpSync(issues.quick, marked, { recursive: true });
    const varias = fs.readFileSync(path.join(marked, "VARIAS.DAT"));
    varias.writeInt16LE(2, 77);
    fs.writeFileSync(path.join(marked, "VARIAS.DAT"), varias);
    await play(reader, marked, [[["Enter"], "the start-up question"]]);
    assert.match(await reader.row(8), /Desea ir directamente a pagina con marca \[S\/N\] \?/);
    await play(reader, marked, [[["S"], "the marked page"]]);
    assertNoErrors(reader);
    await reader.close();
  });
});

describe("the address", () => {
  const at = (reader) => reader.page.evaluate(() => [location.hash, document.title, history.length]);
  const header = async (reader) => (await reader.text()).split("\n")[0];

  test("follows the reading, a turn in place and a jump as an entry; Back and Forward show theirs", async () => {
    const reader = await ReaderPage.open(suite.browser, await site(issues.demo, "address"));
    await reader.idle();
    const [, untitled, start] = await at(reader);
    assert.equal(untitled, "lector", "no name on the title");
    await reader.type("Enter");
    assert.deepEqual(await at(reader), ["#contents", "LA DISQUETERA · nº 3 · sumario", start]);
    // [keys, address, entries added since the start]
    for (const [keys, hash, added] of [[["Enter"], "#page=1", 1], [["NPage", "NPage"], "#page=3", 1],
      [["PPage"], "#page=2", 1], [["P", "7", "Enter"], "#page=7", 2], [["A"], "#page=7", 2],
      [["Escape"], "#page=7", 2], [["Home"], "#page=1", 3]]) {
      await reader.type(...keys);
      const [shown, title, entries] = await at(reader);
      assert.deepEqual([shown, entries - start], [hash, added], keys.join(" "));
      assert.equal(title, "LA DISQUETERA · nº 3 · página " + hash.slice(6));
    }
    assert.equal(await reader.judge(issues.demo), null, "the keys went to the reader alone");
    await reader.type("M");
    const back = async (how, page) => {
      await reader.page[how]();
      await reader.page.waitForFunction((page) => window.lector.waiting &&
        new RegExp(`^ PAGINA: ${page} `).test(document.getElementById("text").textContent), page);
    };
    await back("goBack", 7);
    await back("goBack", 2);
    await reader.page.goBack();
    await reader.page.waitForFunction(() => window.lector.waiting && window.lector.screen === "contents");
    assert.equal((await at(reader))[0], "#contents");
    await back("goForward", 2);
    await back("goForward", 7);
    await back("goForward", 1);
    assert.equal((await reader.row(25))[77], "*", "the mark made before Back is kept");
    assertNoErrors(reader);
    await reader.close();
  });

  test("an address opens its place at once, without the title", async () => {
    const url = await site(issues.demo, "addressed");
    for (const [hash, screen, first] of [["#page=5", "reading", /^ PAGINA: 5 /],
      ["#contents", "contents", /SUMARIO GENERAL DE CONTENIDOS/], ["#page=x", "title", /^\s*$/]]) {
      const reader = await ReaderPage.open(suite.browser, url + hash);
      await reader.idle();
      const shown = await reader.page.evaluate(() => [window.lector.screen, window.lector.keys.length]);
      assert.deepEqual(shown, [screen, 0], hash);
      assert.match(await header(reader), first, hash);
      assertNoErrors(reader);
      await reader.close();
    }
  });
});
