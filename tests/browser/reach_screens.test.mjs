// The browser edition on screens other than a desktop's: the narrow view a phone reads without
// pinching, the exact screen placed for every window, zoom and device pixel ratio, and the wheel.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { ReaderPage, zineText } from "./support.mjs";
import { assertNoErrors, chooseView, readerSuite } from "./reader_suite.mjs";

const suite = readerSuite();
const { issues, site } = suite;

const phone = (width, height, ratio) => ({
  viewport: { width, height }, device: { deviceScaleFactor: ratio, hasTouch: true, isMobile: true },
});
const head = (reader) => reader.page.locator("#narrow .head").textContent();

// What the narrow view shows, measured: its paragraphs and drawings with their boxes.
function measureNarrow(reader) {
  return reader.page.evaluate(() => {
    const view = document.getElementById("narrow").getBoundingClientRect();
    const boxOf = (element) => {
      const box = element.getBoundingClientRect();
      return { left: box.left, right: box.right, scrollWidth: element.scrollWidth, clientWidth: element.clientWidth };
    };
    const paragraphs = [...document.querySelectorAll("#narrow .body p")].map((p) => ({
      text: p.textContent, lineHeight: parseFloat(getComputedStyle(p).lineHeight), ...boxOf(p),
    }));
    const drawings = [...document.querySelectorAll("#narrow .drawing")].map((d) => ({ text: d.textContent, ...boxOf(d) }));
    return { view: { left: view.left, right: view.right }, paragraphs, drawings };
  });
}

describe("the narrow view", () => {
  test("phones read page 3 as text: prose rewrapped at 16 px lines or more, drawings exact and scrollable", async () => {
    const url = await site(issues.demo, "phones");
    const zineRows = zineText(issues.demo, ["Enter", "PgDn", "PgDn", "Enter"]).split("\n");
    for (const [width, height, ratio] of [[390, 844, 3], [360, 640, 2], [640, 360, 2]]) {
      const what = `${width} x ${height} at ${ratio}`;
      const reader = await ReaderPage.open(suite.browser, url + "#page=3", phone(width, height, ratio));
      await reader.idle();
      assert.equal(await reader.page.evaluate(() => window.lector.narrow), true, `${what}: chosen by default`);
      assert.ok(await reader.page.evaluate(() => window.lector.cellCssWidth < 7), `${what}: exact cells too small`);
      assert.match(await head(reader), /^PAGINA: 3 +│ +Trucos: la memoria de vídeo/, `${what}: the header`);
      assert.match(await reader.page.locator("#narrow .keys").textContent(), /^A:Ayuda +P:Página/, `${what}: the key line`);
      const { view, paragraphs, drawings } = await measureNarrow(reader);
      // Rows 5 to 9 of the screen are one paragraph, its lines joined where the screen broke them.
      const prose = paragraphs.find((p) => p.text.startsWith("Cuando escribís"));
      assert.ok(prose, `${what}: the first paragraph`);
      assert.match(prose.text, /cada letra pasa por un montón de código .* lento\. En modo texto .*\(Hércules, MDA\) en B000h\.$/);
      for (const p of paragraphs) {
        assert.ok(p.lineHeight >= 16, `${what}: a line of ${p.lineHeight} px`);
        assert.ok(p.scrollWidth <= p.clientWidth && p.right <= view.right + 0.5, `${what}: "${p.text.slice(0, 20)}" cut off`);
      }
      // The table stays as zine shot draws it, in a box of its own that scrolls to column 1.
      const table = drawings.find((d) => d.text.includes("byte par"));
      assert.deepEqual(table.text.split("\n"), zineRows.slice(12, 18).map((row) => row.trimEnd()), `${what}: the table`);
      assert.ok(table.scrollWidth > table.clientWidth || width >= 640, `${what}: the table wider than the phone`);
      const firstColumn = await reader.page.locator("#narrow .drawing >> nth=1").evaluate((box) => {
        box.scrollLeft = box.scrollWidth;
        const scrolled = box.scrollLeft;
        box.scrollLeft = 0;
        const range = document.createRange();
        range.setStart(box.firstChild.firstChild, 0);
        range.setEnd(box.firstChild.firstChild, 1);
        return { scrolled, at: range.getBoundingClientRect().left, box: box.getBoundingClientRect().left };
      });
      assert.ok(firstColumn.at >= firstColumn.box - 0.5, `${what}: column 1 in reach (${JSON.stringify(firstColumn)})`);
      if (width < 640) assert.ok(firstColumn.scrolled > 0, `${what}: the drawing scrolls sideways`);
      // The view follows the keys, from the keyboard and the bar, whose buttons are big enough to tap.
      await reader.type("NPage");
      assert.match(await head(reader), /^PAGINA: 4 /, `${what}: a key turns the page`);
      const buttons = await reader.page.locator("#bar button").evaluateAll((all) => all.map((b) => b.getBoundingClientRect().height));
      assert.ok(buttons.every((h) => h >= 44), `${what}: bar buttons ${buttons}`);
      assertNoErrors(reader);
      await reader.close();
    }
  });

  test("the contents and help as text: an entry taps open, the panel's lines alone, a tap closes it", async () => {
    const reader = await ReaderPage.open(suite.browser, (await site(issues.demo, "narrow-contents")) + "#contents",
      phone(360, 640, 2));
    await reader.idle();
    assert.match(await head(reader), /SUMARIO GENERAL DE CONTENIDOS/);
    const entries = reader.page.locator("#narrow [data-row]");
    assert.equal(await entries.count(), 4, "the entries shown");
    const first = await entries.first().evaluate((e) => ({ text: e.innerText, height: e.getBoundingClientRect().height }));
    assert.equal(first.text, "Página 1.- Editorial\npor La redacción\nTercer disquete, misma ilusión de siempre");
    assert.ok(first.height >= 44, `an entry ${first.height} px tall`);
    assert.doesNotMatch(await reader.page.locator("#narrow").textContent(), /[═║╔╗╚╝]/, "no frame drawn in text");
    await entries.nth(2).tap();
    await reader.idle();
    assert.match(await head(reader), /^PAGINA: 3 /, "a tap on an entry opens its page");
    await reader.type("a");
    const help = await reader.page.locator("#narrow .body").textContent();
    assert.match(help, /FUNCIONES DE LAS TECLAS.*A: Esta ayuda\..*PULSE UNA TECLA PARA SALIR DE AYUDA/);
    assert.doesNotMatch(help, /Cuando escri/, "the page under the panel left out");
    await reader.page.locator("#narrow .body").tap();
    await reader.idle();
    assert.equal(await reader.page.evaluate(() => window.lector.screen), "reading", "a tap closes the panel");
    assertNoErrors(reader);
    await reader.close();
  });

  test("the control switches views, and the choice is kept", async () => {
    const reader = await ReaderPage.open(suite.browser, (await site(issues.demo, "choice")) + "#page=2");
    await reader.idle();
    assert.equal(await reader.page.evaluate(() => window.lector.narrow), false, "a desktop: the exact screen");
    await reader.page.click("#as-text");
    assert.ok(await reader.page.locator("#narrow").isVisible());
    assert.ok(await reader.page.locator("#screen").evaluate((c) => getComputedStyle(c).visibility === "hidden"));
    await reader.page.reload();
    await reader.idle();
    assert.equal(await reader.page.evaluate(() => window.lector.narrow), true, "kept over a reload");
    assert.match(await head(reader), /^PAGINA: 2 /);
    await reader.close();
  });
});

describe("the exact screen placed", () => {
  // The canvas's box in device pixels.
  const deviceBox = async (reader, ratio) => {
    const box = await reader.page.locator("#screen").boundingBox();
    return [box.x, box.y, box.width, box.height].map((v) => v * ratio);
  };

  test("zoom from 100% to 400% of a 1366 x 768 window enlarges the screen", async (t) => {
    const url = await site(issues.demo, "zoom");
    let atFull = null;
    for (const zoom of [1, 1.25, 1.5, 2, 3, 4]) {
      const reader = await ReaderPage.open(suite.browser, url + "#page=3", {
        viewport: { width: Math.round(1366 / zoom), height: Math.round(768 / zoom) },
        device: { deviceScaleFactor: zoom },
      });
      await reader.idle();
      await chooseView(reader, false);
      const box = await deviceBox(reader, zoom);
      for (const v of box) assert.ok(Math.abs(v - Math.round(v)) < 0.01, `${zoom * 100}%: ${box} on device pixels`);
      const room = await reader.page.locator("main").boundingBox();
      assert.ok(box[1] >= room.y * zoom - 0.01 && box[1] + box[3] <= (room.y + room.height) * zoom + 0.01,
        `${zoom * 100}%: inside its room`);
      if (zoom === 1) atFull = box[2];
      else assert.ok(box[2] > atFull, `${zoom * 100}%: ${box[2]} device pixels wide, ${atFull} at 100%`);
      t.diagnostic(`${zoom * 100}%: a cell ${(box[2] / zoom / 80).toFixed(2)} x ${(box[3] / zoom / 25).toFixed(2)} CSS px`);
      await reader.close();
    }
  });

  test("a phone on its side: the bar in one row, nothing of the screen under it", async () => {
    const url = await site(issues.demo, "landscape");
    for (const [width, height, ratio] of [[640, 360, 2], [740, 360, 3], [844, 390, 3]]) {
      const what = `${width} x ${height} at ${ratio}`;
      const reader = await ReaderPage.open(suite.browser, url + "#page=3", phone(width, height, ratio));
      await reader.idle();
      await chooseView(reader, false);
      const [canvas, bar, header] = await Promise.all(["#screen", "#bar", "header"].map((s) => reader.page.locator(s).boundingBox()));
      assert.ok(canvas.y >= header.y + header.height - 0.01, `${what}: below the header`);
      assert.ok(canvas.y + canvas.height <= bar.y + 0.01, `${what}: ${JSON.stringify(canvas)} above the bar at ${bar.y}`);
      assert.ok(bar.height < 60, `${what}: the bar in one row (${bar.height} px)`);
      // A tap at the bar's first button is the button's, not the screen's.
      await reader.page.locator("#bar button", { hasText: "Av Pág" }).tap();
      await reader.idle();
      assert.match(await reader.row(1), /PAGINA: 4/, `${what}: the bar's Av Pág`);
      // A rotation to portrait places the screen again.
      await reader.page.setViewportSize({ width: height, height: width });
      await reader.page.waitForFunction((w) => document.getElementById("screen").getBoundingClientRect().width >= w - 1, height);
      assertNoErrors(reader);
      await reader.close();
    }
  });
});

describe("the wheel", () => {
  test("a notch turns a page, a trackpad's glide only one; on the contents it moves through the entries", async () => {
    const reader = await ReaderPage.open(suite.browser, (await site(issues.demo, "wheel")) + "#page=3");
    await reader.idle();
    await reader.page.mouse.move(400, 240);
    const wheel = async (...deltas) => {
      for (const delta of deltas) await reader.page.mouse.wheel(0, delta);
      await reader.idle();
    };
    const page = async () => Number(/PAGINA: (\d+)/.exec(await reader.row(1))[1]);
    await wheel(100);
    assert.equal(await page(), 4, "a notch down");
    await reader.page.waitForTimeout(400);
    await wheel(...new Array(12).fill(20));
    assert.equal(await page(), 5, "a glide of small steps: one page");
    await reader.page.waitForTimeout(400);
    await wheel(-100);
    assert.equal(await page(), 4, "a notch up, after a rest");
    await reader.type("s");
    await reader.page.waitForTimeout(400);
    await wheel(100);
    const { keys } = await reader.state();
    assert.equal(keys[keys.length - 1], 80 << 8, "the wheel gave Down");
    assert.equal(await reader.judge(issues.demo), null, "the contents as the scripted run of those keys");
    assertNoErrors(reader);
    await reader.close();
  });
});
