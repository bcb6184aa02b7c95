// The browser edition for readers beyond a desktop keyboard and a web server: a site opened
// from disk, windows of any size, the text layer, touch and mouse.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";
import { decodePng } from "./png.mjs";
import { ReaderPage, buildIssue, exportSite, launch, work, zineShot } from "./support.mjs";
import { chooseView } from "./reader_suite.mjs";

let browser;
const issues = {};

before(async () => {
  browser = await launch();
  issues.demo = buildIssue("examples/demo/demo.txt", "demo");
  issues.quick = buildIssue("tests/e2e/fixtures/quick.txt", "quick");
  issues.walk = buildIssue("tests/e2e/fixtures/walk.txt", "walk");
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
      ["?issue=other", () => {}, /^Una página abierta desde el disco no puede leer el número de other: ábrala desde un servidor web, o elija aquí sus archivos\. Elija los tres archivos/],
      ["", () => fs.rmSync(path.join(site, "issue.js")), /^Una página abierta desde el disco no puede leer el número que tiene al lado \(issue\.js\): ábrala/],
      ["", () => fs.rmSync(path.join(site, "lector.js")), /^No se pudo cargar el lector \(lector\.js\): téngalo junto a esta página/],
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

describe("any window", () => {
  // The canvas in device pixels, where it sits and what it shows.
  async function canvasInDevicePixels(reader, ratio) {
    const box = await reader.page.locator("#screen").boundingBox();
    const device = [box.x, box.y, box.width, box.height].map((v) => v * ratio);
    // Screenshots clip on whole CSS pixels: a wider one, cut down to the device pixels that
    // the canvas was painted on.
    const [x0, y0] = [Math.floor(box.x), Math.floor(box.y)];
    const [x1, y1] = [Math.ceil(box.x + box.width), Math.ceil(box.y + box.height)];
    const whole = decodePng(await reader.page.screenshot({
      clip: { x: x0, y: y0, width: x1 - x0, height: y1 - y0 }, scale: "device" }));
    const [left, top, width, height] = device.map((v) => Math.round(v));
    const rgba = Buffer.alloc(width * height * 4);
    for (let row = 0; row < height; row++) {
      const from = 4 * ((top - Math.round(y0 * ratio) + row) * whole.width + left - Math.round(x0 * ratio));
      whole.rgba.copy(rgba, 4 * row * width, from, from + 4 * width);
    }
    return { box: device, shot: { width, height, rgba } };
  }

  // zine shot's picture at the size shown: a whole multiple by repeating pixels, any other
  // size through the page's own resampling, so that both sides went through the same filter.
  async function shotAtSize(reader, shot, width, height) {
    return Buffer.from(await reader.page.evaluate(({ base64, width, height }) => {
      const rgba = Uint8ClampedArray.from(atob(base64), (c) => c.charCodeAt(0));
      const source = document.createElement("canvas");
      source.width = 720;
      source.height = 400;
      source.getContext("2d").putImageData(new ImageData(rgba, 720, 400), 0, 0);
      const target = document.createElement("canvas");
      target.width = width;
      target.height = height;
      if (width % 720 === 0) {
        const drawing = target.getContext("2d");
        drawing.imageSmoothingEnabled = false;
        drawing.drawImage(source, 0, 0, width, height);
      } else {
        window.lector.drawScaled(target, source);
      }
      const out = target.getContext("2d").getImageData(0, 0, width, height).data;
      let text = "";
      for (let i = 0; i < out.length; i += 0x8000) text += String.fromCharCode(...out.subarray(i, i + 0x8000));
      return btoa(text);
    }, { base64: shot.rgba.toString("base64"), width, height }), "base64");
  }

  // Colour management may move a channel by a level or two; a dropped row or a smeared one
  // moves many by far more.
  const kTolerance = 2;

  test("windows of every size show zine shot's page, on whole device pixels", async () => {
    const site = exportSite(issues.demo, "windows");
    const shot = zineShot(issues.demo, "--page", "3");
    const windows = [
      // [width, height, device pixel ratio, whole multiple expected]
      [600, 360, 1, null],
      [800, 480, 1, 1],
      [683, 720, 1, null],
      [1366, 768, 1.5, 2],
      [390, 844, 3, null], // a phone in portrait: the width filled
      [412, 915, 2.625, null],
      [844, 390, 3, null], // a phone on its side: a third of a CSS pixel is a device pixel
      [683, 384, 2, null], // 1366 x 768 at 200%
    ];
    for (const [width, height, ratio, multiple] of windows) {
      const what = `${width} x ${height} at ${ratio}`;
      const reader = await ReaderPage.open(browser, fileUrl(site),
        { viewport: { width, height }, device: { deviceScaleFactor: ratio } });
      await reader.idle();
      await chooseView(reader, false);
      await reader.type("Enter", "NPage", "NPage", "Enter");
      assert.equal(await reader.judge(issues.demo, { pixels: false }), null, `${what}: page 3`);
      const { box, shot: seen } = await canvasInDevicePixels(reader, ratio);
      // Within layout's unit, a 64th of a CSS pixel: a whole device pixel once painted.
      for (const v of box) {
        assert.ok(Math.abs(v - Math.round(v)) <= ratio / 64, `${what}: ${box} on whole device pixels`);
      }
      if (multiple) assert.equal(seen.width, 720 * multiple, `${what}: scale ${multiple}`);
      const room = await reader.page.locator("main").boundingBox();
      if (!multiple) {
        assert.ok(seen.width >= room.width * ratio - 1 || seen.height >= room.height * ratio - 1,
          `${what}: ${seen.width} x ${seen.height} fitted to ${room.width} x ${room.height}`);
      }
      if (height > width) assert.ok(seen.width >= width * ratio - 1, `${what}: fills the width`);
      const header = await reader.page.locator("header").boundingBox();
      assert.ok(header.width <= width && header.y + header.height <= box[1] / ratio + 0.01,
        `${what}: the chrome fits above the screen`);
      const expected = await shotAtSize(reader, shot, seen.width, seen.height);
      let off = 0, worst = 0;
      for (let i = 0; i < expected.length; i++) {
        const d = Math.abs(expected[i] - seen.rgba[i]);
        if (d > kTolerance) off++;
        worst = Math.max(worst, d);
      }
      assert.equal(off, 0, `${what}: ${seen.width} x ${seen.height}, ${off} channels off (worst ${worst})`);
      assert.deepEqual(reader.errors, [], `${what}: console errors`);
      await reader.close();
    }
  });
});

describe("the text layer", () => {
  test("a reading page in the accessibility tree, announced on a turn, and in view on asking", async () => {
    const reader = await ReaderPage.open(browser, fileUrl(exportSite(issues.demo, "text")));
    await reader.idle();
    await reader.type("Enter", "NPage", "NPage", "Enter");
    const tree = await reader.page.locator("body").ariaSnapshot();
    assert.match(tree, /PAGINA: 3 +│ +Trucos: la memoria de vídeo/, "the header");
    assert.match(tree, /Cuando escribís con las funciones del DOS o de la BIOS, cada letra pasa/, "the text");
    assert.equal(await reader.page.locator("#said").getAttribute("aria-live"), "polite");
    assert.equal((await reader.page.locator("#said").textContent()).trim(),
      "PAGINA: 3 Trucos: la memoria de vídeo LA DISQUETERA · nº 3. TRUCOS PARA EL PC Parte 1/3. " +
      "Cuando escribís con las funciones del DOS o de la BIOS, cada letra pasa");
    // A blink or a key that changes nothing says nothing new; a turn does.
    await reader.type("q");
    assert.match(await reader.page.locator("#said").textContent(), /^PAGINA: 3 /);
    await reader.type("NPage");
    assert.match(await reader.page.locator("#said").textContent(), /^PAGINA: 4 /);

    // Shown as text: selectable, the canvas out of sight, the keys still the reader's.
    await reader.page.click("#as-text");
    assert.equal(await reader.page.locator("#as-text").getAttribute("aria-pressed"), "true");
    assert.ok(await reader.page.locator("#screen").evaluate((c) => getComputedStyle(c).visibility === "hidden"));
    const box = await reader.page.locator("#narrow").boundingBox();
    assert.ok(box.width > 400 && box.height > 300, `the text in view: ${box.width} x ${box.height}`);
    await reader.type("NPage");
    assert.match(await reader.text(), /^ PAGINA: 5 /);
    assert.match(await reader.page.locator("#narrow .head").textContent(), /^PAGINA: 5 /, "the view follows");
    assert.deepEqual(reader.errors, [], "console errors");
    await reader.close();
  });
});

describe("touch and mouse", () => {
  const bar = (reader) => reader.page.locator("#bar button").allTextContents();
  const header = async (reader) => (await reader.text()).split("\n")[0];

  test("a phone taps and swipes through title, contents and pages, and leaves by the bar", async () => {
    const reader = await ReaderPage.open(browser, fileUrl(exportSite(issues.demo, "phone")), {
      viewport: { width: 390, height: 844 }, device: { deviceScaleFactor: 3, hasTouch: true, isMobile: true },
    });
    await reader.idle();
    await chooseView(reader, false);
    assert.deepEqual(await bar(reader), ["continuar"], "the title takes any key");
    await reader.page.tap("#screen");
    await reader.idle();
    assert.match(await header(reader), /SUMARIO GENERAL DE CONTENIDOS/, "a tap: the contents");
    assert.deepEqual(await bar(reader), ["↑", "↓", "Av Pág", "Re Pág", "Intro", "Página", "Marcar",
      "Va a marca", "Salir"], "the contents' keys, from its key line");
    await reader.page.locator("#bar button", { hasText: "Av Pág" }).tap();
    await reader.idle();
    assert.match(await header(reader), /^ PAGINA: 1 /, "Av Pág on the bar");
    assert.deepEqual(await bar(reader), ["Av Pág", "Re Pág", "Inicio", "Fin", "Ayuda", "Página", "Sumario",
      "Marcar", "Va a marca", "Salir"], "the reading screen's keys");
    const swipe = (from, to) => reader.page.locator("#screen").evaluate((canvas, [from, to]) => {
      const box = canvas.getBoundingClientRect();
      const at = (x) => ({ clientX: box.left + x, clientY: box.top + box.height / 2, pointerType: "touch",
        isPrimary: true, bubbles: true });
      canvas.dispatchEvent(new PointerEvent("pointerdown", at(from)));
      canvas.dispatchEvent(new PointerEvent("pointerup", at(to)));
    }, [from, to]);
    await swipe(300, 100);
    await reader.idle();
    assert.match(await header(reader), /^ PAGINA: 2 /, "a swipe to the left turns the page on");
    await reader.page.locator("#bar button", { hasText: "Av Pág" }).tap();
    await reader.idle();
    assert.equal(await reader.judge(issues.demo, { pixels: false }), null, "page 3");
    await swipe(100, 300);
    await reader.idle();
    assert.match(await header(reader), /^ PAGINA: 2 /, "a swipe to the right turns it back");
    // Página on the bar: the phone's number keypad, its digits the reader's.
    await reader.page.locator("#bar button", { hasText: "Página" }).tap();
    assert.equal(await reader.page.evaluate(() => document.activeElement.inputMode), "numeric");
    await reader.page.keyboard.insertText("7");
    await reader.page.keyboard.press("Enter");
    await reader.idle();
    assert.match(await header(reader), /^ PAGINA: 7 /, "page 7 by the keypad");
    const chrome = await reader.page.locator("header").boundingBox();
    assert.ok(chrome.width <= 390, "the header fits the phone");
    await reader.page.locator("#bar button", { hasText: "Salir" }).tap();
    const end = await reader.ended();
    assert.equal(end.status, 0, "Salir leaves as Esc does");
    assert.deepEqual(reader.errors, [], "console errors");
    await reader.close();
  });

  test("a mouse shows the bar on asking, opens a contents entry by a click; the keyboard stays the reader's", async () => {
    const reader = await ReaderPage.open(browser, fileUrl(exportSite(issues.demo, "mouse")));
    await reader.idle();
    assert.ok(await reader.page.locator("#bar").isHidden(), "no bar for a keyboard unasked");
    await reader.page.click("#show-bar");
    assert.ok(await reader.page.locator("#bar").isVisible(), "the bar on asking");
    await reader.page.click("#bar button");
    await reader.idle();
    // A click on an entry's third line opens its page; a click between entries does nothing.
    const clickRow = async (row) => {
      const box = await reader.page.locator("#screen").boundingBox();
      await reader.page.mouse.click(box.x + box.width / 2, box.y + ((row - 0.5) / 25) * box.height);
      await reader.idle();
    };
    await clickRow(16);
    assert.match(await header(reader), /SUMARIO GENERAL/, "a click between entries");
    await clickRow(15);
    assert.match(await header(reader), /^ PAGINA: 3 /, "a click on the entry of page 3");
    await reader.page.locator("#bar button", { hasText: "Sumario" }).click();
    await reader.idle();
    await reader.page.locator("#bar button", { hasText: "Intro" }).click();
    await reader.idle();
    assert.match(await header(reader), /^ PAGINA: 1 /, "Intro on the contents");
    await reader.type("NPage");
    assert.match(await header(reader), /^ PAGINA: 2 /, "the keyboard still turns pages");
    assert.deepEqual(reader.errors, [], "console errors");
    await reader.close();
  });
  test("a click anywhere closes the help panel; the key line and a page's thirds are keys", async () => {
    const reader = await ReaderPage.open(browser, fileUrl(exportSite(issues.demo, "clicks")));
    await reader.idle();
    const rows = async () => (await reader.text()).split("\n");
    const click = async (x, y) => {
      await reader.page.mouse.click(x, y);
      await reader.idle();
    };
    // The middle of a cell of the screen, from 0.
    const clickCell = async (column, row) => {
      const box = await reader.page.locator("#screen").boundingBox();
      await click(box.x + ((column + 0.5) / 80) * box.width, box.y + ((row + 0.5) / 25) * box.height);
    };
    const clickItem = async (item) => clickCell((await rows())[24].indexOf(item) + 1, 24);
    // Beside the canvas, not on it: the title goes on all the same.
    const room = await reader.page.locator("main").boundingBox();
    await click(room.x + 2, room.y + room.height - 2);
    assert.equal(await reader.page.evaluate(() => window.lector.screen), "contents");
    await clickItem("Av pag:Primera página");
    assert.match(await header(reader), /^ PAGINA: 1 /, "the contents' key line");
    await clickItem("A:Ayuda");
    assert.equal(await reader.page.evaluate(() => window.lector.screen), "help");
    await reader.page.click("#show-bar");
    assert.deepEqual(await bar(reader), ["continuar"], "the help panel's bar");
    await clickCell(40, 12);
    assert.equal(await reader.page.evaluate(() => window.lector.screen), "reading", "a click closes it");
    assert.match(await header(reader), /^ PAGINA: 1 /, "and leaves the page as it was");
    for (const [column, page, what] of [[70, 2, "the right third"], [40, 2, "the middle"],
      [60, 3, "the right third again"], [5, 2, "the left third"]]) {
      await clickCell(column, 12);
      assert.match(await header(reader), new RegExp(`^ PAGINA: ${page} `), what);
    }
    await reader.page.locator("#bar button", { hasText: "Sumario" }).click();
    await reader.idle();
    assert.match(await header(reader), /SUMARIO GENERAL/, "the first button after the panel is its key");
    assert.equal(await reader.judge(issues.demo), null, "every click gave the scripted run's keys");
    assert.deepEqual(reader.errors, [], "console errors");
    await reader.close();
  });
});

describe("the browser's own", () => {
  test("a timer only while the cursor blinks, never while the tab is hidden; Enter on the file chooser is the chooser's", async () => {
    // The walk's issue has a bookmark: its start-up question shows the cursor.
    const reader = await ReaderPage.open(browser, fileUrl(exportSite(issues.walk, "hidden")),
      { reducedMotion: "no-preference" });
    await reader.idle();
    const running = () => reader.page.evaluate(() => window.lector.blinkTimerRunning());
    assert.equal(await running(), false, "no timer on the opening, where nothing blinks");
    await reader.type("Enter");
    assert.equal(await running(), true, "the blink timer runs while the cursor shows");
    const setHidden = (hidden) => reader.page.evaluate((hidden) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
    await setHidden(true);
    assert.equal(await running(), false, "no timer while hidden");
    await setHidden(false);
    assert.equal(await running(), true, "the timer again when shown");
    await reader.type("n");
    assert.equal(await running(), false, "no timer once the cursor has gone");

    const keys = (await reader.state()).keys.length;
    await reader.page.focus("#files");
    await reader.page.keyboard.press("Enter");
    assert.equal((await reader.state()).keys.length, keys, "Enter on the chooser does not reach the reader");
    assert.deepEqual(reader.errors, [], "console errors");
    await reader.close();
  });
});
