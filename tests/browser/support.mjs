// What the browser suite stands on: issues built and exported with zine, a static server on
// 127.0.0.1, headless Chromium through playwright-core, and the page's test hook (window.lector)
// judged against a scripted run by lector_browser_judge (BrowserCapture.MatchesTheScriptedRun).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { decodePng } from "./png.mjs";
import { reportViolations } from "./policy.mjs";

export const env = {
  zine: process.env.LECTOR_ZINE,
  judge: process.env.LECTOR_BROWSER_JUDGE,
  site: process.env.LECTOR_WEB_SITE,
  chromium: process.env.LECTOR_CHROMIUM,
  source: process.env.LECTOR_SOURCE_DIR,
};
export const work = fs.mkdtempSync(path.join(os.tmpdir(), "lector-browser-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));

export function zine(...args) {
  const run = spawnSync(env.zine, args, { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`zine ${args.join(" ")}: ${run.stderr}`);
}

// The issue of a source file, built into work/issues/NAME.
export function buildIssue(source, name) {
  const folder = path.join(work, "issues", name);
  zine("build", path.join(env.source, source), folder);
  return folder;
}

// `zine shot` of an issue as raw RGBA pixels, with the options given ("--page", "3").
export function zineShot(issue, ...options) {
  const file = path.join(work, "shot.png");
  zine("shot", issue, ...options, "-o", file);
  return decodePng(fs.readFileSync(file));
}

// The screen after the keys (as the tmux suite names them) as `zine shot` has it in text: 25
// rows of 80 characters.
const kZineKeys = { NPage: "PgDn", PPage: "PgUp", Escape: "Esc", IC: "Insert", DC: "Delete" };
export function zineText(issue, names) {
  const keys = names.map((name) => {
    const parts = name.split("-");
    const key = parts.pop();
    return [...parts, kZineKeys[key] ?? key].join("-");
  });
  const shot = (options) => spawnSync(env.zine,
    ["shot", issue, ...options, "--format", "txt", "-o", "-"], { encoding: "utf8" });
  let run = shot(keys.length ? ["--keys", keys.join(" ")] : []);
  // An issue that the reader refuses: its fatal message.
  if (run.status !== 0 && !keys.length) run = shot(["--fatal-message"]);
  if (run.status !== 0) throw new Error(`zine shot ${keys.join(" ")}: ${run.stderr}`);
  return run.stdout.replace(/\n$/, "");
}

// The page's text layer against zine shot's text of the same screen: each row the same, or,
// where it draws a frame about text or only a frame, the same with what draws as blanks.
export function assertSameText(layer, zine, what) {
  const rows = layer.split("\n"), expected = zine.split("\n");
  assert.equal(rows.length, expected.length, `${what}: rows`);
  rows.forEach((row, r) => {
    if (row !== expected[r]) assert.equal(row, expected[r].replace(/[\u2500-\u259f]/gu, " "), `${what}: row ${r + 1}`);
  });
}

// `zine export web` of an issue folder into work/sites/NAME.
export function exportSite(issue, name) {
  const folder = path.join(work, "sites", name);
  zine("export", "web", issue, folder);
  return folder;
}

const kTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm" };

// A static server for a folder, on a free port of 127.0.0.1; the files are served as they are.
// `cors` lets any origin read them; a request whose path `drop` takes has its connection cut.
export async function serve(root, { cors = false, drop = () => false } = {}) {
  const server = http.createServer((request, response) => {
    if (drop(new URL(request.url, "http://host").pathname)) {
      request.socket.destroy();
      return;
    }
    let file = path.join(root, decodeURIComponent(new URL(request.url, "http://host").pathname));
    if (!file.startsWith(root)) file = root; // no way out of the folder
    if (file.endsWith(path.sep) || file === root) file = path.join(file, "index.html");
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {
        "content-type": kTypes[path.extname(file)] ?? "application/octet-stream",
        ...(cors ? { "access-control-allow-origin": "*" } : {}),
      });
      response.end(bytes);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

// Playwright passes --no-sandbox itself; the rest keeps Chromium off this machine's closed network.
export function launch() {
  return chromium.launch({
    executablePath: env.chromium,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

// What axe-core finds wrong with the page as it is now, one line a violation ("rule: target"), in
// the whole document or only within the elements the selectors name. The checker runs through
// the debugging protocol, so the page's own policy needs no exception.
const kAxeSource = fs.readFileSync(
  new URL("./node_modules/axe-core/axe.min.js", import.meta.url), "utf8");
export async function axeViolations(page, within = []) {
  const violations = await page.evaluate(async ([source, within]) => {
    if (!window.axe) (0, eval)(source);
    const context = within.length ? { include: within.map((selector) => [selector]) } : document;
    const result = await window.axe.run(context, { resultTypes: ["violations"] });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  }, [kAxeSource, within]);
  return violations;
}

// The keys of the tmux suite's scripts, as Playwright presses them.
const kPlaywrightKeys = {
  Enter: "Enter", Escape: "Escape", BSpace: "Backspace", Tab: "Tab", Space: " ",
  Home: "Home", End: "End", PPage: "PageUp", NPage: "PageDown", Up: "ArrowUp", Down: "ArrowDown",
  Left: "ArrowLeft", Right: "ArrowRight", IC: "Insert", DC: "Delete",
};
export function playwrightKey(name) {
  const parts = name.split("-");
  const key = parts.pop();
  const modifiers = parts.map((m) => ({ S: "Shift", C: "Control", M: "Alt" })[m]);
  if (modifiers.includes(undefined)) throw new Error("no key named " + name);
  return [...modifiers, kPlaywrightKeys[key] ?? key].join("+");
}

// One browser tab on the reader, with every console error (a refusal of the page's policy
// among them), uncaught exception and request URL kept.
export class ReaderPage {
  static async open(browser, url, options = {}) {
    const context = await browser.newContext({
      viewport: options.viewport ?? { width: 800, height: 480 },
      reducedMotion: options.reducedMotion ?? "reduce",
      ...options.device, // deviceScaleFactor, hasTouch, isMobile
    });
    await reportViolations(context);
    const reader = new ReaderPage(context, await context.newPage());
    await reader.page.goto(url);
    return reader;
  }

  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.errors = [];
    this.requests = [];
    this.typed = []; // every key typed, as the tmux suite names them
    page.on("request", (request) => this.requests.push(request.url()));
    page.on("console", (message) => {
      if (message.type() === "error") this.errors.push(message.text());
    });
    page.on("pageerror", (error) => this.errors.push("uncaught: " + error.message));
  }

  // Presses the keys, then waits until the reader has taken them all and waits for the next.
  async type(...names) {
    this.typed.push(...names);
    for (const name of names) {
      if (/^[^\x00-\x7f]$/.test(name)) {
        // A letter of a Spanish keyboard, which Playwright's US keyboard lacks: its keydown as
        // that keyboard sends it.
        await this.page.evaluate((key) => document.dispatchEvent(
          new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })), name);
      } else {
        await this.page.keyboard.press(playwrightKey(name));
      }
    }
    await this.idle();
  }

  async idle() {
    await this.page.waitForFunction(() => window.lector && (window.lector.waiting || window.lector.ended),
      null, { timeout: 10000 });
  }

  async ended() {
    await this.page.waitForFunction(() => window.lector && window.lector.ended, null, { timeout: 10000 });
    return this.page.evaluate(() => window.lector.ended);
  }

  async state() {
    return this.page.evaluate(() => ({
      keys: window.lector.keys,
      frame: window.lector.frame && {
        cells: Array.from(window.lector.frame.cells),
        cursor: window.lector.frame.cursor,
      },
    }));
  }

  // The text of a screen row, as code page 437 bytes read as Latin-1 (enough for ASCII).
  async row(n) {
    const { frame } = await this.state();
    let text = "";
    for (let c = 0; c < 80; c++) text += String.fromCharCode(frame.cells[2 * ((n - 1) * 80 + c)]);
    return text;
  }

  // The canvas as the screen shows it, at scale 1: a screenshot, not the canvas's own buffer.
  async screenshotPixels() {
    const box = await this.page.locator("#screen").boundingBox();
    const png = await this.page.screenshot({ clip: box });
    return decodePng(png);
  }

  // The judge's verdict on the screen now (or on the end, with `end`), for the issue as the page
  // read it; null when it agrees, else what it said. `phase: "hidden"` judges the picture in the
  // blink's dark phase.
  async judge(issue, { end = null, pixels = true, phase = "shown" } = {}) {
    const { keys, frame } = await this.state();
    const settings = {
      LECTOR_BROWSER_ISSUE: issue,
      LECTOR_BROWSER_KEYS: keys.map((code) => `${code & 0xff}:${code >> 8}`).join(" "),
      LECTOR_BROWSER_PHASE: phase,
    };
    if (end) {
      settings.LECTOR_BROWSER_STATUS = String(end.status);
      if (end.mark >= 0) settings.LECTOR_BROWSER_MARK = String(end.mark);
    } else {
      const dump = Buffer.alloc(4004);
      dump.set(frame.cells);
      dump.set([frame.cursor.column, frame.cursor.row, frame.cursor.startLine, frame.cursor.endLine], 4000);
      settings.LECTOR_BROWSER_FRAME = path.join(work, "frame.bin");
      fs.writeFileSync(settings.LECTOR_BROWSER_FRAME, dump);
      if (pixels) {
        const shot = await this.screenshotPixels();
        if (shot.width !== 720 || shot.height !== 400) return `screenshot ${shot.width} x ${shot.height}`;
        settings.LECTOR_BROWSER_PIXELS = path.join(work, "pixels.rgba");
        fs.writeFileSync(settings.LECTOR_BROWSER_PIXELS, shot.rgba);
      }
    }
    const run = spawnSync(env.judge, ["--gtest_filter=BrowserCapture.MatchesTheScriptedRun"], {
      encoding: "utf8", env: { ...process.env, ...settings },
    });
    if (run.status === 0 && /\[  PASSED  \] 1 test/.test(run.stdout) && !/SKIPPED/.test(run.stdout)) {
      return null;
    }
    return run.stdout.split("\n").filter((l) => !/^\[|^Running|^Note:|^$/.test(l)).slice(0, 30).join("\n");
  }

  // The page's text layer.
  async text() {
    return this.page.locator("#text").textContent();
  }

  async close() {
    await this.context.close();
  }
}
