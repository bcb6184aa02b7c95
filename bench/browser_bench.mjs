// Figures of the browser edition on this machine: what a visitor downloads (gzipped), load to
// first frame, and key to frame (at full speed and with the CPU throttled 4x), in headless
// Chromium on the demo's `zine export web` site.
// Reports only. Run by `make bench-web` (environment as tests/browser/run.sh sets it).
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { ReaderPage, buildIssue, exportSite, launch, serve } from "../tests/browser/support.mjs";

const kLoads = 10, kTurns = 40;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}
function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

const site = exportSite(buildIssue("examples/demo/demo.txt", "demo"), "demo");
let total = 0;
// What the page loads on opening an issue (fflate.js only comes once a zip is opened).
for (const name of ["lector.js", "page.js", "archive_open.js", "index.html", "lector.css", "issue.js"]) {
  const bytes = fs.readFileSync(path.join(site, name));
  const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
  total += gzipped;
  console.log(`${name.padEnd(15)} ${String(bytes.length).padStart(7)} bytes, ${String(gzipped).padStart(6)} gzipped`);
}
console.log(`page in all     ${String(total).padStart(22)} gzipped (the issue's files come on top)`);

const server = await serve(site);
const browser = await launch();
const loads = [];
for (let i = 0; i < kLoads; i++) {
  const reader = await ReaderPage.open(browser, server.url);
  await reader.page.waitForFunction(() => window.lector.firstFrameMs !== null);
  loads.push(await reader.page.evaluate(() => window.lector.firstFrameMs));
  await reader.close();
}
console.log(`load to first frame: median ${median(loads).toFixed(1)} ms, worst ${Math.max(...loads).toFixed(1)} ms` +
  ` (${kLoads} loads on 127.0.0.1, from navigation start)`);

// Page turns at full speed, then with the CPU slowed four times (a slow phone, roughly).
for (const rate of [1, 4]) {
  const reader = await ReaderPage.open(browser, server.url);
  await reader.idle();
  const cdp = await reader.context.newCDPSession(reader.page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate });
  await reader.type("Enter", "NPage");
  await reader.page.evaluate(() => (window.lector.keyToFrameMs = []));
  for (let i = 0; i < kTurns; i++) await reader.type(i % 2 ? "PPage" : "NPage");
  const turns = await reader.page.evaluate(() => window.lector.keyToFrameMs);
  console.log(`key to frame (page turn, CPU ${rate}x): median ${median(turns).toFixed(2)} ms, ` +
    `90% ${percentile(turns, 0.9).toFixed(2)} ms (${turns.length} turns, keydown to the canvas painted)`);
  await reader.close();
}
await browser.close();
server.close();
