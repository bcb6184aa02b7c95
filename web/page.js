// The page around the reader: it finds the issue's three files, runs the reader (lector.js,
// one module instance for each reading, as a shell starts a process), hands it keys, paints its
// frames, beeps, keeps the bookmark in the browser's storage, and shows how a reading ended.
// window.lector is the page's state, read by the browser tests.
"use strict";

// What a wanted name finds among a folder's entries, as the reader finds it on disk: the exact
// name, else the one entry that differs from it only in the case of ASCII letters; `matches` is
// every entry that matches, sorted. Only ASCII folds: Unicode's capitals would take names the
// reader never opens (a dotless ı, a long ſ, a Kelvin sign).
function matchName(entries, wanted) {
  const fold = (name) => name.replace(/[a-z]+/g, (letters) => letters.toUpperCase());
  const matches = [...new Set(entries.filter((entry) => fold(entry) === fold(wanted)))].sort();
  const found = matches.includes(wanted) ? wanted : matches.length === 1 ? matches[0] : null;
  return { found, matches };
}

// Where the 720 x 400 screen goes in a room (a CSS box) at a device pixel ratio, in device
// pixels from the viewport's corner. A whole number of CSS pixels a dot where that fits (so that
// zoom enlarges it), taken up to the next whole multiple of device pixels where that fits too
// (crisp); else the largest size that fits, resampled. Either way on whole device pixels.
function placement(room, ratio) {
  // The device pixels wholly inside the room.
  const inner = (from, size) => [Math.ceil(from * ratio - 1e-6), Math.floor((from + size) * ratio + 1e-6)];
  const [x0, x1] = inner(room.left, room.width), [y0, y1] = inner(room.top, room.height);
  const roomWidth = x1 - x0, roomHeight = y1 - y0;
  const fit = Math.min(roomWidth / 720, roomHeight / 400);
  const cssWhole = Math.floor(fit / ratio + 1e-9);
  const crisp = Math.ceil(cssWhole * ratio - 1e-9);
  const scale = cssWhole >= 1 && crisp <= fit ? crisp : fit;
  const whole = Number.isInteger(scale);
  const width = whole ? 720 * scale : Math.max(9, Math.min(roomWidth, Math.floor((roomHeight * 9) / 5)));
  const height = whole ? 400 * scale : Math.min(roomHeight, Math.round((width * 5) / 9));
  const left = x0 + Math.floor((roomWidth - width) / 2), top = y0 + Math.floor((roomHeight - height) / 2);
  return { whole, width, height, left, top };
}

// Frame, block and shade characters: they draw, they do not say.
const kDrawingCharacters = /[\u2500-\u259f]/u;

// What a row of the screen is, from column `from` to `to` (an array of its characters): "blank";
// "text" (a frame's sides aside, the columns between them in `from` and `to`); "rule", drawing
// only (a frame's edge, a line under a heading); or "drawing", text among lines (a table).
function rowKind(characters, from = 0, to = characters.length) {
  let first = from, last = to - 1;
  while (first <= last && characters[first] === " ") first++;
  while (last >= first && characters[last] === " ") last--;
  if (first > last) return { kind: "blank" };
  const draws = (c) => kDrawingCharacters.test(c);
  if (first < last && draws(characters[first]) && draws(characters[last])) {
    const inner = characters.slice(first + 1, last);
    if (!inner.some(draws)) {
      return inner.join("").trim() ? { kind: "text", from: first + 1, to: last } : { kind: "blank" };
    }
  }
  const visible = characters.slice(first, last + 1);
  if (!visible.some(draws)) return { kind: "text", from: first, to: last + 1 };
  return { kind: visible.every((c) => c === " " || draws(c)) ? "rule" : "drawing" };
}

// The rows as blocks of the narrow view: {kind: "text", lines: [{row, from, to}]} for a run of
// text rows up to a blank one; {kind: "drawing", rows} for a run of drawing rows and the rules
// about them, kept as they are. Rules with no text among them only draw frames: left out.
function narrowBlocks(rows, first, last) {
  const blocks = [];
  let open = null;
  const close = () => {
    if (open && (open.kind === "text" || open.draws)) blocks.push(open);
    open = null;
  };
  for (let r = first; r <= last; r++) {
    const kind = rowKind(rows[r]);
    if (kind.kind === "blank") {
      close();
    } else if (kind.kind === "text") {
      if (open?.kind !== "text") close(), (open = { kind: "text", lines: [] });
      open.lines.push({ row: r, from: kind.from, to: kind.to });
    } else {
      if (open?.kind !== "drawing") close(), (open = { kind: "drawing", rows: [], draws: false });
      open.rows.push(r);
      open.draws ||= kind.kind === "drawing";
    }
  }
  close();
  return blocks;
}

// A row as the text layer holds it: a frame's sides and its edges as blanks, the rest as it is.
function textLayerRow(characters) {
  const kind = rowKind(characters);
  const kept = kind.kind === "rule" ? ""
    : kind.kind === "text" ? " ".repeat(kind.from) + characters.slice(kind.from, kind.to).join("")
      : characters.join("");
  return kept.padEnd(characters.length);
}

// A row as a screen reader says it: nothing that only draws, blanks run together.
function spokenRow(row) {
  return row.replace(/[\u2500-\u259f]/gu, " ").replace(/\s+/g, " ").trim();
}

// Node loads this file for the lookup's tests; the page itself runs only in a browser. A block,
// not a function: under strict mode its declarations are its own, as a module's would be (a
// module cannot load from file://).
if (typeof document !== "undefined") {
  const kWidth = 720, kHeight = 400, kCellWidth = 9, kCellHeight = 16;
  const kFileNames = ["PANTALLA.DAT", "titulos.DAT", "VARIAS.DAT"];
  const kNoKey = -1, kPageGone = -2;
  // The cursor and blinking text change phase this often; a VGA blinks at about this rate.
  const kBlinkMs = 267;
  const kBeepHz = 896, kBeepSeconds = 0.15;

  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d");
  const endPanel = document.getElementById("end");
  const waitingNote = document.getElementById("waiting");
  const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)");

  const lector = (window.lector = {
    frame: null, // {cells: Uint8Array(4000) character, attribute, ..., cursor: {...}}
    paints: 0,
    waiting: false, // the reader waits for a key and none is queued
    beeps: 0,
    firstFrameMs: null, // from navigation start
    keys: [], // the PC keys handed to the reader, character + 256 * scan code
    keyToFrameMs: [], // from a keydown to the frame that followed it
    ended: null, // {status, report, error}
    issueKey: null,
    narrow: false, // the narrow view shown, not the canvas
    cellCssWidth: null, // of the exact screen as placed
  });

  /* ===== Keys ===== */

  let run = null; // the reading in progress
  let keyDownAt = null;

  function modifierBits(event) {
    return (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0) |
      (event.metaKey ? 8 : 0);
  }

  // A letter of a layout that is not Latin (Cyrillic, Greek): the letter its key stands for on a
  // Latin keyboard, so that the reader's letter commands are at hand.
  function latinLetter(event) {
    const at = /^Key([A-Z])$/.exec(event.code ?? "");
    if (!at || !/^\p{L}$/u.test(event.key) || /^\p{Script=Latin}$/u.test(event.key)) return null;
    return event.shiftKey ? at[1] : at[1].toLowerCase();
  }

  document.addEventListener("keydown", (event) => {
    ensureAudio();
    if (!run || event.isComposing) return;
    // Enter and Space on the file chooser, a button or a link are theirs.
    if ((event.key === "Enter" || event.key === " ") &&
        event.target.closest?.("input:not(#goto), button, a")) return;
    if (event.target.id === "goto" && (event.key === "Enter" || event.key === "Escape")) {
      event.target.blur();
    }
    const code = run.keyCode(latinLetter(event) ?? event.key, modifierBits(event));
    if (code < 0) return; // the browser's own key
    event.preventDefault();
    keyDownAt = performance.now();
    lector.keys.push(code);
    run.deliver(code);
  });

  /* ===== Beep: a square wave, once the visitor has touched the page ===== */

  let audio = null;
  function ensureAudio() {
    if (audio || !window.AudioContext) return;
    try {
      audio = new AudioContext();
    } catch (error) {
      audio = null;
    }
  }
  document.addEventListener("pointerdown", ensureAudio);

  // A beep says why: the reader beeps where a page is out of reach.
  function beep() {
    lector.beeps++;
    beeped = true;
    say(beepSpoken());
    if (!audio || audio.state !== "running") {
      if (audio) audio.resume().catch(() => {});
      return;
    }
    const tone = audio.createOscillator();
    const level = audio.createGain();
    tone.type = "square";
    tone.frequency.value = kBeepHz;
    level.gain.value = 0.08;
    tone.connect(level).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + kBeepSeconds);
  }

  /* ===== The canvas: whole multiples where there is room, on whole device pixels ===== */

  // The frame at 720 x 400, copied onto the canvas at the size it is shown.
  const picture = document.createElement("canvas");
  picture.width = kWidth;
  picture.height = kHeight;
  const pictureContext = picture.getContext("2d");
  let whole = true; // the canvas holds the picture itself, scaled by CSS without smoothing

  // Below a whole multiple, the picture resampled to the device pixels it covers: smoothed, so
  // that no row or column of a character is dropped. The tests scale zine shot's picture by it.
  function drawScaled(target, source) {
    const drawing = target.getContext("2d");
    drawing.imageSmoothingEnabled = true;
    drawing.imageSmoothingQuality = "high";
    drawing.drawImage(source, 0, 0, target.width, target.height);
  }

  // The box [left, top, right, bottom] of a frame's picture onto the canvas: put there as it is
  // at a whole multiple (CSS scales it without smoothing), else resampled through `picture`
  // (smoothing reaches across the box's edges, so all of it).
  function putPicture(image, [left, top, right, bottom]) {
    const target = whole ? context : pictureContext;
    target.putImageData(image, 0, 0, left, top, right - left, bottom - top);
    if (!whole) drawScaled(canvas, picture);
  }

  // The canvas placed by a transform: layout counts in 64ths of a CSS pixel, which cannot name
  // every device pixel (a third of one at 3), while a transform lands on any of them. The canvas
  // is fixed at the viewport's corner, so that nothing of layout's is added.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const room = canvas.parentElement.getBoundingClientRect();
    const place = placement(room, ratio);
    whole = place.whole;
    const backing = whole ? [kWidth, kHeight] : [place.width, place.height];
    if (canvas.width !== backing[0] || canvas.height !== backing[1]) {
      canvas.width = backing[0];
      canvas.height = backing[1];
    }
    canvas.classList.toggle("smooth", !whole);
    canvas.style.width = backing[0] + "px";
    canvas.style.height = backing[1] + "px";
    // From the viewport's corner: an offset from layout would be snapped to a pixel first.
    const x = place.left / ratio, y = place.top / ratio;
    const sx = place.width / ratio / backing[0], sy = place.height / ratio / backing[1];
    canvas.style.transform = `translate(${x}px, ${y}px) scale(${sx}, ${sy})`;
    lector.cellCssWidth = place.width / ratio / 80;
    chooseView();
    run?.screen.repaint();
  }
  window.addEventListener("resize", fitCanvas);
  // The bar growing to two rows, the header wrapping, a rotation: the room changes size.
  new ResizeObserver(() => fitCanvas()).observe(canvas.parentElement);
  lector.drawScaled = drawScaled;

  /* ===== The text layer: the same cells as text ===== */

  const textLayer = document.getElementById("text");
  const said = document.getElementById("said");
  let shownRows = [];
  let shownLayer = [], shownSpoken = []; // the rows as the text layer and the live region have them

  // After each frame: the rows as real text, the narrow view of them, and what changed, said.
  function showText(text, cells) {
    const before = shownRows;
    shownRows = text.split("\n");
    // A frame changes a few rows: the others keep what was made of them.
    const remade = (made, make) => shownRows.map((row, r) => (row === before[r] ? made[r] : make(row)));
    shownLayer = remade(shownLayer, (row) => (kDrawingCharacters.test(row) ? textLayerRow([...row]) : row));
    const spokenBefore = shownSpoken;
    shownSpoken = remade(shownSpoken, spokenRow);
    const layer = shownLayer.join("\n");
    // One text node, its data replaced: cheaper than a new node each frame.
    if (textLayer.childNodes.length === 1 && textLayer.firstChild.nodeType === Node.TEXT_NODE) {
      textLayer.firstChild.data = layer;
    } else {
      textLayer.textContent = layer;
    }
    if (narrowOn) showNarrow(cells);
    markSearched();
    const speech = speechAfter(spokenBefore, shownSpoken);
    say(beeped ? [speech, beepSpoken()].reduce(sentences, "") : speech);
    beeped = false;
  }

  /* ===== Speech: the live region says what a sighted reader sees change ===== */

  // Spoken parts one after the other, a full stop between them where one has none.
  const sentences = (said, part) => !part ? said : !said ? part : /[.!?:]$/.test(said) ? `${said} ${part}` : `${said}. ${part}`;
  let spokenScreen = null;
  let beeped = false; // since the last frame
  const beepSpoken = () => (shownScreen === "contents" ? "no hay más entradas" : "página fuera de límites");
  let sayAgain = false;
  function say(sentence) {
    if (!sentence) return;
    // The same words twice are said twice: a region that does not change is not read again.
    sayAgain = !sayAgain;
    said.textContent = sentence + (sayAgain ? "" : "\u00a0");
  }

  // A new screen or page by its header and first lines, the contents by the entries shown, help
  // by its lines; on the same screen, the rows that changed: the field, the mark, a message.
  function speechAfter(before, spoken) {
    const isNew = shownScreen !== spokenScreen || before[0] !== spoken[0];
    spokenScreen = shownScreen;
    if (isNew) return newScreenSpoken(shownRows, spoken);
    const changed = spoken.flatMap((row, r) => (row !== before[r] ? [r] : []));
    if (shownScreen === "contents" && changed.some((r) => r > 0 && r < 24)) {
      return [spoken[0], ...spoken.slice(1, 24)].reduce(sentences, "");
    }
    return changed.map((r) => changeSpoken(spoken, r)).reduce(sentences, "");
  }

  function newScreenSpoken(rows, spoken) {
    if (shownScreen === "help") {
      const box = panelBox(rows);
      const lines = rows.slice(box.top, box.bottom + 1).map((row) => spokenRow(row.slice(box.left, box.right + 1)));
      return ["Ayuda", ...lines].reduce(sentences, "");
    }
    const body = spoken.slice(1, 24).filter(Boolean);
    return [spoken[0], ...(shownScreen === "reading" ? body.slice(0, 2) : body)].reduce(sentences, "");
  }

  const pageShown = (spoken) => /PAGINA: (\d+)/.exec(spoken[0])?.[1];
  function changeSpoken(spoken, r) {
    const field = /^(.*?)\s*\[(.*)\]/.exec(spoken[r]);
    if (field) return `${field[1]}: ${field[2].trim() || "vacío"}`;
    if (r === 24) return spoken[r].endsWith("*") ? `marca puesta en la página ${pageShown(spoken)}` : "";
    return spoken[r];
  }

  // The help panel's place over the page: the frame about its closing line, from corner to
  // corner; the whole body of the screen where there is none.
  function panelBox(rows) {
    const body = { top: 1, bottom: 23, left: 0, right: 79 };
    const at = rows.findIndex((row) => row.includes("PULSE UNA TECLA"));
    if (at < 0) return body;
    const column = (r) => [...rows[r]];
    const left = column(at).lastIndexOf("║", column(at).join("").indexOf("PULSE"));
    let top = at, bottom = at;
    while (top > 0 && column(top)[left] !== "╔") top--;
    while (bottom < 24 && column(bottom)[left] !== "╚") bottom++;
    const right = column(top).indexOf("╗", left);
    return left < 0 || right < 0 ? body : { top, bottom, left, right };
  }

  /* ===== The narrow view: the page as text at a size a phone reads ===== */

  const narrow = document.getElementById("narrow");
  const kNarrowCells = 7; // CSS pixels a cell: below it, the exact screen needs pinching
  const kViewKey = "lector.view";
  const asText = document.getElementById("as-text");
  let narrowOn = false;

  // The colours of a cell: foreground, legible on its background, and the background where it is
  // not the view's own.
  function colouredRuns(characters, cells, r, from, to, ground) {
    const spans = [];
    let last = -1;
    for (let c = from; c < to; c++) {
      const attribute = cells[2 * (r * 80 + c) + 1] & 0x7f;
      if (attribute !== last) {
        const span = document.createElement("span");
        const back = attribute >> 4;
        span.style.color = cssColour(legibleColour(attribute & 15, back));
        if (back !== ground) span.style.background = cssColour(kPalette[back]);
        spans.push(span);
        last = attribute;
      }
      spans[spans.length - 1].textContent += characters[c];
    }
    return spans;
  }

  // The VGA's sixteen colours, as the renderer paints them.
  const kPalette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
  const cssColour = (rgb) => "#" + rgb.toString(16).padStart(6, "0");
  const kLegible = 4.5;

  // WCAG's relative luminance, and the contrast of two colours.
  function luminance(rgb) {
    const channel = (shift) => {
      const c = ((rgb >> shift) & 255) / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * channel(16) + 0.7152 * channel(8) + 0.0722 * channel(0);
  }
  const contrast = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);
  const mixed = (from, to, share) => [16, 8, 0].reduce((rgb, shift) => {
    const a = (from >> shift) & 255, b = (to >> shift) & 255;
    return rgb | (Math.round(a + (b - a) * share) << shift);
  }, 0);

  // Text reads at 4.5:1 here as on zine's static pages: a pair that falls short gets the
  // foreground nearest its own that does, toward white or black; a colour on itself stays hidden.
  const legibleColours = new Map();
  function legibleColour(fore, back) {
    const key = fore * 8 + back;
    if (!legibleColours.has(key)) {
      const fg = kPalette[fore], bg = kPalette[back];
      const toward = luminance(bg) < 0.18 ? 0xffffff : 0x000000;
      let share = 0;
      while (fg !== bg && share < 1 && contrast(mixed(fg, toward, share), bg) < kLegible) share += 0.01;
      legibleColours.set(key, mixed(fg, toward, share));
    }
    return legibleColours.get(key);
  }

  // The background most of the box has (the screen's body, the help panel).
  function groundOf(cells, box) {
    const count = new Array(8).fill(0);
    for (let r = box.top; r <= box.bottom; r++) {
      for (let c = box.left; c <= box.right; c++) count[(cells[2 * (r * 80 + c) + 1] >> 4) & 7]++;
    }
    return count.indexOf(Math.max(...count));
  }

  // A row's visible part, from `from` to `to` without the blanks at its ends, as spans.
  function trimmedRuns(rows, cells, r, from, to, ground) {
    const characters = rows[r];
    while (from < to && characters[from] === " ") from++;
    while (to > from && characters[to - 1] === " ") to--;
    return colouredRuns(characters, cells, r, from, to, ground);
  }

  function narrowLine(className, rows, cells, r, ground) {
    const line = document.createElement("p");
    line.className = className;
    line.append(...trimmedRuns(rows, cells, r, 0, 80, ground));
    return line;
  }

  // Prose rewrapped as a paragraph (on a page) or its lines kept, each wrapped (elsewhere); a
  // contents entry opens its page on a tap.
  function textBlock(block, rows, cells, box, ground) {
    const paragraph = document.createElement("p");
    block.lines.forEach(({ row, from, to }, i) => {
      if (i > 0) paragraph.append(shownScreen === "reading" ? " " : document.createElement("br"));
      paragraph.append(...trimmedRuns(rows, cells, row + box.top, from + box.left, to + box.left, ground));
    });
    const entry = shownScreen === "contents" && /Página \d+\.-/.test(rows[block.lines[0].row + box.top].join(""));
    if (entry) paragraph.dataset.row = String(block.lines[0].row + box.top);
    return paragraph;
  }

  // Lines that draw, exactly as they are, in a box that scrolls sideways.
  function drawingBlock(block, rows, cells, box, ground) {
    const drawing = document.createElement("pre");
    drawing.className = "drawing";
    drawing.tabIndex = 0; // scrolled sideways from the keyboard too
    for (const row of block.rows) {
      const r = row + box.top;
      if (drawing.childNodes.length) drawing.append("\n");
      let end = box.right + 1;
      while (end > box.left && rows[r][end - 1] === " ") end--;
      drawing.append(...colouredRuns(rows[r], cells, r, box.left, end, ground));
    }
    return drawing;
  }

  function showNarrow(cells) {
    const rows = shownRows.map((row) => [...row]);
    if (rows.length < 25) return;
    const box = shownScreen === "help" ? panelBox(shownRows) : { top: 1, bottom: 23, left: 0, right: 79 };
    const cropped = rows.slice(box.top, box.bottom + 1).map((row) => row.slice(box.left, box.right + 1));
    const ground = groundOf(cells, box);
    const body = document.createElement("div");
    body.className = "body";
    body.style.background = cssColour(kPalette[ground]);
    for (const block of narrowBlocks(cropped, 0, cropped.length - 1)) {
      const make = block.kind === "text" ? textBlock : drawingBlock;
      body.append(make(block, rows, cells, box, ground));
    }
    // The header and the key line are bars of their own colours, on the view's black.
    narrow.replaceChildren(narrowLine("head", rows, cells, 0, -1), body, narrowLine("keys", rows, cells, 24, -1));
    // Another page or screen is read from its top.
    if (shownRows[0] !== narrowHeader || shownScreen !== narrowScreen) narrow.scrollTop = 0;
    narrowHeader = shownRows[0];
    narrowScreen = shownScreen;
  }
  let narrowHeader = null, narrowScreen = null;

  function keptView() {
    try {
      return window.localStorage.getItem(kViewKey);
    } catch (error) {
      return null;
    }
  }

  // The view kept where the visitor chose one; else the narrow one where cells would be small.
  function chooseView() {
    const kept = keptView();
    setNarrow(kept ? kept === "narrow" : lector.cellCssWidth < kNarrowCells);
  }

  function setNarrow(on) {
    if (on === narrowOn) return;
    narrowOn = lector.narrow = on;
    document.body.classList.toggle("narrow", on);
    asText.setAttribute("aria-pressed", String(on));
    if (on && lector.frame) showNarrow(lector.frame.cells);
    markSearched();
  }

  // The choice is kept for every issue: it is the visitor's way of reading, not the issue's.
  asText.addEventListener("click", () => {
    try {
      window.localStorage.setItem(kViewKey, narrowOn ? "exact" : "narrow");
    } catch (error) {
      console.warn("lector: the view chosen could not be kept:", error.message);
    }
    setNarrow(!narrowOn);
    asText.blur(); // keys go back to the reader
  });


  /* ===== The words a search found, marked on their page ===== */

  // From #page=N&q=WORDS, as a search result links to the page: {page, words} until the reading
  // leaves that page; folds: the shelf's table (its search/index.js, where the issue is on a shelf).
  let searchAsked = null;
  let folds = null;

  // A text folded as the shelf's search folds it, and where each of its units came from.
  function foldedWithPlaces(text) {
    let folded = "";
    const from = [];
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      const f = folds ? (Object.hasOwn(folds, c) ? folds[c] : c)
        : c.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
      folded += f;
      for (let k = 0; k < f.length; k++) from.push(i);
    }
    from.push(text.length);
    return { folded, from };
  }

  // Every place of the words in the element's text nodes, wrapped in <mark>.
  function markWords(element, words) {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    const nodes = [];
    while (walker.nextNode()) nodes.push(walker.currentNode);
    for (const node of nodes) {
      const { folded, from } = foldedWithPlaces(node.data);
      const places = [];
      for (let at = folded.indexOf(words); at >= 0 && words; at = folded.indexOf(words, at + words.length)) {
        places.push([from[at], from[at + words.length - 1] + 1]);
      }
      for (const [start, end] of places.reverse()) {
        const word = node.splitText(start);
        word.splitText(end - start);
        const mark = document.createElement("mark");
        word.replaceWith(mark);
        mark.append(word);
      }
    }
  }

  function markSearched() {
    if (!searchAsked || !shownRows.length) return;
    if (shownScreen !== "reading" || pageShown(shownSpoken) !== searchAsked.page) {
      if (shownScreen === "reading") searchAsked = null; // read on: the search is behind
      return;
    }
    const words = foldedWithPlaces(searchAsked.words.replace(/\s+/g, " ").trim()).folded;
    markWords(textLayer, words);
    if (narrowOn) markWords(narrow, words);
  }

  // The shelf the issue is on, where its page names one (<link rel="index">).
  const shelfLink = document.querySelector('link[rel="index"]');
  async function takeSearchAsked() {
    const words = new URLSearchParams(location.hash.slice(1)).get("q");
    const page = placeAsked();
    if (!words || page <= 0) return;
    searchAsked = { page: String(page), words };
    if (shelfLink && (await loadScript(new URL("search/index.js", shelfLink.href).href))) {
      folds = self.lectorSearch?.index?.fold ?? null;
    }
  }

  /* ===== Touch and mouse: the screen's own keys as buttons, swipes and taps ===== */

  // A key given by a swipe, a tap or the phone's keypad, as the keyboard would give it.
  function press(key) {
    if (run) pressCode(run.keyCode(key, 0));
  }

  // A PC key, character + 256 * scan code.
  function pressCode(code) {
    if (!run || code < 0) return;
    ensureAudio();
    keyDownAt = performance.now();
    lector.keys.push(code);
    run.deliver(code);
  }

  const kEnterCode = 13;
  const kGoToCode = "P".charCodeAt(0);
  const bar = document.getElementById("bar");
  let shownScreen = null;
  let shownKeys = [];
  let takesAnyKey = true;
  // The screen the reader says it shows (browser_device.cpp), with the keys it names as
  // [name, PC code]: a button each, or one that goes on where it takes any key.
  function showScreen(screen, keys) {
    shownScreen = lector.screen = screen;
    shownKeys = keys;
    takesAnyKey = keys.length === 0;
    const buttons = takesAnyKey ? [["continuar", kEnterCode]] : keys;
    bar.replaceChildren(...buttons.map(([name, code]) => {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = name;
      button.dataset.code = String(code);
      return button;
    }));
  }

  // Buttons take no focus, so the keyboard stays the reader's.
  bar.addEventListener("pointerdown", (event) => event.preventDefault());
  bar.addEventListener("click", (event) => {
    const button = event.target.closest("button");
    if (!button) return;
    const code = Number(button.dataset.code);
    pressCode(code);
    // Página: the phone's number keypad for the digits that follow.
    if (code === kGoToCode) goto.focus();
  });

  // What the phone's keypad types goes to the reader as keys; a keyboard's keys got there first.
  const goto = document.getElementById("goto");
  goto.addEventListener("input", () => {
    for (const character of goto.value) press(character);
    goto.value = "";
  });

  const showBarButton = document.getElementById("show-bar");
  function setBar(on) {
    document.body.classList.toggle("with-bar", on);
    bar.hidden = !on;
    showBarButton.setAttribute("aria-pressed", String(on));
    fitCanvas();
  }
  showBarButton.addEventListener("click", () => {
    setBar(!document.body.classList.contains("with-bar"));
    showBarButton.blur();
  });
  if (window.matchMedia("(pointer: coarse)").matches || navigator.maxTouchPoints > 0) setBar(true);

  // A swipe across the screen turns the page; a tap is a key, by where it lands. Anywhere in
  // the screen's room counts, the blank beside the canvas too.
  const screenRoom = canvas.parentElement;
  let swipeFrom = null;
  screenRoom.addEventListener("pointerdown", (event) => {
    swipeFrom = canvas.hidden || event.target.closest("button, a, input") ? null
      : { x: event.clientX, y: event.clientY };
  });
  screenRoom.addEventListener("pointercancel", () => (swipeFrom = null));
  screenRoom.addEventListener("pointerup", (event) => {
    if (!swipeFrom) return;
    const dx = event.clientX - swipeFrom.x, dy = event.clientY - swipeFrom.y;
    swipeFrom = null;
    if (Math.abs(dx) > 40 && Math.abs(dx) > 2 * Math.abs(dy)) press(dx < 0 ? "PageDown" : "PageUp");
    else if (Math.abs(dx) < 10 && Math.abs(dy) < 10) tap(event);
  });

  // Where a tap lands, as a column and row of the screen from 0; outside it, -1.
  function cellAt(event) {
    const box = canvas.getBoundingClientRect();
    const column = Math.floor(((event.clientX - box.left) / box.width) * 80);
    const row = Math.floor(((event.clientY - box.top) / box.height) * 25);
    return column >= 0 && column < 80 && row >= 0 && row < 25 ? { column, row } : { column: -1, row: -1 };
  }

  // On a screen that takes any key, a tap anywhere is one; on the key line, the key of the item
  // under it; on a contents entry, its page; on the left or right third of a page, a turn.
  function tap(event) {
    if (takesAnyKey) return press("Enter");
    if (narrowOn) return narrowTap(event);
    const { column, row } = cellAt(event);
    if (row === 24) return pressCode(keyLineCode(shownRows[24] ?? "", column));
    if (shownScreen === "contents") return openEntry(row);
    if (shownScreen !== "reading" || column < 0) return;
    if (column < 80 / 3) press("PageUp");
    else if (column >= 160 / 3) press("PageDown");
  }

  // In the narrow view a contents entry is its paragraph, and a page's thirds are the view's.
  function narrowTap(event) {
    const entry = event.target.closest?.("[data-row]");
    if (entry) return openEntry(Number(entry.dataset.row));
    if (shownScreen !== "reading" || event.target.closest?.(".drawing")) return;
    const box = narrow.getBoundingClientRect();
    const across = (event.clientX - box.left) / box.width;
    if (across < 1 / 3) press("PageUp");
    else if (across >= 2 / 3) press("PageDown");
  }

  // The wheel and the trackpad turn pages (move through the contents): a notch's worth is one,
  // and the next waits for the wheel to rest, so that a trackpad's glide turns one page, not ten.
  // The narrow view scrolls first, where it can.
  const kWheelNotch = 50, kWheelRestMs = 250, kLinePixels = 40;
  let wheelTotal = 0, wheelAt = -Infinity, wheelTurned = false;
  screenRoom.addEventListener("wheel", (event) => {
    const keys = { reading: ["PageUp", "PageDown"], contents: ["ArrowUp", "ArrowDown"] }[shownScreen];
    if (!run || !keys || event.ctrlKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) return;
    if (narrowOn && scrollsFurther(narrow, event.deltaY)) return;
    event.preventDefault();
    if (event.timeStamp - wheelAt > kWheelRestMs) {
      wheelTotal = 0;
      wheelTurned = false;
    }
    wheelAt = event.timeStamp;
    if (wheelTurned) return;
    wheelTotal += event.deltaMode === WheelEvent.DOM_DELTA_PIXEL ? event.deltaY : event.deltaY * kLinePixels;
    if (Math.abs(wheelTotal) < kWheelNotch) return;
    wheelTurned = true;
    press(wheelTotal > 0 ? keys[1] : keys[0]);
  }, { passive: false });

  const scrollsFurther = (element, delta) => delta > 0
    ? element.scrollTop + element.clientHeight < element.scrollHeight - 1 : element.scrollTop > 0;

  // The key line's items stand two blanks or more apart, "P:Página", "Av pag:Primera página":
  // an item is the key whose name is its word or its key, accents and case aside.
  function keyLineCode(line, column) {
    const fold = (text) => text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
    for (const item of line.matchAll(/\S+(?: \S+)*/g)) {
      if (column < item.index || column >= item.index + item[0].length) continue;
      const names = item[0].split(":").map(fold);
      const key = shownKeys.find(([name]) => names.includes(fold(name)));
      return key ? key[1] : -1;
    }
    return -1;
  }

  // A contents entry opens its page as the keys do (P, its number, Enter). An entry is its
  // "Página N.-" line and the two below it.
  function openEntry(row) {
    for (let r = row; r >= Math.max(0, row - 2); r--) {
      const entry = /║\s+Página (\d+)\.-/.exec(shownRows[r] ?? "");
      if (entry) {
        for (const key of ["P", ...entry[1], "Enter"]) press(key);
        return;
      }
      if (r < row && !/║\s+\S/.test(shownRows[r] ?? "")) return; // a blank line between entries
    }
  }

  function show(what) {
    canvas.hidden = what !== "screen";
    textLayer.hidden = what !== "screen";
    narrow.hidden = what !== "screen";
    asText.hidden = what !== "screen";
    bar.classList.toggle("off", what !== "screen");
    endPanel.hidden = what !== "end";
    waitingNote.hidden = what !== "waiting";
    if (what === "screen") fitCanvas();
  }

  /* ===== One reading ===== */

  const isEmpty = (box) => box[2] <= box[0] || box[3] <= box[1];

  // The frame's two pictures, the blink phase picking one. They live in the module's memory, and
  // the device redraws there only the cells that change: the canvas takes only the box that
  // changed, and a blink only the box where the phases differ.
  class Screen {
    constructor() {
      this.memory = null; // the module's memory, which the views below look into
      this.pictures = null; // {shown, hidden}: ImageData over the module's memory
      this.phaseHidden = false;
      this.blinks = false;
      this.blinkBox = [0, 0, 0, 0];
      this.timer = null;
      this.stopped = false;
    }
    // A timer only while something on screen blinks, and never while the tab is hidden: nobody
    // sees the blink. A blink stopped in its dark phase is left in its shown one.
    wake() {
      const wanted = this.blinks && !document.hidden && !this.stopped;
      if (!wanted && this.timer !== null) {
        clearInterval(this.timer);
        this.timer = null;
        if (this.phaseHidden && !this.stopped) {
          this.phaseHidden = false;
          this.put(this.blinkBox);
        }
      } else if (wanted && this.timer === null) {
        this.timer = setInterval(() => this.blink(), kBlinkMs);
      }
    }
    paint(heap, shown, hidden, changed, blinking, cells, cursor, text) {
      showText(text, cells);
      followReading();
      if (heap.buffer !== this.memory) {
        // The first frame, or memory grown: views of the old memory see nothing.
        const view = (at) => new ImageData(new Uint8ClampedArray(heap.buffer, at, kWidth * kHeight * 4),
          kWidth, kHeight);
        this.memory = heap.buffer;
        this.pictures = { shown: view(shown), hidden: view(hidden) };
      }
      this.blinks = !isEmpty(blinking) && !reducedMotion.matches;
      this.blinkBox = Array.from(blinking);
      // What changed (the first frame is all of it); a blink that stops puts back the cells that
      // blinked.
      this.wake();
      this.put(changed);
      lector.frame = { cells: cells.slice(), cursor };
      lector.paints++;
      if (lector.firstFrameMs === null) lector.firstFrameMs = performance.now();
      if (keyDownAt !== null) {
        lector.keyToFrameMs.push(performance.now() - keyDownAt);
        keyDownAt = null;
      }
    }
    picture() {
      return this.phaseHidden && this.blinks ? this.pictures.hidden : this.pictures.shown;
    }
    blink() {
      this.phaseHidden = !this.phaseHidden;
      this.put(this.blinkBox);
    }
    put(box) {
      // Memory grown since the last frame leaves the views on a detached buffer, until the next.
      if (!isEmpty(box) && this.memory.byteLength > 0) putPicture(this.picture(), box);
    }
    // All of it, as the canvas is resized (which clears it) or changes between its ways of scaling.
    repaint() {
      if (this.pictures) this.put([0, 0, kWidth, kHeight]);
    }
    stop() {
      this.stopped = true;
      this.wake();
    }
  }

  class Reading {
    constructor(files) {
      this.files = files; // {name: Uint8Array}
      this.keys = [];
      this.wakeKey = null; // ends the reader's wait for a key
      this.wakeSleep = null; // ends its pause
      this.gone = false;
      this.screen = new Screen();
      this.stdout = []; // the reader's report
      this.stderr = []; // what failed
    }

    // The bridge that the device (browser_device.cpp) calls as Module.lectorPage.
    bridge() {
      return {
        paint: (...frame) => this.screen.paint(...frame),
        showScreen,
        nextKey: () => this.nextKey(),
        takeKey: () => (this.gone ? kPageGone : this.keys.length ? this.keys.shift() : kNoKey),
        sleep: (ms) => new Promise((resolve) => {
          if (this.gone) return resolve();
          const timer = setTimeout(() => { this.wakeSleep = null; resolve(); }, ms);
          this.wakeSleep = () => { clearTimeout(timer); resolve(); };
        }),
        beep,
        issueName: (name) => { lector.issueName = name; },
      };
    }

    nextKey() {
      if (this.gone) return Promise.resolve(kPageGone);
      if (this.keys.length) return Promise.resolve(this.keys.shift());
      lector.waiting = true;
      return new Promise((resolve) => {
        this.wakeKey = () => {
          lector.waiting = false;
          this.wakeKey = null;
          resolve(this.gone ? kPageGone : this.keys.shift());
        };
      });
    }

    deliver(code) {
      this.keys.push(code);
      if (this.wakeKey) this.wakeKey();
    }

    // The page goes, or another issue replaces this one: the reader ends as at a hang-up.
    close() {
      this.gone = true;
      if (this.wakeKey) this.wakeKey();
      if (this.wakeSleep) this.wakeSleep();
    }

    async start(keptMark, openAt) {
      // The module is inside lector.js, so a page opened from disk fetches nothing.
      this.module = await createLector({
        lectorPage: this.bridge(),
        print: (line) => this.stdout.push(line),
        printErr: (line) => this.stderr.push(line),
      });
      const fs = this.module.FS;
      fs.mkdir("/issue");
      for (const [name, bytes] of Object.entries(this.files)) fs.writeFile("/issue/" + name, bytes);
      fs.chdir("/issue");
      this.keyBuffer = this.module._malloc(64);
      const markAfter = this.module._malloc(4);
      const status = await this.module.ccall("lector_run", "number",
        ["number", "number", "number"], [keptMark, openAt, markAfter], { async: true });
      return { status, mark: this.module.getValue(markAfter, "i32") };
    }

    // Called while the reader sleeps: a plain export that never waits, so it is safe then.
    keyCode(key, modifiers) {
      if (!this.module || this.gone) return -1;
      const bytes = new TextEncoder().encode(key).subarray(0, 63);
      this.module.HEAPU8.set(bytes, this.keyBuffer);
      this.module.HEAPU8[this.keyBuffer + bytes.length] = 0;
      return this.module._lector_key_code(this.keyBuffer, modifiers);
    }
  }

  /* ===== The bookmark, kept per issue ===== */

  // An issue is known by its pages and contents, so a bookmark follows the same issue whether it
  // was fetched or dropped, and a changed issue does not inherit an old one.
  function issueKey(files) {
    let hash = 0x811c9dc5, length = 0;
    for (const name of ["PANTALLA.DAT", "TITULOS.DAT"]) {
      const found = Object.keys(files).filter((n) => n.toUpperCase() === name);
      const bytes = found.length === 1 ? files[found[0]] : new Uint8Array();
      for (let i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 0x01000193) >>> 0;
      length += bytes.length;
    }
    return "lector.bookmark." + length + "." + hash.toString(16);
  }

  function keptMark(key) {
    try {
      const value = window.localStorage.getItem(key);
      return value === null ? -1 : Number(value);
    } catch (error) {
      return -1; // storage refused: the bookmark lives only as long as the page
    }
  }

  function keepMark(key, mark) {
    try {
      if (mark >= 0) window.localStorage.setItem(key, String(mark));
    } catch (error) {
      console.warn("lector: the bookmark could not be kept:", error.message);
    }
  }

  /* ===== Reading an issue, and the end ===== */

  let files = null;
  const kOpenAtContents = -1;
  // Where the reading opens: the place its address asks for (#page=N or ?page=N, as the shelf's
  // search links to it; #contents), shown at once; 0: the title, then as usual.
  let openAt = 0;
  function placeAsked() {
    if (location.hash === "#contents") return kOpenAtContents;
    const asked = new URLSearchParams(location.hash.slice(1)).get("page") ??
      new URLSearchParams(location.search).get("page") ?? "";
    return /^[1-9][0-9]{0,4}$/.test(asked) ? Number(asked) : 0;
  }

  /* ===== The address follows the reading ===== */

  // The place on screen, as its address names it: "page=N", "contents", or null on a screen
  // that is neither (the title, help over a page).
  function placeShown() {
    if (shownScreen === "contents") return "contents";
    const page = shownScreen === "reading" && /^ PAGINA: (\d+) /.exec(shownRows[0] ?? "");
    return page ? "page=" + page[1] : null;
  }

  // A turn to the next or the previous page takes the place of the entry; anything farther (the
  // contents, go-to, a mark) is an entry of its own, for Back.
  let followed = null;
  function followReading() {
    const place = placeShown();
    if (!place || place === followed) return;
    const pageOf = (at) => Number(/^page=(\d+)$/.exec(at ?? "")?.[1] ?? NaN);
    const turned = Math.abs(pageOf(place) - pageOf(followed)) === 1;
    const address = "#" + place;
    if (location.hash !== address) {
      if (followed === null || turned) history.replaceState(null, "", address);
      else history.pushState(null, "", address);
    }
    followed = place;
    const where = place === "contents" ? "sumario" : "página " + pageOf(place);
    document.title = lector.issueName ? `${lector.issueName} · ${where}` : "lector";
    const name = document.getElementById("name");
    if (lector.issueName && name.textContent !== lector.issueName) name.textContent = lector.issueName;
  }

  // Back, Forward or an address typed: that place, read again there.
  window.addEventListener("popstate", () => {
    const place = placeAsked();
    if (!files || !place || location.hash === "#" + followed) return;
    openAt = place;
    read();
  });

  async function read() {
    // The reading it replaces ends first, so that this one gets the bookmark it kept.
    const before = run;
    before?.close();
    const reading = (run = new Reading(files));
    followed = null;
    await before?.done?.catch(() => {});
    showScreen(null, []); // until the reader tells its first screen
    lector.ended = null;
    lector.keys = [];
    // This reading's own, for another issue may take the page before it ends.
    const key = (lector.issueKey = issueKey(files));
    show("screen");
    let result, error = null;
    try {
      reading.done = reading.start(keptMark(key), openAt);
      result = await reading.done;
      keepMark(key, result.mark);
    } catch (thrown) {
      error = thrown;
      console.error("lector: runtime error:", thrown);
    }
    reading.screen.stop();
    if (run !== reading) return; // another issue took the page meanwhile
    run = null;
    showEnd(result, error, reading);
  }

  function showEnd(result, error, reading) {
    const report = reading.stdout.join("\n").trim();
    const reason = reading.stderr.join("\n").trim();
    lector.ended = {
      status: result ? result.status : null,
      mark: result ? result.mark : null,
      report,
      reason,
      error: error ? String(error) : null,
    };
    document.getElementById("end-title").textContent = error
      ? "lector se detuvo por un error de ejecución"
      : "lector terminó con el código de salida " + result.status;
    document.getElementById("end-report").textContent =
      error ? String(error) : [report, reason].filter((t) => t).join("\n");
    // A runtime error (the reader's report) goes to the console too; what else ended a reading
    // is there as a warning.
    if (report) console.error("lector: " + [report, reason].filter((t) => t).join("; "));
    else if (reason) console.warn(reason);
    show("end");
    document.getElementById("again").focus();
  }

  // Read again takes the issue afresh from the server, where it came from one: it may have
  // changed since.
  let fetchedFrom = null;
  document.getElementById("again").addEventListener("click", async () => {
    lector.ended = null; // a reading is on its way
    if (fetchedFrom) {
      try {
        files = await fetchIssue(fetchedFrom);
      } catch (error) {
        console.warn("lector: the issue could not be fetched again; read as it was:", error.message);
      }
    }
    read();
  });

  // Back to the contents: a reading that opens there.
  document.getElementById("end-contents").addEventListener("click", (event) => {
    event.preventDefault();
    if (location.hash !== "#contents") history.pushState(null, "", "#contents");
    openAt = kOpenAtContents;
    read();
  });

  // The page going away ends the reading as a hang-up ends it in a terminal: a changed
  // bookmark is saved (the reader finishes in this very event, before the page is gone).
  document.addEventListener("visibilitychange", () => run?.screen.wake());
  lector.blinkTimerRunning = () => Boolean(run && run.screen.timer !== null);
  window.addEventListener("pagehide", () => {
    if (run) run.close();
  });
  window.addEventListener("pageshow", (event) => {
    if (event.persisted && files && !run) read();
  });

  /* ===== Where the files come from ===== */

  // The spellings a server may hold a file under, the exact one first: names are matched
  // regardless of case, as the reader matches them on disk.
  function spellings(name) {
    const [base, extension] = name.split(".");
    const cap = (s) => s.charAt(0).toUpperCase() + s.slice(1).toLowerCase();
    const all = [name, name.toUpperCase(), name.toLowerCase(), cap(base) + "." + extension.toLowerCase(),
      base.toUpperCase() + "." + extension.toLowerCase(), base.toLowerCase() + "." + extension.toUpperCase(),
      cap(base) + "." + extension.toUpperCase()];
    return [...new Set(all)];
  }

  // The folder's URL where it names a folder of this site: a relative path that stays under the
  // page's own folder; else null. A link could otherwise load files from another origin (served
  // with CORS) or from elsewhere on this one into the site. A scheme or port (:), a path from the
  // host's root or another host (/, //), backslashes (browsers read them as slashes), what the
  // URL parser drops or decodes (controls, blanks at the ends, %) and ? or # are refused outright;
  // .. is counted, and the URL it all makes is checked last.
  function issueFolderUrl(folder) {
    if (/[\x00-\x1f\x7f\\:%?#]/.test(folder) || folder.trim() !== folder || folder.startsWith("/")) {
      return null;
    }
    let depth = 0;
    for (const segment of folder.split("/")) {
      if (segment === "..") depth--;
      else if (segment !== "." && segment !== "") depth++;
      if (depth < 0) return null;
    }
    const page = new URL(".", document.baseURI);
    const url = new URL(folder.endsWith("/") ? folder : folder + "/", page);
    return url.origin === page.origin && url.href.startsWith(page.href) ? url : null;
  }

  async function fetchIssue(base) {
    if (lectorArchive.namesArchive(base)) return lectorArchive.fetchIssue(base);
    const found = {};
    for (const name of kFileNames) {
      for (const spelling of spellings(name)) {
        const response = await fetch(new URL(spelling, base), { cache: "no-cache" });
        if (response.ok) {
          found[spelling] = new Uint8Array(await response.arrayBuffer());
          break;
        }
      }
    }
    // A file that is missing stays missing: the reader says so with its own message.
    return found;
  }

  // Every file that matches is handed on, so that the reader finds a clash as it would on disk.
  async function takeFiles(list) {
    if (list.length === 1 && lectorArchive.isArchiveName(list[0].name)) {
      try {
        files = await lectorArchive.issueFiles(new Uint8Array(await list[0].arrayBuffer()), list[0].name);
      } catch (error) {
        return sayWhy(error.message + ".");
      }
      return read();
    }
    const found = {};
    const names = [...list].map((file) => file.name);
    for (const file of list) {
      if (kFileNames.some((wanted) => matchName(names, wanted).matches.includes(file.name))) {
        found[file.name] = new Uint8Array(await file.arrayBuffer());
      }
    }
    files = found;
    openAt = 0; // the visitor's own files open as usual
    read();
  }

  document.getElementById("files").addEventListener("change", (event) => {
    // Chosen, the keys are the reader's again.
    event.target.blur();
    if (event.target.files.length) takeFiles(event.target.files);
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    if (event.dataTransfer.files.length) takeFiles(event.dataTransfer.files);
  });

  // The issue that `zine export web` wrote beside the page as a script (issue.js).
  function scriptIssue() {
    const found = {};
    for (const [name, text] of Object.entries(window.lectorIssue)) {
      const bytes = atob(text);
      found[name] = Uint8Array.from(bytes, (c) => c.charCodeAt(0));
    }
    return found;
  }

  function loadScript(src) {
    return new Promise((resolve) => {
      const script = document.createElement("script");
      script.src = src;
      script.onload = () => resolve(true);
      script.onerror = () => resolve(false);
      document.head.append(script);
    });
  }

  function sayWhy(sentence) {
    document.getElementById("fetch-failed").textContent = sentence + " ";
    show("waiting");
  }

  // The links of the page's chrome that go where the page names: the issue's pages as text, and
  // the shelf the issue is on.
  function showLinks() {
    const links = [["shelf", shelfLink?.href], ["end-shelf", shelfLink?.href], ["pages", document.body.dataset.pages]];
    for (const [id, href] of links) {
      const link = document.getElementById(id);
      link.hidden = !href;
      if (href) link.href = href;
    }
  }

  async function start() {
    if (typeof createLector !== "function") {
      console.warn("lector: lector.js did not load");
      document.getElementById("files").disabled = true;
      sayWhy("No se pudo cargar el lector (lector.js): téngalo junto a esta página, o abra la " +
        "página desde el sitio web del que vino.");
      return;
    }
    const asked = new URLSearchParams(location.search).get("issue");
    openAt = placeAsked();
    await takeSearchAsked();
    const folder = asked ?? document.body.dataset.issue;
    showLinks();
    if (!folder) {
      show("waiting");
      return;
    }
    if (location.protocol === "file:") {
      // The export's own issue is beside the page as a script too; a script loads from disk.
      if (asked === null && (await loadScript(document.body.dataset.issue + "/issue.js")) && window.lectorIssue) {
        files = scriptIssue();
        read();
        return;
      }
      console.warn("lector: a page opened from disk cannot fetch", folder);
      const where = asked === null ? "que tiene al lado (issue.js)" : `de ${folder}`;
      sayWhy(`Una página abierta desde el disco no puede leer el número ${where}: ábrala desde ` +
        "un servidor web, o elija aquí sus archivos.");
      return;
    }
    const base = issueFolderUrl(folder);
    if (!base) {
      console.warn("lector: ?issue= is not a folder of this site:", folder);
      document.getElementById("fetch-failed").textContent =
        "El número solo puede abrirse desde una carpeta de este sitio. ";
      show("waiting");
      return;
    }
    try {
      files = await fetchIssue(base);
      fetchedFrom = base;
    } catch (error) {
      // The server could not be reached: the files can still come from the visitor.
      console.error("lector: the issue could not be fetched:", error);
      document.getElementById("fetch-failed").textContent =
        `No se pudo descargar el número de ${folder} (${error.message}). `;
      show("waiting");
      return;
    }
    read();
  }

  start();
}
