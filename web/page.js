// The page around the program: the screen drawn from the program's screen model, the keyboard
// handed to the program, the tones through WebAudio, the end. The program (unitmenu.js, built
// from the C++ sources) calls Module.page; the page calls the program's exports.
"use strict";

(function () {
  const columns = 80, rows = 25, cellWidth = 9, cellHeight = 16;
  const modifiers = { shift: 1, alt: 2, ctrl: 4, platform: 8 };

  const screen = document.getElementById("screen");
  const rowsElement = document.getElementById("rows");
  const cursor = document.getElementById("cursor");
  const typing = document.getElementById("typing");
  const status = document.getElementById("status");
  const spoken = document.getElementById("spoken");
  const keysBar = document.getElementById("keys");

  const rowElements = [];
  for (let row = 0; row < rows; ++row) {
    const element = document.createElement("div");
    rowsElement.appendChild(element);
    rowElements.push(element);
  }
  const shown = new Uint8Array(columns * rows * 2); // the cells on the page, to redraw changes only
  let glyphs = null; // code page 437 to Unicode, from the program
  let ended = false;

  // --- The screen -------------------------------------------------------------------------

  // Whole device pixels per pixel of the PC's screen, as many as fit the window (fractions of a
  // CSS pixel where the display's ratio asks for them), so the glyphs stay crisp. A window
  // narrower than the screen's 720 device pixels (a phone held upright) gets it shrunk to fit.
  function fitToWindow() {
    const ratio = window.devicePixelRatio || 1;
    const spareHeight = document.body.scrollHeight - screen.offsetHeight;
    const view = document.documentElement; // the layout viewport: a phone may zoom out of a wide page
    const width = view.clientWidth - 16, height = view.clientHeight - Math.min(spareHeight, 160);
    const fit = Math.min((width * ratio) / 720, (height * ratio) / 400);
    const steps = fit >= 1 ? Math.floor(fit) : fit;
    document.documentElement.style.setProperty("--scale", String(steps / ratio));
    placeCursor();
  }

  function classesOf(attribute) {
    let names = "f" + (attribute & 15) + " b" + ((attribute >> 4) & 7);
    if (attribute & 128) names += " k";
    return names;
  }

  // One row as runs of one attribute each.
  function drawRow(cells, row) {
    const element = rowElements[row];
    const runs = document.createDocumentFragment();
    let start = row * columns;
    const end = start + columns;
    while (start < end) {
      const attribute = cells[start * 2 + 1];
      let text = "";
      let at = start;
      for (; at < end && cells[at * 2 + 1] === attribute; ++at) text += glyphs[cells[at * 2]];
      const span = document.createElement("span");
      span.className = classesOf(attribute);
      span.textContent = text;
      runs.appendChild(span);
      start = at;
    }
    element.replaceChildren(runs);
  }

  let cursorColumn = 1, cursorRow = 1;
  function placeCursor() {
    const column = Math.min(cursorColumn, columns) - 1, row = cursorRow - 1;
    const scale = "var(--scale)";
    cursor.style.left = typing.style.left = `calc(${column * cellWidth}px * ${scale})`;
    cursor.style.top = `calc(${row * cellHeight + 14}px * ${scale})`;
    typing.style.top = `calc(${row * cellHeight}px * ${scale})`;
    cursor.className = "f" + (shown[(row * columns + column) * 2 + 1] & 15);
    // Every new position starts the blink afresh, lit, as the PC's cursor follows the text.
    cursor.style.animation = "none";
    void cursor.offsetWidth;
    cursor.style.animation = "";
  }

  // A screen reader hears a new page or a notice: the rows that changed, unless the only
  // change is the typing on the cursor's row, which would repeat the whole row for each key.
  function speak(changedRows, cursorRow) {
    if (changedRows.length === 0) return;
    if (changedRows.length === 1 && changedRows[0] === cursorRow - 1) return;
    spoken.textContent = changedRows
      .map((r) => rowElements[r].textContent.trim())
      .filter((text) => text !== "")
      .join("\n");
  }

  function present(cells, column, row) {
    const changedRows = [];
    for (let r = 0; r < rows; ++r) {
      const from = r * columns * 2, to = from + columns * 2;
      let same = true;
      for (let i = from; i < to; ++i) {
        if (cells[i] !== shown[i]) { same = false; break; }
      }
      if (!same) {
        shown.set(cells.subarray(from, to), from);
        drawRow(shown, r);
        changedRows.push(r);
      }
    }
    speak(changedRows, row);
    if (column !== cursorColumn || row !== cursorRow || cursor.dataset.drawn !== "yes") {
      cursorColumn = column;
      cursorRow = row;
      cursor.dataset.drawn = "yes";
      placeCursor();
    } else {
      cursor.className = "f" + (shown[((row - 1) * columns + Math.min(column, columns) - 1) * 2 + 1] & 15);
    }
    if (status.dataset.state === "loading") {
      status.dataset.state = "running";
      status.textContent = "";
      setTimeout(fetchTones, 100);
    }
  }

  // --- Keys -------------------------------------------------------------------------------

  let keyWaiter = null;
  function wakeForKey() {
    if (!keyWaiter) return;
    const wake = keyWaiter;
    keyWaiter = null;
    wake();
  }

  // Strings for the program's exports, in its memory for the length of the call.
  function withStrings(strings, call) {
    const encoder = new TextEncoder();
    const pointers = strings.map((text) => {
      const bytes = encoder.encode(text);
      const pointer = Module._malloc(bytes.length + 1);
      Module.HEAPU8.set(bytes, pointer);
      Module.HEAPU8[pointer + bytes.length] = 0;
      return pointer;
    });
    try {
      return call(pointers);
    } finally {
      pointers.forEach((pointer) => Module._free(pointer));
    }
  }

  function ready() {
    return glyphs !== null && !ended;
  }

  function typeText(text) {
    if (!ready() || text === "") return;
    withStrings([text], ([pointer]) => Module._unitmenu_text(pointer));
    wakeForKey();
    unlockAudioSoon();
  }

  function heldModifiers(event) {
    let held = 0;
    if (event.shiftKey) held |= modifiers.shift;
    if (event.altKey) held |= modifiers.alt;
    if (event.ctrlKey) held |= modifiers.ctrl;
    if (event.metaKey) held |= modifiers.platform;
    // AltGr types characters: it is no Ctrl+Alt.
    if (event.getModifierState && event.getModifierState("AltGraph"))
      held &= ~(modifiers.ctrl | modifiers.alt);
    return held;
  }

  function onKeyDown(event) {
    if (!ready() || event.isComposing) return;
    // Keys on the page's own links and buttons are theirs (a link's Enter, the Tab to the next).
    if (event.target !== typing && event.target.closest && event.target.closest("a, button")) return;
    // Ctrl+C over selected text copies it.
    if (event.ctrlKey && event.key.toLowerCase() === "c" && String(window.getSelection()) !== "") return;
    const taken = withStrings([event.key, event.code], ([key, code]) =>
      Module._unitmenu_key(key, code, heldModifiers(event)));
    if (!taken) return;
    event.preventDefault();
    wakeForKey();
    unlockAudioSoon();
  }

  function onPaste(event) {
    if (!ready()) return;
    event.preventDefault();
    typeText(event.clipboardData.getData("text/plain"));
  }

  // A phone's keyboard types into the unseen text area; what it types goes to the program.
  function onBeforeInput(event) {
    if (!ready()) return;
    const kind = event.inputType;
    if (kind === "insertLineBreak" || kind === "insertParagraph") typeText("\r");
    else if (kind === "deleteContentBackward") typeText("\b");
    else if (event.data) typeText(event.data);
    else return;
    event.preventDefault();
  }

  function onInput() {
    // What a keyboard typed past beforeinput (some input methods cannot be stopped there).
    if (typing.value !== "") {
      const text = typing.value;
      typing.value = "";
      typeText(text);
    }
  }

  // After the click, which would take the focus back from the text area.
  function onScreenTouched(event) {
    if (event.pointerType && event.pointerType !== "mouse") typing.focus({ preventScroll: true });
    unlockAudio();
  }

  function onKeyButton(event) {
    const button = event.target.closest("button");
    if (!button) return;
    event.preventDefault(); // the phone's keyboard stays where it is
    unlockAudio();
    typeText(button.dataset.text);
  }

  // --- Tones ------------------------------------------------------------------------------

  const audio = { context: null, node: null, waiting: [], wasm: null };
  // The tones' module is fetched once the first page is out, so that the first alert need not
  // wait for it, nor the first page for it.
  let tonesModule = null;
  function fetchTones() {
    if (!tonesModule) tonesModule = fetch("tones.wasm").then((response) => response.arrayBuffer());
    return tonesModule;
  }

  // After a key, once the page has shown the program's answer to it: making the audio graph
  // takes longer than a frame, and the user's press still counts when it is done.
  function unlockAudioSoon() {
    if (!audio.context) requestAnimationFrame(() => setTimeout(unlockAudio));
  }

  // The browser lets a page sound only after the user has pressed something: the first key.
  function unlockAudio() {
    if (audio.context || typeof AudioContext === "undefined") return;
    const context = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
    audio.context = context;
    Promise.all([fetchTones(), context.audioWorklet.addModule("tones-worklet.js")])
      .then(([wasm]) => {
        const node = new AudioWorkletNode(context, "tones", {
          numberOfInputs: 0,
          outputChannelCount: [1],
          processorOptions: { wasm },
        });
        node.port.onmessage = (message) => {
          if (message.data === "idle" && audio.waiting.length === 0) context.suspend();
        };
        node.connect(context.destination);
        audio.node = node;
        const waiting = audio.waiting;
        audio.waiting = [];
        waiting.forEach(sendTone);
      })
      .catch((error) => console.warn("unitmenu: no sound:", error));
  }

  function sendTone(tone) {
    if (audio.context.state !== "running") audio.context.resume();
    audio.node.port.postMessage(tone);
  }

  function tone(hertz, milliseconds) {
    if (typeof AudioContext === "undefined") return;
    const change = { hertz, milliseconds };
    if (audio.node) sendTone(change);
    else audio.waiting.push(change);
  }

  // --- The end ----------------------------------------------------------------------------

  function end(exitStatus) {
    ended = true;
    keyWaiter = null;
    cursor.classList.add("gone");
    status.dataset.state = "ended";
    status.textContent = `The program ended with status ${exitStatus}.`;
    const again = document.createElement("button");
    again.textContent = "Run it again";
    again.addEventListener("click", () => location.reload());
    status.appendChild(again);
  }

  // --- Start ------------------------------------------------------------------------------

  status.dataset.state = "loading";
  window.Module = {
    page: {
      present,
      waitForKey: (wake) => { keyWaiter = wake; },
      tone,
      ended: end,
    },
    onRuntimeInitialized() {
      const table = [];
      for (let code = 0; code < 256; ++code) table.push(String.fromCodePoint(Module._unitmenu_glyph(code)));
      glyphs = table;
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      ended = true;
      status.textContent = "The program stopped: " + what;
    },
  };

  // What tests and the benchmark look at.
  window.unitmenu = { audio, status: () => status.dataset.state };

  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("paste", onPaste);
  typing.addEventListener("beforeinput", onBeforeInput);
  typing.addEventListener("input", onInput);
  screen.addEventListener("click", onScreenTouched);
  keysBar.addEventListener("pointerdown", onKeyButton);
  window.addEventListener("resize", fitToWindow);
  fitToWindow();
})();
