// The exported site in a real browser: each page's screenshot at 720 x 400 against `zine shot`
// of the same page, cell by cell, and the links and keys that move between pages. Rows 1 to 24
// are the reader's screen as zine shot draws it; row 25 is the static page's own key line, drawn
// for the comparison from the renderer's glyphs that zine shot's pictures hold, in the bar
// colours of zine shot's row 25. A colour pair that would not read is drawn in the legible colour
// the site's style sheet gives it.
// Usage: node export_html_test.mjs CHROMIUM SITE SHOTS PAGES...
//   SHOTS holds page-N.png and page-N.txt, made by `zine shot --page N`, for each N in PAGES.
import { chromium } from "playwright-core";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { decodePng } from "./png.mjs";
import { policyFaults, reportViolations } from "./policy.mjs";

const [chromiumPath, site, shots, ...pages] = process.argv.slice(2);

// Font rendering in the browser may shade a few edge pixels of a glyph: a pixel counts as
// wrong when a channel is off by more than kChannelTolerance, and a cell's foreground passes
// with at most kWrongPixels wrong pixels of its 144.
const kChannelTolerance = 48;
const kWrongPixels = 4;

// The key line each page of the demo's 16 should show: only the keys that work there.
const kKeyLines = {
  1: "Av pag:Página siguiente   Re pag:Sumario   S:Sumario",
  2: "Av pag:Página siguiente   Re pag:Página anterior   S:Sumario",
  3: "Av pag:Página siguiente   Re pag:Página anterior   S:Sumario",
  16: "Re pag:Página anterior   S:Sumario",
};

let failures = 0;
function check(ok, message) {
  if (ok) {
    console.log(`ok:   ${message}`);
  } else {
    console.log(`FAIL: ${message}`);
    failures += 1;
  }
}

const colourAt = (image, x, y) => {
  const i = (y * image.width + x) * 4;
  return (image.rgba[i] << 16) | (image.rgba[i + 1] << 8) | image.rgba[i + 2];
};
const setColour = (image, x, y, c) => {
  const i = (y * image.width + x) * 4;
  image.rgba[i] = c >> 16;
  image.rgba[i + 1] = (c >> 8) & 255;
  image.rgba[i + 2] = c & 255;
  image.rgba[i + 3] = 255;
};
// A cell's colours, the most frequent first: its background for any letter or blank.
const coloursOf = (image, column, row) => {
  const counts = new Map();
  for (let y = 0; y < 16; ++y) {
    for (let x = 0; x < 9; ++x) {
      const c = colourAt(image, column * 9 + x, row * 16 + y);
      counts.set(c, (counts.get(c) || 0) + 1);
    }
  }
  return [...counts.entries()].sort((a, b) => b[1] - a[1]).map(([c]) => c);
};

// zine shot's pictures with their text: where each character stands, the renderer's glyph.
const shotsOf = new Map(pages.map((n) => [n, {
  picture: decodePng(readFileSync(join(shots, `page-${n}.png`))),
  rows: readFileSync(join(shots, `page-${n}.txt`), "utf8").split("\n").map((row) => [...row]),
}]));
function glyph(character) {
  for (const { picture, rows } of shotsOf.values()) {
    for (let row = 0; row < 25; ++row) {
      const column = rows[row]?.indexOf(character) ?? -1;
      if (column < 0) continue;
      const background = coloursOf(picture, column, row)[0];
      return Array.from({ length: 16 }, (_, y) => Array.from({ length: 9 }, (_, x) =>
        colourAt(picture, column * 9 + x, row * 16 + y) !== background));
    }
  }
  throw new Error(`no picture of zine shot shows ${character}`);
}

// The colour pairs the site's style sheet draws otherwise, so that they read: "foreground
// background" (as numbers) to the colour the text takes.
function legibleColours() {
  const css = readFileSync(join(site, "zine.css"), "utf8");
  const colour = (hex) => parseInt(hex.slice(1), 16);
  const palette = (kind, property) => new Map([...css.matchAll(
    new RegExp(`^\\.${kind}(\\d+) \\{ ${property}: (#[0-9A-F]{6}); \\}$`, "gm"))].map((m) => [m[1], colour(m[2])]));
  const fore = palette("f", "color"), back = palette("b", "background");
  const pairs = new Map();
  for (const m of css.matchAll(/^\.f(\d+)\.b(\d+) \{ color: (#[0-9A-F]{6}); \}$/gm)) {
    pairs.set(`${fore.get(m[1])} ${back.get(m[2])}`, colour(m[3]));
  }
  return pairs;
}

// A picture with the text of each such pair in its legible colour.
function withLegibleColours(image, pairs) {
  for (let row = 0; row < 25; ++row) {
    for (let column = 0; column < 80; ++column) {
      const [back, fore] = coloursOf(image, column, row);
      const legible = pairs.get(`${fore} ${back}`);
      if (legible === undefined) continue;
      for (let y = 0; y < 16; ++y) {
        for (let x = 0; x < 9; ++x) {
          if (colourAt(image, column * 9 + x, row * 16 + y) === fore) setColour(image, column * 9 + x, row * 16 + y, legible);
        }
      }
    }
  }
  return image;
}

// zine shot's picture of the page with the key line in row 25, centred on the bar as the bars'
// texts are, in the colours of the reader's key line ("A" at column 6).
function expectedPicture(number) {
  const { picture } = shotsOf.get(number);
  const image = { ...picture, rgba: Buffer.from(picture.rgba) };
  const [barBack, barFore] = coloursOf(picture, 5, 24);
  const line = [...kKeyLines[number]];
  const start = 39 - Math.floor(line.length / 2);
  for (let column = 0; column < 80; ++column) {
    const shape = glyph(line[column - start] ?? " ");
    for (let y = 0; y < 16; ++y) {
      for (let x = 0; x < 9; ++x) {
        setColour(image, column * 9 + x, 24 * 16 + y, shape[y][x] ? barFore : barBack);
      }
    }
  }
  return withLegibleColours(image, legibleColours());
}

// Two pictures, cell by cell: each cell's background, and its glyph within the tolerance.
function compare(want, got, tolerance, allowed) {
  if (want.width !== got.width || want.height !== got.height) {
    return { size: `${got.width} x ${got.height}, want ${want.width} x ${want.height}` };
  }
  const hex = (c) => `#${c.toString(16).padStart(6, "0")}`;
  const background = [];
  const foreground = [];
  let worst = 0;
  for (let row = 0; row < 25; ++row) {
    for (let column = 0; column < 80; ++column) {
      const cell = `(${column + 1}, ${row + 1})`;
      const wantBack = coloursOf(want, column, row)[0];
      const gotBack = coloursOf(got, column, row)[0];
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
}

const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
try {
  const context = await browser.newContext({ viewport: { width: 720, height: 400 },
                                             deviceScaleFactor: 1 });
  await reportViolations(context);
  const tab = await context.newPage();
  // Every console error, a refusal of the pages' policy among them.
  const errors = [];
  tab.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  tab.on("pageerror", (error) => errors.push("uncaught: " + error.message));
  const faults = policyFaults(site);
  check(faults.length === 0, `every page sets the policy and has no inline script` +
        (faults.length ? `; not ${faults.join("; ")}` : ""));
  const open = async (name) => {
    await tab.goto(pathToFileURL(join(site, name)).href);
    await tab.evaluate(() => document.fonts.ready);
  };
  const here = () => tab.url().split("/").pop();

  for (const number of pages) {
    await open(`pagina-${number}.html`);
    check(await tab.evaluate(() => document.fonts.check('16px "IBM VGA 9x16"')),
          `page ${number}: the VGA font is loaded`);
    const screenshot = decodePng(await tab.screenshot({ type: "png" }));
    const result = compare(expectedPicture(number), screenshot, kChannelTolerance, kWrongPixels);
    if (result.size) {
      check(false, `page ${number}: screenshot is ${result.size}`);
      continue;
    }
    check(result.background.length === 0,
          `page ${number}: every cell's background as zine shot draws it, row 25 the key line` +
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
  check(errors.length === 0, `no console errors (${errors.join("; ")})`);
} finally {
  await browser.close();
}
if (failures > 0) {
  console.log(`${failures} failure(s)`);
  process.exit(1);
}
