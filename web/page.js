// The page around the program: its screen (screen.js), keys (keys.js), tones (audio.js) and
// end (end.js). The program (unitmenu.js, built from the C++ sources) calls Module.page; the
// page calls the program's exports. Where the browser runs no WebAssembly the page says so.
import { fitToWindow, keyTyped, pictureSize, present, setGlyphs, shownView } from "./screen.js";
import { startKeys, stopWaiting, waitForKey } from "./keys.js";
import { audio, startAudio, tone, userGesture } from "./audio.js";
import { ended, failed } from "./end.js";
import { keepOffline } from "./update.js";

const screen = document.getElementById("screen");
const status = document.getElementById("status");
const typing = document.getElementById("typing");
let running = false, over = false;
// Keys typed while the page's first frame stands and the program is still on its way: taken
// in order once it runs. Only plain keys are held so; a key with Ctrl, Alt or the platform's
// key is left to the browser, as the program may not want it.
const early = [];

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

const sendKey = (key, code, modifiers) =>
  withStrings([key, code], ([k, c]) => Module._unitmenu_key(k, c, modifiers));
const sendText = (text) => withStrings([text], ([t]) => Module._unitmenu_text(t));
const shiftOnly = 1;
// The longest the program waits for the page's first frame to be out.
const frameOutMilliseconds = 100;

const programKeys = {
  ready: () => !over,
  key(key, code, modifiers) {
    if (running) return sendKey(key, code, modifiers);
    if ((modifiers & ~shiftOnly) !== 0 || !(key.length === 1 || key === "Enter" || key === "Backspace")) return false;
    early.push(() => sendKey(key, code, modifiers));
    return true;
  },
  text(text) {
    if (running) sendText(text);
    else early.push(() => sendText(text));
  },
  typed: keyTyped,
};

// The phone's keyboard to suit the key the program waits for: digits for a menu's choice
// (getche), and for a number (getch) its digits with the point and the minus; Enter ends it.
function fitKeyboard(echoed) {
  typing.inputMode = echoed ? "numeric" : "decimal";
  typing.enterKeyHint = echoed ? "enter" : "done";
  screen.dataset.waitsFor = echoed ? "choice" : "number";
}

function firstPage() {
  status.dataset.state = "running";
  status.textContent = "";
  // The tones' graph once the first page is out: ready long before the first key.
  startAudio();
  // Offline next time, and installable: the site's files kept by the service worker.
  keepOffline();
}

function start() {
  status.dataset.state = "loading";
  status.textContent = "Loading…";
  window.Module = {
    page: {
      present(cells, column, row) {
        present(cells, column, row);
        if (status.dataset.state === "loading") firstPage();
      },
      waitForKey(wake, echoed) {
        fitKeyboard(echoed);
        waitForKey(wake);
      },
      tone,
      ended(exitStatus) {
        running = false;
        over = true;
        stopWaiting();
        ended(exitStatus);
      },
    },
    onRuntimeInitialized() {
      const table = [];
      for (let code = 0; code < 256; ++code) table.push(String.fromCodePoint(Module._unitmenu_glyph(code)));
      setGlyphs(table);
      running = true;
      for (const send of early.splice(0)) send();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      running = false;
      over = true;
      failed("The program stopped: " + what);
    },
  };
  startKeys(programKeys, userGesture);
  fitToWindow();
  // Keys go to the program from the start; the focus ring shows once the keyboard moves it.
  screen.focus({ preventScroll: true, focusVisible: false });
  // The program once the page's first frame is out: its script, then its WebAssembly, which
  // streams in and compiles while the frame shows. (A hidden tab draws no frame: a timer
  // starts the program there.)
  let loading = false;
  const loadProgram = () => {
    if (loading) return;
    loading = true;
    const program = document.createElement("script");
    program.src = "unitmenu.js";
    program.async = true;
    document.body.appendChild(program);
  };
  document.fonts.load('16px "PC VGA"').finally(() => {
    requestAnimationFrame(() => setTimeout(loadProgram));
    setTimeout(loadProgram, frameOutMilliseconds);
  });
}

// What tests and the benchmark look at.
window.unitmenu = { audio, status: () => status.dataset.state, view: () => shownView(), picture: () => pictureSize() };

if (typeof WebAssembly !== "object") {
  failed("unitmenu runs in the page as WebAssembly, which this browser does not run or has turned off.");
} else {
  start();
}
