// The browser edition in headless Chromium: the key scripts of the tmux suite on `zine export
// web` sites served on 127.0.0.1, each screen judged against the scripted run (cells through the
// page's hook, pixels through a screenshot of the canvas), and the final screen of each end.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { ReaderPage, work, zineShot } from "./support.mjs";
import { assertNoErrors, isMissingFile, play, readerSuite } from "./reader_suite.mjs";

const suite = readerSuite();
const { issues, servers, site } = suite;

describe("key scripts, judged against the scripted run", () => {
  test("the demo's site opens its issue with no query, and reads page by page", async (t) => {
    const reader = await ReaderPage.open(suite.browser, await site(issues.demo, "demo"));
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
    const reader = await ReaderPage.open(suite.browser, await site(issues.walk, "walk"));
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
    const reader = await ReaderPage.open(suite.browser, await site(issues.quick, "quick"));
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
    // Export refuses an issue that zine check finds errors in: the damaged copy stands beside a
    // sound issue's site, and the page opens it by name.
    const url = await site(issues.quick, "beyond");
    fs.cpSync(beyond, path.join(work, "sites", "beyond", "roto"), { recursive: true });
    const reader = await ReaderPage.open(suite.browser, new URL("?issue=roto", url).href);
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
    const reader = await ReaderPage.open(suite.browser, url);
    await play(reader, folder, [[[], "the fatal message"]]);
    await reader.type("x");
    const end = await reader.ended();
    assert.equal(await reader.judge(folder, { end }), null, "ends as the scripted run");
    assert.match(end.reason, /VARIAS\.DAT/, "says which file");
    assert.ok(await reader.page.locator("#end").isVisible(), "the final screen");
    assert.deepEqual(await reader.page.locator("#end-title, #again").allTextContents(),
      [`lector terminó con el código de salida ${end.status}`, "leer otra vez"], "in Spanish");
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
    const reader = await ReaderPage.open(suite.browser, "about:blank");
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
    assert.equal(await reader.page.locator("#end-title").textContent(),
      "lector se detuvo por un error de ejecución");
    assert.equal(reader.errors.length, 1);
    assert.match(reader.errors[0], /^lector: runtime error:.*the canvas is gone/);
    await reader.close();
  });

  test("leaving the page saves a changed bookmark, as a hang-up does", async () => {
    const url = await site(issues.quick, "leave");
    const reader = await ReaderPage.open(suite.browser, url);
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
