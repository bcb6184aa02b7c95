// The browser edition in headless Chromium: every key of the reader's tables, the keys left to
// the browser, the screen and the cursor.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { ReaderPage } from "./support.mjs";
import { assertNoErrors, readerSuite } from "./reader_suite.mjs";

const suite = readerSuite();
const { issues, servers, site } = suite;

describe("keys, screen and cursor", () => {
  test("every key of the reader's tables gives the terminal's code; the rest stay the browser's", async () => {
    const reader = await ReaderPage.open(suite.browser, await site(issues.walk, "keys"));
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
    const reader = await ReaderPage.open(suite.browser, url, { viewport: { width: 1600, height: 1000 } });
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
    const blinking = await ReaderPage.open(suite.browser, url, { reducedMotion: "no-preference" });
    await blinking.idle();
    await blinking.type("Enter");
    assert.equal(await phases(blinking), 2, "the cursor cell shows two pictures");
    await blinking.close();

    const still = await ReaderPage.open(suite.browser, url);
    await still.idle();
    await still.type("Enter");
    assert.equal(await phases(still), 1, "one picture");
    assert.equal(await still.judge(issues.walk), null, "the cursor shown, in its shape");
    assertNoErrors(still);
    await still.close();
  });

  test("with the blink on, each screen is one whole phase of its frame, whatever phase it came in", async () => {
    const reader = await ReaderPage.open(suite.browser, "about:blank", { reducedMotion: "no-preference" });
    // The blink's timer is the test's: it ticks when the test says, so each screenshot knows its
    // phase. The page sets no other interval.
    await reader.page.addInitScript(() => {
      const clear = window.clearInterval;
      window.blinkTick = null;
      window.setInterval = (tick) => {
        window.blinkTick = tick;
        return -1;
      };
      window.clearInterval = (id) => (id === -1 ? (window.blinkTick = null) : clear(id));
    });
    await reader.page.goto(await site(issues.walk, "phases"));
    await reader.idle();
    const tick = () => reader.page.evaluate(() => window.blinkTick());
    const ticking = () => reader.page.evaluate(() => window.blinkTick !== null);
    const judge = async (what, phase = "shown") =>
      assert.equal(await reader.judge(issues.walk, { phase }), null, `${what} (${phase})`);

    assert.equal(await ticking(), false, "no blink on the opening, where nothing blinks");
    await reader.type("Enter");
    assert.equal(await ticking(), true, "the question shows the cursor: it blinks");
    await judge("the question, as it comes");
    await tick();
    await judge("the question", "hidden");
    await tick();
    await judge("the question", "shown");
    await tick();
    // The tab hidden in the dark phase: the timer stops, and leaves the cursor shown.
    const setHidden = (hidden) => reader.page.evaluate((hidden) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
    await setHidden(true);
    assert.equal(await ticking(), false, "no blink while the tab is hidden");
    await judge("the question, its blink stopped");
    await setHidden(false);
    await tick();
    await judge("the question, blinking again", "hidden");
    // A screen without the cursor comes in the dark phase: the cursor's cell is whole again.
    await reader.type("n");
    assert.equal(await ticking(), false, "nothing blinks on the contents");
    await judge("the contents, come in the dark phase");
    // Page turns, the help panel over the page and off again, cells back to what they were.
    for (const [keys, what] of [[["NPage"], "page 1"], [["NPage", "PPage"], "page 1 again"],
      [["F7"], "the help panel"], [["x"], "page 1 under the help"], [["End", "Home"], "page 1 once more"]]) {
      await reader.type(...keys);
      await judge(what);
    }
    assertNoErrors(reader);
    await reader.close();
  });
});
