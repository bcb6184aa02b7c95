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

  function beep() {
    lector.beeps++;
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

  // The largest whole multiple of the screen that fits in device pixels; where none does, or
  // in portrait (a phone), the size that fits. The canvas's corner lands on a whole device
  // pixel either way, since a fraction smears every row over two.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const box = canvas.parentElement.getBoundingClientRect();
    const roomWidth = Math.floor(box.width * ratio), roomHeight = Math.floor(box.height * ratio);
    let scale = Math.min(roomWidth / kWidth, roomHeight / kHeight);
    if (scale >= 1 && box.width >= box.height) scale = Math.floor(scale);
    // A corner and a size on device pixels that layout can name exactly (at 1.5, every third):
    // any other is painted a fraction off and blends its edges.
    const step = [1, 2, 3, 4, 5, 8, 16, 64].find((k) => Number.isInteger(Math.round((k * 64) / ratio * 1e6) / 1e6)) ?? 1;
    const snap = (v) => Math.round(v / step) * step;
    whole = Number.isInteger(scale);
    const fitted = (size) => whole ? size * scale : Math.max(step, Math.floor((size * scale) / step) * step);
    const width = fitted(kWidth), height = fitted(kHeight);
    const backing = whole ? [kWidth, kHeight] : [width, height];
    if (canvas.width !== backing[0] || canvas.height !== backing[1]) {
      canvas.width = backing[0];
      canvas.height = backing[1];
    }
    canvas.classList.toggle("smooth", !whole);
    // Layout counts in 64ths of a CSS pixel: a size just short of the device pixels would
    // blend the last row and column with the page, so it is rounded up.
    const css = (devicePixels, round) => round((devicePixels / ratio) * 64) / 64 + "px";
    canvas.style.width = css(width, Math.ceil);
    canvas.style.height = css(height, Math.ceil);
    const left = snap(box.left * ratio + (box.width * ratio - width) / 2);
    const top = snap(box.top * ratio + (box.height * ratio - height) / 2);
    canvas.style.left = css(left - box.left * ratio, Math.round);
    canvas.style.top = css(top - box.top * ratio, Math.round);
    run?.screen.repaint();
  }
  window.addEventListener("resize", fitCanvas);
  lector.drawScaled = drawScaled;

  /* ===== The text layer: the same cells as text ===== */

  const textLayer = document.getElementById("text");
  const said = document.getElementById("said");
  let shownHeader = null;
  let shownRows = [];

  // The rows as real text after each frame; where the header changes (a page turned, another
  // screen), the live region says the new header and its first line.
  function showText(text) {
    // One text node, its data replaced: cheaper than a new node each frame.
    if (textLayer.childNodes.length === 1 && textLayer.firstChild.nodeType === Node.TEXT_NODE) {
      textLayer.firstChild.data = text;
    } else {
      textLayer.textContent = text;
    }
    shownRows = text.split("\n");
    // Rows in one line each, made only as far as needed: most frames keep their header.
    const plain = (row) => row.replace(/\s+/g, " ").trim();
    const header = plain(shownRows[0]);
    if (header === shownHeader) return;
    shownHeader = header;
    let first = "";
    for (let r = 1; r < shownRows.length && !first; r++) {
      const row = plain(shownRows[r]);
      if (/[\p{L}\p{N}]/u.test(row)) first = row;
    }
    said.textContent = [header, first].filter((row) => row).join(". ");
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
    const { column, row } = cellAt(event);
    if (row === 24) return pressCode(keyLineCode(shownRows[24] ?? "", column));
    if (shownScreen === "contents") return openEntry(row);
    if (shownScreen !== "reading" || column < 0) return;
    if (column < 80 / 3) press("PageUp");
    else if (column >= 160 / 3) press("PageDown");
  }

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

  const asText = document.getElementById("as-text");
  asText.addEventListener("click", () => {
    const on = document.body.classList.toggle("as-text");
    asText.setAttribute("aria-pressed", String(on));
    asText.blur(); // keys go back to the reader
  });

  function show(what) {
    canvas.hidden = what !== "screen";
    textLayer.hidden = what !== "screen";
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
      showText(text);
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
        files = lectorArchive.issueFiles(new Uint8Array(await list[0].arrayBuffer()), list[0].name);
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
      script.onload = () => resolve(Boolean(window.lectorIssue));
      script.onerror = () => resolve(false);
      document.head.append(script);
    });
  }

  function sayWhy(sentence) {
    document.getElementById("fetch-failed").textContent = sentence + " ";
    show("waiting");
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
    const folder = asked ?? document.body.dataset.issue;
    const pages = document.body.dataset.pages;
    if (pages) {
      const link = document.getElementById("pages");
      link.href = pages;
      link.hidden = false;
    }
    if (!folder) {
      show("waiting");
      return;
    }
    if (location.protocol === "file:") {
      // The export's own issue is beside the page as a script too; a script loads from disk.
      if (asked === null && (await loadScript(document.body.dataset.issue + "/issue.js"))) {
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
