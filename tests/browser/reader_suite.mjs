// What the reader's browser test files share: one Chromium and the fixture issues for each file,
// the sites it serves, and the judging of a key script against the scripted run.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import { assertSameText, buildIssue, exportSite, launch, serve, zineText } from "./support.mjs";

// Registers the file's set-up and clean-up; `browser` is there once the tests run.
export function readerSuite() {
  const suite = { browser: null, issues: {}, servers: [] };
  before(async () => {
    suite.browser = await launch();
    suite.issues.demo = buildIssue("examples/demo/demo.txt", "demo");
    suite.issues.walk = buildIssue("tests/e2e/fixtures/walk.txt", "walk");
    suite.issues.quick = buildIssue("tests/e2e/fixtures/quick.txt", "quick");
  });
  after(async () => {
    await suite.browser?.close();
    for (const server of suite.servers) server.close();
  });
  suite.site = async (issue, name) => {
    const server = await serve(exportSite(issue, name));
    suite.servers.push(server);
    return server.url;
  };
  return suite;
}

// Opens the page and checks the screen against the scripted run after each step of a script:
// [keys, what] pairs, keys as the tmux suite names them. The text layer must hold the same
// screen as zine shot's text of those keys, frames aside.
export async function play(reader, issue, steps) {
  await reader.idle();
  for (const [keys, what] of steps) {
    if (keys.length) await reader.type(...keys);
    assert.equal(await reader.judge(issue), null, what);
    // Only while this reading has had every key typed (not after a reload or read again).
    if ((await reader.state()).keys.length !== reader.typed.length) continue;
    assertSameText(await reader.text(), zineText(issue, reader.typed), `${what}: the text layer`);
  }
}

export function assertNoErrors(reader, allowed = () => false) {
  assert.deepEqual(reader.errors.filter((e) => !allowed(e)), [], "console errors");
}

export const isMissingFile = (error) => /Failed to load resource.*404/.test(error);

// The view chosen by its control, as a visitor chooses it (and the choice kept): the exact
// screen or the narrow view, whatever the window's size would choose.
export async function chooseView(reader, narrow) {
  const toggle = reader.page.locator("#as-text");
  if ((await toggle.getAttribute("aria-pressed")) === String(narrow)) await toggle.click();
  await toggle.click();
  assert.equal(await toggle.getAttribute("aria-pressed"), String(narrow));
}
