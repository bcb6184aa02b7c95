// The browser edition in headless Chromium: the key scripts of the tmux suite on `zine export
// web` sites served on 127.0.0.1, each screen judged against the scripted run (cells through the
// page's hook, pixels through a screenshot of the canvas), and what only a page has: loading,
// dropped files, the bookmark kept across a reload, the final screen, keys left to the browser.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { ReaderPage, buildIssue, exportSite, launch, serve, work, zineShot, zineText } from "./support.mjs";

let browser;
const issues = {};
const servers = [];

before(async () => {
  browser = await launch();
  issues.demo = buildIssue("examples/demo/demo.txt", "demo");
  issues.walk = buildIssue("tests/e2e/fixtures/walk.txt", "walk");
  issues.quick = buildIssue("tests/e2e/fixtures/quick.txt", "quick");
});
after(async () => {
  await browser?.close();
  for (const server of servers) server.close();
});

async function site(issue, name) {
  const server = await serve(exportSite(issue, name));
  servers.push(server);
  return server.url;
}

// Opens the page and checks the screen against the scripted run after each step of a script:
// [keys, what] pairs, keys as the tmux suite names them. The text layer must hold the same
// screen as zine shot's text of those keys.
async function play(reader, issue, steps) {
  await reader.idle();
  for (const [keys, what] of steps) {
    if (keys.length) await reader.type(...keys);
    assert.equal(await reader.judge(issue), null, what);
    // Only while this reading has had every key typed (not after a reload or read again).
    if ((await reader.state()).keys.length !== reader.typed.length) continue;
    assert.equal(await reader.text(), zineText(issue, reader.typed), `${what}: the text layer`);
  }
}

function assertNoErrors(reader, allowed = () => false) {
  assert.deepEqual(reader.errors.filter((e) => !allowed(e)), [], "console errors");
}

const isMissingFile = (error) => /Failed to load resource.*404/.test(error);

describe("key scripts, judged against the scripted run", () => {
  test("the demo's site opens its issue with no query, and reads page by page", async (t) => {
    const reader = await ReaderPage.open(browser, await site(issues.demo, "demo"));
    await play(reader, issues.demo, [
      [[], "opening screen"],
      [["Enter"], "contents screen"],
      [["NPage"], "page 1"],
      [["NPage", "Enter"], "page 3"],
    ]);
    const shot = zineShot(issues.demo, "--page", "3");
    const canvas = await reader.screenshotPixels();
    assert.deepEqual([canvas.width, canvas.height], [shot.width, shot.height]);
    assert.ok(canvas.rgba.equals(shot.rgba), "page 3 on the canvas is zine shot's picture");
    await play(reader, issues.demo, [
      [["F7"], "help panel"],
      [["x", "End"], "last page"],
    ]);
    const figures = await reader.page.evaluate(() => ({
      firstFrameMs: window.lector.firstFrameMs,
      keyToFrameMs: window.lector.keyToFrameMs,
    }));
    const sorted = [...figures.keyToFrameMs].sort((a, b) => a - b);
    t.diagnostic(`load to first frame ${figures.firstFrameMs.toFixed(1)} ms; key to frame median ` +
      `${sorted[sorted.length >> 1].toFixed(1)} ms, max ${sorted[sorted.length - 1].toFixed(1)} ms`);
    await reader.type("Escape");
    const end = await reader.ended();
    assert.equal(end.status, 0);
    assert.equal(await reader.judge(issues.demo, { end }), null, "the end");
    assertNoErrors(reader);
    await reader.close();
  });

  test("the walk through every screen and key of the tmux suite", async () => {
    const reader = await ReaderPage.open(browser, await site(issues.walk, "walk"));
    await play(reader, issues.walk, [
      [[], "opening screen"],
      [["Enter"], "start-up question, cursor shown"],
      [["n"], "contents screen after declining the bookmark"],
      [["Down"], "contents screen, second batch"],
      [["Up"], "contents screen, first batch again"],
      [["NPage"], "reading screen, page 1 (Page Down on the contents)"],
      [["NPage", "Enter"], "Page Down and Enter: page 3"],
      [["End", "PPage"], "End and Page Up: page 9"],
      [["Home", "PPage"], "Home, then Page Up on page 1 opens the contents"],
      [["Enter", "F7"], "help panel (F7)"],
      [["x", "DC"], "a key closes the help; Del opens the contents"],
      [["Enter", "C-F4"], "help panel (Ctrl+F4)"],
      [["NPage"], "Page Down closes the help and turns the page"],
      [["M-F6"], "Alt+F6 marks the page"],
      [["End", "S-F3"], "Shift+F3 goes to the mark"],
      [["M-F9"], "go-to field (Alt+F9)"],
      [["7"], "a digit in the go-to field"],
      [["Enter"], "go-to page 7"],
      [["C-Left", "p"], "Ctrl+Left opens the contents; its go-to field"],
      [["5", "Enter"], "page 5 chosen on the contents"],
      [["C-NPage"], "Ctrl+Page Down goes to the mark"],
      [["IC", "Up", "Left", "q", "g", "F10"], "keys without a command change nothing"],
    ]);
    await reader.type("Escape");
    const end = await reader.ended();
    assert.equal(await reader.judge(issues.walk, { end }), null, "Esc leaves, the bookmark saved");
    assertNoErrors(reader);
    await reader.close();
  });

  test("a beep past the last page; Esc on the contents leaves", async () => {
    const reader = await ReaderPage.open(browser, await site(issues.quick, "quick"));
    await play(reader, issues.quick, [
      [["Enter", "Enter", "End"], "the last page"],
    ]);
    const before = await reader.page.evaluate(() => window.lector.beeps);
    await play(reader, issues.quick, [[["Enter"], "Enter on the last page keeps it"]]);
    assert.equal(await reader.page.evaluate(() => window.lector.beeps), before + 1, "one beep");
    await reader.type("S", "Escape");
    const end = await reader.ended();
    assert.equal(await reader.judge(issues.quick, { end }), null);
    assertNoErrors(reader);
    await reader.close();
  });
});

describe("ends and errors", () => {
  test("a runtime error: the report on the final screen and in the console", async () => {
    // A bookmark past the last page: taking it fails the strict page read with 100.
    const beyond = path.join(work, "issues", "beyond");
    fs.cpSync(issues.quick, beyond, { recursive: true });
    const varias = path.join(beyond, "VARIAS.DAT");
    const bytes = fs.readFileSync(varias);
    bytes.writeInt16LE(99, 77);
    fs.writeFileSync(varias, bytes);
    const reader = await ReaderPage.open(browser, await site(beyond, "beyond"));
    await play(reader, beyond, [[["Enter"], "the question for a bookmark past the pages"]]);
    await reader.type("S");
    const end = await reader.ended();
    assert.equal(end.status, 100);
    assert.match(end.report, /^Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.$/);
    assert.equal(await reader.judge(beyond, { end }), null);
    assert.ok(await reader.page.locator("#end").isVisible(), "the final screen");
    assert.ok(await reader.page.locator("#screen").isHidden(), "no dead canvas");
    assert.match(await reader.page.locator("#end-report").textContent(), /Runtime error 100/);
    assert.match(end.reason, /^lector: PANTALLA\.DAT: page 99 is past the end of the file/);
    assert.match(await reader.page.locator("#end-report").textContent(), /page 99 is past the end/);
    assert.deepEqual(reader.errors, [`lector: ${end.report}; ${end.reason}`]);
    await reader.close();
  });

  test("a missing file: the fatal message, then the final screen, and read again, fetched afresh", async () => {
    const url = await site(issues.quick, "missing");
    const folder = path.join(work, "sites", "missing");
    fs.rmSync(path.join(folder, "VARIAS.DAT"));
    const reader = await ReaderPage.open(browser, url);
    await play(reader, folder, [[[], "the fatal message"]]);
    await reader.type("x");
    const end = await reader.ended();
    assert.equal(await reader.judge(folder, { end }), null, "ends as the scripted run");
    assert.match(end.reason, /VARIAS\.DAT/, "says which file");
    assert.ok(await reader.page.locator("#end").isVisible(), "the final screen");
    await reader.page.click("#again");
    await play(reader, folder, [[[], "the fatal message once more"]]);
    // Read again fetches the issue afresh: mended on the server, it opens.
    await reader.type("x");
    await reader.ended();
    fs.copyFileSync(path.join(issues.quick, "VARIAS.DAT"), path.join(folder, "VARIAS.DAT"));
    await reader.page.click("#again");
    await play(reader, issues.quick, [[[], "the mended issue's opening"]]);
    assertNoErrors(reader, isMissingFile);
    await reader.close();
  });
});

describe("ends and errors, continued", () => {
  test("a fault under the reader stops it with the final screen and a console error", async () => {
    const url = await site(issues.demo, "fault");
    const reader = await ReaderPage.open(browser, "about:blank");
    // The canvas refuses the fifth picture, which the opening animation paints after a pause:
    // the reader is mid-run, woken from a wait.
    await reader.page.addInitScript(() => {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      let calls = 0;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        if (++calls === 5) throw new Error("the canvas is gone");
        return put.apply(this, args);
      };
    });
    await reader.page.goto(url);
    const end = await reader.ended();
    assert.match(end.error, /the canvas is gone/);
    assert.ok(await reader.page.locator("#end").isVisible(), "the final screen");
    assert.match(await reader.page.locator("#end-title").textContent(), /runtime error/);
    assert.equal(reader.errors.length, 1);
    assert.match(reader.errors[0], /^lector: runtime error:.*the canvas is gone/);
    await reader.close();
  });

  test("leaving the page saves a changed bookmark, as a hang-up does", async () => {
    const url = await site(issues.quick, "leave");
    const reader = await ReaderPage.open(browser, url);
    await reader.idle();
    await reader.type("Enter", "Enter", "NPage", "NPage", "M");
    await reader.page.goto("about:blank");
    await reader.page.goto(url);
    await reader.idle();
    await reader.type("Enter");
    assert.match(await reader.row(8), /Desea ir directamente a pagina con marca/);
    await reader.type("S");
    const marked = await reader.page.evaluate(() => localStorage.getItem(window.lector.issueKey));
    assert.equal(marked, "3");
    assertNoErrors(reader);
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
    const reader = await ReaderPage.open(browser, server.url + "?issue=issue");
    await play(reader, issues.quick, [[[], "opening"], [["Enter", "Enter"], "page 1"]]);
    assertNoErrors(reader, isMissingFile);
    await reader.close();
  });

  test("an issue that cannot be fetched leaves the chooser, saying why", async () => {
    // The server cuts every request for the issue: the fetch fails outright.
    const server = await serve(path.join(work, "sites", "quick"),
      { drop: (pathname) => pathname.startsWith("/gone/") });
    servers.push(server);
    const reader = await ReaderPage.open(browser, server.url + "?issue=gone");
    await reader.page.waitForSelector("#waiting", { state: "visible" });
    assert.match(await reader.page.locator("#waiting").textContent(),
      /could not be fetched \(Failed to fetch\)\. Choose or drop/);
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
      const reader = await ReaderPage.open(browser, siteUrl + "?issue=" + encodeURIComponent(value));
      await play(reader, issues.quick, [[[], `?issue=${value}: the opening`]]);
      await reader.close();
    }
    // Each refused value's faults, all told at once.
    const faults = [];
    for (const value of refused) {
      const reader = await ReaderPage.open(browser, siteUrl + "?issue=" + encodeURIComponent(value));
      // The chooser, or a reading of whatever was fetched.
      await reader.page.waitForFunction(() => !document.getElementById("waiting").hidden ||
        window.lector.waiting || window.lector.ended, null, { timeout: 10000 });
      await reader.page.waitForLoadState("networkidle");
      const strays = reader.requests.filter((url) => !url.startsWith(siteUrl) || /\.dat$/i.test(url));
      if (strays.length) faults.push(`${value}: asked for ${strays.join(" ")}`);
      const said = await reader.page.locator("#waiting").textContent();
      if (!(await reader.page.locator("#waiting").isVisible()) ||
        !/^The issue can only be opened from a folder of this site\. Choose or drop/.test(said)) {
        faults.push(`${value}: the chooser does not say so`);
      }
      if (reader.errors.length) faults.push(`${value}: console errors ${reader.errors.join("; ")}`);
      await reader.close();
    }
    assert.deepEqual(faults, []);
  });

  test("three files picked with the chooser, or dropped on the page, open", async () => {
    const server = await serve(path.join(work, "sites", "quick"));
    servers.push(server);
    const reader = await ReaderPage.open(browser, server.url + "?issue=");
    assert.ok(await reader.page.locator("#waiting").isVisible(), "asks for the files");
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
    await play(reader, issues.quick, [[[], "the dropped issue's opening"], [["Enter", "Enter"], "page 1"]]);
    const kept = await reader.page.evaluate((key) => [localStorage.getItem(key),
      localStorage.getItem(window.lector.issueKey)], walkKey);
    assert.deepEqual(kept, ["1", null], "the first issue's bookmark, none for the dropped one");
    assertNoErrors(reader);
    await reader.close();
  });

  test("the bookmark survives a reload and is offered as the start-up question", async () => {
    const reader = await ReaderPage.open(browser, await site(issues.quick, "bookmark"));
    await reader.idle();
    await reader.type("Enter", "Enter", "NPage", "M", "Escape");
    const end = await reader.ended();
    assert.equal(end.mark, 2);
    assert.equal(await reader.judge(issues.quick, { end }), null, "saved as the scripted run saves it");
    await reader.page.reload();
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

describe("keys, screen and cursor", () => {
  test("every key of the reader's tables gives the terminal's code; the rest stay the browser's", async () => {
    const reader = await ReaderPage.open(browser, await site(issues.walk, "keys"));
    await reader.idle();
    await reader.page.evaluate(() => {
      window.prevented = [];
      window.addEventListener("keydown", (e) => window.prevented.push(e.defaultPrevented));
    });
    // [key as the tmux suite names it, PC character, scan code]; null: left to the browser.
    const table = [
      ["a", 97, 0], ["S-A", 65, 0], ["7", 55, 0], ["Space", 32, 0], ["ñ", 164, 0], ["á", 160, 0],
      ["Enter", 13, 0], ["BSpace", 8, 0],
      ["Up", 0, 72], ["Down", 0, 80], ["Left", 0, 75], ["Right", 0, 77], ["S-Up", 0, 72],
      ["Home", 0, 71], ["End", 0, 79], ["PPage", 0, 73], ["NPage", 0, 81], ["IC", 0, 82], ["DC", 0, 83],
      ["F1", 0, 59], ["F2", 0, 60], ["F4", 0, 62],
      ["F7", 0, 65], ["F8", 0, 66], ["F9", 0, 67], ["F10", 0, 68],
      ["S-F3", 0, 86], ["C-F4", 0, 97], ["M-F6", 0, 109], ["M-F9", 0, 112],
      ["C-Left", 0, 115], ["C-Right", 0, 116], ["C-Home", 0, 119], ["C-End", 0, 117],
      ["C-NPage", 0, 118], ["C-Up", 0, 141], ["C-Down", 0, 145],
      ["Tab", null], ["F11", null], ["F12", null], ["C-c", null], ["C-z", null], ["M-s", null],
      // The browser's find again, reload, address bar, back, forward and tab before.
      ["F3", null], ["F5", null], ["C-F5", null], ["F6", null], ["M-Left", null],
      ["M-Right", null], ["C-PPage", null], ["S-F5", 0, 88],
      ["Escape", 27, 0],
    ];
    // Letters of a layout that is not Latin are the reader's by where they stand; ñ stays ñ.
    for (const [key, code, shiftKey, character] of [
      ["ф", "KeyA", false, 97], ["Ф", "KeyA", true, 65], ["α", "KeyA", false, 97],
      ["м", "KeyV", false, 118], ["ñ", "Semicolon", false, 164],
    ]) {
      const before = (await reader.state()).keys.length;
      await reader.page.evaluate((init) => document.dispatchEvent(
        new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true })),
      { key, code, shiftKey });
      await reader.idle();
      const { keys } = await reader.state();
      assert.deepEqual(keys.slice(before), [character], `${key} on ${code}`);
    }
    // Pressed for real, these would reload the page or leave it: their keydown alone, as the
    // browser sends it, tells whether the page lets the browser have them.
    const browsers = {
      "F3": { key: "F3" }, "F5": { key: "F5" }, "C-F5": { key: "F5", ctrlKey: true },
      "F6": { key: "F6" }, "M-Left": { key: "ArrowLeft", altKey: true },
      "M-Right": { key: "ArrowRight", altKey: true }, "C-PPage": { key: "PageUp", ctrlKey: true },
    };
    for (const [name, character, scan] of table) {
      const before = (await reader.state()).keys.length;
      if (browsers[name]) {
        await reader.page.evaluate((init) => document.dispatchEvent(
          new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true })), browsers[name]);
        await reader.idle();
      } else {
        await reader.type(name);
      }
      const { keys } = await reader.state();
      // The last keydown: modifiers come down first.
      const prevented = await reader.page.evaluate(() => window.prevented.at(-1));
      if (character === null) {
        assert.equal(keys.length, before, `${name} is not the reader's`);
        assert.equal(prevented, false, `${name} keeps the browser's default`);
      } else {
        assert.equal(keys.length, before + 1, `${name} reaches the reader once`);
        assert.deepEqual([keys[before] & 0xff, keys[before] >> 8], [character, scan], name);
        assert.equal(prevented, true, `${name}: the browser's default prevented`);
      }
    }
    assertNoErrors(reader);
    await reader.close();
  });

  test("the canvas scales by whole multiples, never smoothed", async () => {
    const url = await site(issues.quick, "scale");
    const reader = await ReaderPage.open(browser, url, { viewport: { width: 1600, height: 1000 } });
    await reader.idle();
    const shot = await reader.screenshotPixels();
    assert.deepEqual([shot.width, shot.height], [1440, 800], "twice 720 x 400");
    // Each screen pixel is a 2 x 2 block of one colour; its top left corner makes the picture
    // at scale 1, which must be the renderer's.
    const single = Buffer.alloc(720 * 400 * 4);
    let blurred = 0;
    for (let y = 0; y < 400; y++) {
      for (let x = 0; x < 720; x++) {
        const at = (dx, dy) => shot.rgba.readUInt32BE(4 * ((2 * y + dy) * 1440 + 2 * x + dx));
        if (at(1, 0) !== at(0, 0) || at(0, 1) !== at(0, 0) || at(1, 1) !== at(0, 0)) blurred++;
        single.writeUInt32BE(at(0, 0), 4 * (y * 720 + x));
      }
    }
    assert.equal(blurred, 0, "blocks with more than one colour");
    reader.screenshotPixels = async () => ({ width: 720, height: 400, rgba: single });
    assert.equal(await reader.judge(issues.quick), null, "the picture at scale 1");
    assertNoErrors(reader);
    await reader.close();
  });

  test("the cursor blinks in its shape, and stands still for reduced motion", async () => {
    const url = await site(issues.walk, "blink");
    const cursorCell = async (reader) => {
      const { frame } = await reader.state();
      const box = await reader.page.locator("#screen").boundingBox();
      const png = await reader.page.screenshot({
        clip: { x: box.x + (frame.cursor.column - 1) * 9, y: box.y + (frame.cursor.row - 1) * 16,
          width: 9, height: 16 },
      });
      return png.toString("base64");
    };
    const phases = async (reader) => {
      const seen = new Set();
      for (let i = 0; i < 8; i++) {
        seen.add(await cursorCell(reader));
        await reader.page.waitForTimeout(90);
      }
      return seen.size;
    };
    const blinking = await ReaderPage.open(browser, url, { reducedMotion: "no-preference" });
    await blinking.idle();
    await blinking.type("Enter");
    assert.equal(await phases(blinking), 2, "the cursor cell shows two pictures");
    await blinking.close();

    const still = await ReaderPage.open(browser, url);
    await still.idle();
    await still.type("Enter");
    assert.equal(await phases(still), 1, "one picture");
    assert.equal(await still.judge(issues.walk), null, "the cursor shown, in its shape");
    assertNoErrors(still);
    await still.close();
  });
});
