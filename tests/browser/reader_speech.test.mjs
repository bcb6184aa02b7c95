// The browser edition for readers who do not see the screen, and for what comes around it: the
// live region after each step of the tmux suite's walk, the text layer without frames, axe-core
// on every kind of page, the ways back after Salir, and a search's words marked on their page.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { describe, test } from "node:test";
import { ReaderPage, axeViolations, env, exportSite, serve, work } from "./support.mjs";
import { assertNoErrors, readerSuite } from "./reader_suite.mjs";

const suite = readerSuite();
const { issues, servers, site } = suite;
const said = async (reader) => (await reader.page.locator("#said").textContent()).trim();

describe("the live region", () => {
  test("after each step of the walk it says what changed, in Spanish, with nothing that only draws", async () => {
    const reader = await ReaderPage.open(suite.browser, await site(issues.walk, "speech"));
    await reader.idle();
    const contents = "SUMARIO GENERAL DE CONTENIDOS. Página 1.- Portada. por La redacción. Bienvenida al " +
      "número de prueba. Página 3.- Noticias. por Ñandú Pérez. Lo que pasó este mes. Página 5.- " +
      "Trucos. por Nibble. Memoria de vídeo en 0B800h. Página 7.- Relato. por Anónimo. Una noche de " +
      "BBS. ↑ ENTRADAS ANTERIORES ENTRADAS SIGUIENTES ↓";
    const help = /^Ayuda\. FUNCIONES DE LAS TECLAS\. A: Esta ayuda\. P: Salta a la página que se indique\. .* Esc: Sale al DOS\. PULSE UNA TECLA PARA SALIR DE AYUDA$/;
    const steps = [
      [["Enter"], /^¿Desea ir directamente a pagina con marca \[S\/N\] \?/],
      [["n"], contents],
      [["Down"], /^SUMARIO GENERAL DE CONTENIDOS\. Página 8\.- Cartas\. por Los lectores\. .*Página 10\.- Créditos/],
      [["Up"], contents],
      [["NPage"], "PAGINA: 1 Portada El Disquete Errante. EL DISQUETE ERRANTE · número de prueba. " +
        "Página uno: ¿quién lee todavía disquetes? ¡Nosotros!"],
      [["NPage", "Enter"], "PAGINA: 3 Noticias El Disquete Errante. Página tres: las noticias."],
      [["End", "PPage"], "PAGINA: 9 Cartas El Disquete Errante. Página nueve."],
      [["Home", "PPage"], contents],
      [["Enter", "F7"], help],
      [["x", "DC"], contents],
      [["Enter", "C-F4"], help],
      [["NPage"], "PAGINA: 2 Portada El Disquete Errante. Página dos, todavía en la portada."],
      [["M-F6"], "marca puesta en la página 2"],
      [["End", "S-F3"], "PAGINA: 2 Portada El Disquete Errante. Página dos, todavía en la portada."],
      [["M-F9"], "Ir a Pagina: vacío"],
      [["7"], "Ir a Pagina: 7"],
      [["Enter"], "PAGINA: 7 Relato El Disquete Errante. Página siete: el relato."],
      [["P", "9", "9", "Enter"], "página fuera de límites"],
      [["End", "NPage"], "página fuera de límites"],
    ];
    for (const [keys, expected] of steps) {
      await reader.type(...keys);
      const now = await said(reader);
      if (typeof expected === "string") assert.equal(now, expected, keys.join(" "));
      else assert.match(now, expected, keys.join(" "));
      assert.doesNotMatch(now, /[\u2500-\u259f]/u, `${keys.join(" ")}: a frame, block or shade character said`);
    }
    assertNoErrors(reader);
    await reader.close();
  });

  test("the text layer holds a frame's text without the frame", async () => {
    const reader = await ReaderPage.open(suite.browser, (await site(issues.demo, "layer")) + "#contents");
    await reader.idle();
    const rows = (await reader.text()).split("\n");
    assert.equal(rows[2].trim(), "", "the frame's top edge: nothing");
    assert.equal(rows[4], "              Página 1.- Editorial".padEnd(80), "an entry, its sides blank");
    assert.match(rows[21], /^ +↑ ENTRADAS ANTERIORES +ENTRADAS SIGUIENTES ↓ +$/);
    await reader.type("Enter");
    const page = (await reader.text()).split("\n");
    assert.match(page[0], /^ PAGINA: 1 +│ /, "a rule between words stays");
    await reader.close();
  });
});

describe("axe-core", () => {
  test("the reader page has no violation on any screen, nor after Salir", async () => {
    const reader = await ReaderPage.open(suite.browser, await site(issues.demo, "axe"));
    await reader.idle();
    for (const [keys, what] of [[[], "the title"], [["Enter"], "the contents"], [["NPage"], "a page"],
      [["a"], "help"], [["x", "P", "4"], "the go-to field"], [["Escape", "Escape"], "the end"]]) {
      await reader.type(...keys);
      assert.deepEqual(await axeViolations(reader.page), [], what);
    }
    await reader.close();
  });

  test("nor on a phone, in the narrow view with the bar", async () => {
    const reader = await ReaderPage.open(suite.browser, (await site(issues.demo, "axe-phone")) + "#page=3", {
      viewport: { width: 390, height: 844 }, device: { deviceScaleFactor: 3, hasTouch: true, isMobile: true },
    });
    await reader.idle();
    for (const [keys, what] of [[[], "a page"], [["s"], "the contents"], [["Enter", "a"], "help"]]) {
      await reader.type(...keys);
      assert.equal(await reader.page.evaluate(() => window.lector.narrow), true);
      assert.deepEqual(await axeViolations(reader.page), [], what);
    }
    await reader.close();
  });

  test("the static pages of zine export html have no violation", async () => {
    const folder = path.join(work, "html");
    const run = spawnSync(env.zine, ["export", "html", issues.demo, folder], { encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    const server = await serve(folder);
    servers.push(server);
    const reader = await ReaderPage.open(suite.browser, server.url);
    for (const file of ["index.html", "sumario.html", "pagina-1.html", "pagina-3.html", "pagina-16.html"]) {
      await reader.page.goto(server.url + file);
      assert.deepEqual(await axeViolations(reader.page), [], file);
    }
    await reader.close();
  });
});

describe("around the reading", () => {
  // The exported site as a shelf's export leaves an issue: its page names the shelf's index.
  function shelvedSite(name) {
    const folder = exportSite(issues.demo, name);
    const index = path.join(folder, "index.html");
    fs.writeFileSync(index, fs.readFileSync(index, "utf8")
      .replace("</head>", '<link rel="index" href="../index.html">\n</head>'));
    return folder;
  }

  // A shelf's folder: its index page, the issue in numero/, and the search's index with the fold
  // given.
  async function shelfSite(name, fold) {
    const root = path.join(work, name);
    fs.mkdirSync(root, { recursive: true });
    fs.renameSync(shelvedSite(name), path.join(root, "numero"));
    fs.writeFileSync(path.join(root, "index.html"), "<!DOCTYPE html><title>estantería</title>");
    fs.mkdirSync(path.join(root, "search"));
    fs.writeFileSync(path.join(root, "search", "index.js"),
      `(self.lectorSearch ||= {}).index = ${JSON.stringify({ fold, piece: 4, shards: "", issues: [] })};\n`);
    const server = await serve(root);
    servers.push(server);
    return server;
  }

  test("after Salir: back to the contents, read again, and back to the shelf", async () => {
    const server = await shelfSite("shelf", {});
    const reader = await ReaderPage.open(suite.browser, server.url + "numero/index.html#page=2");
    await reader.idle();
    const shelf = server.url + "index.html";
    assert.equal(await reader.page.locator("#shelf").getAttribute("href"), shelf, "the shelf in the chrome");
    assert.ok(await reader.page.locator("#shelf").isVisible());
    await reader.type("Escape");
    await reader.ended();
    assert.ok(await reader.page.locator("#end-shelf").isVisible());
    assert.equal(await reader.page.locator("#end-shelf").getAttribute("href"), shelf);
    await reader.page.click("#end-contents");
    await reader.idle();
    assert.equal(await reader.page.evaluate(() => window.lector.screen), "contents", "back to the contents");
    assert.equal(new URL(reader.page.url()).hash, "#contents");
    await reader.type("Escape");
    await reader.ended();
    await reader.page.click("#again");
    await reader.idle();
    assert.match(await reader.row(1), /SUMARIO GENERAL/, "read again where the address says");
    await reader.type("Escape");
    await reader.ended();
    await reader.page.click("#end-shelf");
    await reader.page.waitForURL(shelf);
    await reader.close();
  });

  test("an issue on no shelf offers none", async () => {
    const reader = await ReaderPage.open(suite.browser, await site(issues.demo, "unshelved"));
    await reader.idle();
    assert.ok(await reader.page.locator("#shelf").isHidden());
    await reader.type("Enter", "Escape");
    await reader.ended();
    assert.ok(await reader.page.locator("#end-shelf").isHidden());
    assert.ok(await reader.page.locator("#end-contents").isVisible());
    await reader.close();
  });

  test("#page=N&q=WORDS opens page N with the words marked, case and accents aside, until the reading moves on", async () => {
    const url = await site(issues.demo, "marked");
    for (const narrow of [false, true]) {
      const reader = await ReaderPage.open(suite.browser, url + "#page=3&q=MEMORIA%20DE%20VIDEO",
        narrow ? { viewport: { width: 360, height: 640 }, device: { deviceScaleFactor: 2 } } : {});
      await reader.idle();
      assert.match(await reader.row(1), /PAGINA: 3/, "page 3 at once");
      const marks = (selector) => reader.page.locator(selector).allTextContents();
      assert.deepEqual(await marks("#text mark"), ["memoria de vídeo"], "on the text layer");
      if (narrow) assert.deepEqual(await marks("#narrow mark"), ["memoria de vídeo"], "in the narrow view");
      await reader.type("NPage");
      assert.deepEqual(await marks("mark"), [], "page 4: none");
      await reader.type("PPage");
      assert.deepEqual(await marks("mark"), [], "back on page 3: the search is behind");
      assertNoErrors(reader);
      await reader.close();
    }
  });

  test("on a shelf, the words are folded by the shelf's own table", async () => {
    // A table that folds only capitals: an accent is then a letter of its own.
    const server = await shelfSite("folded", { M: "m", E: "e", V: "v", "Í": "í", D: "d", O: "o", R: "r", I: "i", A: "a" });
    for (const [words, marked] of [["MEMORIA DE VÍDEO", ["memoria de vídeo"]], ["memoria de video", []]]) {
      const reader = await ReaderPage.open(suite.browser, `${server.url}numero/index.html#page=3&q=${encodeURIComponent(words)}`);
      await reader.idle();
      assert.deepEqual(await reader.page.locator("#text mark").allTextContents(), marked, words);
      await reader.close();
    }
  });
});
