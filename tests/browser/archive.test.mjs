// Issues in zip archives opened in the page: dropped on it, or beside it as ?issue=NAME.zip,
// read screen for screen as their folders are; an archive that holds no issue, or whose issue is
// encrypted, says so.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { ReaderPage, env, exportSite, serve, work } from "./support.mjs";
import { assertNoErrors, play, readerSuite } from "./reader_suite.mjs";

const suite = readerSuite();
const { issues, servers } = suite;

// The issue of a source as `zine build -o` zips it.
function zipOf(source, name) {
  const file = path.join(work, name);
  const built = spawnSync(env.zine, ["build", path.join(env.source, source), "-o", file],
    { encoding: "utf8" });
  assert.equal(built.status, 0, built.stderr);
  return file;
}

async function drop(reader, name, bytes) {
  const transfer = await reader.page.evaluateHandle(({ fileName, content }) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(content)], fileName));
    return data;
  }, { fileName: name, content: [...bytes] });
  await reader.page.dispatchEvent("main", "drop", { dataTransfer: transfer });
}

describe("issues in zip archives", () => {
  test("a dropped .zip opens its issue, read to page 3 as its folder is", async () => {
    const zip = fs.readFileSync(zipOf("examples/demo/demo.txt", "demo.zip"));
    const server = await serve(exportSite(issues.quick, "zip-drop"));
    servers.push(server);
    const reader = await ReaderPage.open(suite.browser, server.url + "?issue=");
    const fflate = () => reader.requests.filter((url) => url.endsWith("/fflate.js"));
    assert.deepEqual(fflate(), [], "the zip reader is fetched only once a zip is opened");
    await drop(reader, "demo.zip", zip);
    await reader.page.waitForFunction(() => window.lector.waiting, null, { timeout: 10000 });
    await play(reader, issues.demo, [[[], "the zipped issue's opening"], [["Enter"], "its contents"],
      [["NPage", "NPage", "NPage"], "its page 3"]]);
    assert.equal(fflate().length, 1);
    assertNoErrors(reader);
    await reader.close();
  });

  test("?issue=NAME.zip opens the archive beside the page", async () => {
    const root = exportSite(issues.quick, "zip-beside");
    fs.copyFileSync(zipOf("tests/e2e/fixtures/walk.txt", "walk.zip"), path.join(root, "walk.zip"));
    const server = await serve(root);
    servers.push(server);
    const reader = await ReaderPage.open(suite.browser, server.url + "?issue=walk.zip");
    await play(reader, issues.walk, [[[], "the archive's opening"], [["Enter"], "its question"]]);
    assertNoErrors(reader);
    await reader.close();
  });

  test("a .zip without an issue, not a zip at all, or encrypted, says why", async () => {
    const server = await serve(exportSite(issues.quick, "zip-bad"));
    servers.push(server);
    const reader = await ReaderPage.open(suite.browser, server.url + "?issue=");
    await drop(reader, "roto.zip", Buffer.from("no es un zip"));
    await reader.page.waitForSelector("#waiting", { state: "visible" });
    assert.match(await reader.page.locator("#fetch-failed").textContent(),
      /^roto\.zip no es un zip que se pueda leer \(.+\)\. $/);
    const empty = spawnSync("python3", ["-c",
      "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').writestr('LEAME.txt', 'hola')",
      path.join(work, "vacio.zip")]);
    assert.equal(empty.status, 0);
    await drop(reader, "vacio.zip", fs.readFileSync(path.join(work, "vacio.zip")));
    await reader.page.waitForFunction(() =>
      document.getElementById("fetch-failed").textContent.startsWith("vacio.zip no contiene"));
    assert.equal(await reader.page.locator("#fetch-failed").textContent(),
      "vacio.zip no contiene ningún número. ");
    // Encrypted entries, as bit 0 of their flags says in the local and central headers.
    const locked = Buffer.from(fs.readFileSync(zipOf("examples/demo/demo.txt", "cifrado.zip")));
    for (const signature of [0x04034b50, 0x02014b50]) {
      const flags = signature === 0x04034b50 ? 6 : 8;
      for (let at = locked.indexOf(Buffer.from(new Uint32Array([signature]).buffer)); at >= 0;
        at = locked.indexOf(Buffer.from(new Uint32Array([signature]).buffer), at + 4)) {
        locked.writeUInt16LE(locked.readUInt16LE(at + flags) | 1, at + flags);
      }
    }
    await drop(reader, "cifrado.zip", locked);
    await reader.page.waitForFunction(() =>
      document.getElementById("fetch-failed").textContent.startsWith("cifrado.zip está cifrado"));
    assert.match(await reader.page.locator("#fetch-failed").textContent(),
      /^cifrado\.zip está cifrado \(.+\.DAT\): no se puede leer sin su clave\. $/);
    await reader.close();
  });
});
