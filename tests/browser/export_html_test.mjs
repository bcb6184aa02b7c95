// The exported site in a real browser: each page's screenshot at 720 x 400 against `zine shot`
// of the same page, cell by cell, and the links and keys that move between pages.
// Usage: node export_html_test.mjs CHROMIUM SITE SHOTS PAGES...
//   SHOTS holds page-N.png, made by `zine shot --page N`, for each N in PAGES.
import { chromium } from "playwright-core";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [chromiumPath, site, shots, ...pages] = process.argv.slice(2);

// Font rendering in the browser may shade a few edge pixels of a glyph: a pixel counts as
// wrong when a channel is off by more than kChannelTolerance, and a cell's foreground passes
// with at most kWrongPixels wrong pixels of its 144.
const kChannelTolerance = 48;
const kWrongPixels = 4;

let failures = 0;
function check(ok, message) {
  if (ok) {
    console.log(`ok:   ${message}`);
  } else {
    console.log(`FAIL: ${message}`);
    failures += 1;
  }
}

// Compares two PNGs, given as base64, cell by cell; runs in the browser, whose canvas decodes
// them.
async function compareInBrowser(page, expected, actual, tolerance, allowed) {
  return page.evaluate(
    async ({ expected, actual, tolerance, allowed }) => {
      const pixels = async (base64) => {
        const image = new Image();
        image.src = `data:image/png;base64,${base64}`;
        await image.decode();
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        return { width: image.width, height: image.height,
                 data: context.getImageData(0, 0, image.width, image.height).data };
      };
      const want = await pixels(expected);
      const got = await pixels(actual);
      if (want.width !== got.width || want.height !== got.height) {
        return { size: `${got.width} x ${got.height}, want ${want.width} x ${want.height}` };
      }
      const colourAt = (image, x, y) => {
        const i = (y * image.width + x) * 4;
        return (image.data[i] << 16) | (image.data[i + 1] << 8) | image.data[i + 2];
      };
      const majority = (image, column, row) => {
        const counts = new Map();
        for (let y = 0; y < 16; ++y) {
          for (let x = 0; x < 9; ++x) {
            const c = colourAt(image, column * 9 + x, row * 16 + y);
            counts.set(c, (counts.get(c) || 0) + 1);
          }
        }
        return [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
      };
      const hex = (c) => `#${c.toString(16).padStart(6, "0")}`;
      const background = [];
      const foreground = [];
      let worst = 0;
      for (let row = 0; row < 25; ++row) {
        for (let column = 0; column < 80; ++column) {
          const cell = `(${column + 1}, ${row + 1})`;
          const wantBack = majority(want, column, row);
          const gotBack = majority(got, column, row);
          if (wantBack !== gotBack) background.push(`${cell} ${hex(gotBack)}, want ${hex(wantBack)}`);
          let wrong = 0;
          for (let y = 0; y < 16; ++y) {
            for (let x = 0; x < 9; ++x) {
              const a = colourAt(want, column * 9 + x, row * 16 + y);
              const b = colourAt(got, column * 9 + x, row * 16 + y);
              const off = Math.max(Math.abs((a >> 16) - (b >> 16)),
                                   Math.abs(((a >> 8) & 255) - ((b >> 8) & 255)),
                                   Math.abs((a & 255) - (b & 255)));
              if (off > tolerance) wrong += 1;
            }
          }
          worst = Math.max(worst, wrong);
          if (wrong > allowed) foreground.push(`${cell} ${wrong} pixels`);
        }
      }
      return { background, foreground, worst };
    },
    { expected, actual, tolerance, allowed });
}

const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
try {
  const context = await browser.newContext({ viewport: { width: 720, height: 400 },
                                             deviceScaleFactor: 1 });
  const tab = await context.newPage();
  const scratch = await context.newPage();
  const open = async (name) => {
    await tab.goto(pathToFileURL(join(site, name)).href);
    await tab.evaluate(() => document.fonts.ready);
  };
  const here = () => tab.url().split("/").pop();

  for (const number of pages) {
    await open(`pagina-${number}.html`);
    check(await tab.evaluate(() => document.fonts.check('16px "IBM VGA 9x16"')),
          `page ${number}: the VGA font is loaded`);
    const screenshot = (await tab.screenshot({ type: "png" })).toString("base64");
    const expected = readFileSync(join(shots, `page-${number}.png`)).toString("base64");
    const result = await compareInBrowser(scratch, expected, screenshot, kChannelTolerance,
                                          kWrongPixels);
    if (result.size) {
      check(false, `page ${number}: screenshot is ${result.size}`);
      continue;
    }
    check(result.background.length === 0,
          `page ${number}: every cell's background as zine shot draws it` +
          (result.background.length ? `; not ${result.background.slice(0, 5).join("; ")}` : ""));
    check(result.foreground.length === 0,
          `page ${number}: every cell's glyph within ${kWrongPixels} pixels of zine shot ` +
          `(the worst cell: ${result.worst})` +
          (result.foreground.length ? `; not ${result.foreground.slice(0, 5).join("; ")}` : ""));
  }

  // Links, and the reader's keys once script runs.
  const reaches = async (action, wanted, what) => {
    const arrived = tab.waitForURL(`**/${wanted}`, { timeout: 5000 }).then(() => true, () => false);
    await action();
    check(await arrived, `${what} reaches ${wanted} (at ${here()})`);
  };
  await open("pagina-1.html");
  await reaches(() => tab.click("a[rel=next]"), "pagina-2.html", "Siguiente from page 1");
  const steps = [["PageDown", "pagina-3.html"], ["PageUp", "pagina-2.html"],
                 ["End", "pagina-16.html"], ["Home", "pagina-1.html"],
                 ["PageUp", "sumario.html"]];
  for (const [key, wanted] of steps) await reaches(() => tab.keyboard.press(key), wanted, key);
  await open("pagina-5.html");
  await reaches(() => tab.keyboard.press("s"), "sumario.html", "S from page 5");
  await reaches(() => tab.click("a.page >> nth=2"), "pagina-3.html", "The third contents entry");
} finally {
  await browser.close();
}
if (failures > 0) {
  console.log(`${failures} failure(s)`);
  process.exit(1);
}
