// The keyboard handed to the program: key presses, pastes, what a phone's keyboard types and the
// page's own keys. The browser keeps its shortcuts (the program's keyboard table says which),
// the page's links and buttons keep their keys, and Escape then Tab leaves the screen.
const modifiers = { shift: 1, alt: 2, ctrl: 4, platform: 8 };

const screen = document.getElementById("screen");
const typing = document.getElementById("typing");
const keysBar = document.getElementById("keys");

let program = null; // { ready, key(key, code, modifiers) -> taken, text(text), typed() }
let keyWaiter = null;
// The last key the screen took was Escape: a Tab now is the way out. No clock: the Escape is the
// program's at once, and the Tab leaves however long after it comes.
let afterEscape = false;

// The program waits for a key: wake it at the next.
export function waitForKey(wake) {
  keyWaiter = wake;
}

export function stopWaiting() {
  keyWaiter = null;
  afterEscape = false;
}

function wakeForKey() {
  program.typed();
  if (!keyWaiter) return;
  const wake = keyWaiter;
  keyWaiter = null;
  wake();
}

function typeText(text) {
  if (!program.ready() || text === "") return;
  afterEscape = false;
  program.text(text);
  wakeForKey();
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

const loneModifiers = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "CapsLock"]);

function onKeyDown(event, gesture) {
  if (!program.ready() || event.isComposing) return;
  // Keys on the page's own links and buttons are theirs (a link's Enter, the Tab to the next).
  if (event.target !== typing && event.target.closest && event.target.closest("a, button")) return;
  if (loneModifiers.has(event.key)) return;
  const held = heldModifiers(event);
  // Escape then Tab (or Shift+Tab): the browser moves the focus on.
  const leaving = afterEscape && event.key === "Tab" && (held & ~modifiers.shift) === 0;
  afterEscape = event.key === "Escape" && held === 0;
  if (leaving) return;
  // Ctrl+C over selected text copies it.
  if (event.ctrlKey && event.key.toLowerCase() === "c" && String(window.getSelection()) !== "") return;
  if (!program.key(event.key, event.code, held)) return;
  event.preventDefault();
  gesture();
  wakeForKey();
}

// The handlers, once the program can take keys: it says whether a key was its own.
export function startKeys(programKeys, gesture) {
  program = programKeys;
  document.addEventListener("keydown", (event) => onKeyDown(event, gesture));
  document.addEventListener("paste", (event) => {
    if (!program.ready()) return;
    event.preventDefault();
    typeText(event.clipboardData.getData("text/plain"));
  });
  // A phone's keyboard types into the unseen text area; what it types goes to the program.
  typing.addEventListener("beforeinput", (event) => {
    if (!program.ready()) return;
    const kind = event.inputType;
    if (kind === "insertLineBreak" || kind === "insertParagraph") typeText("\r");
    else if (kind === "deleteContentBackward") typeText("\b");
    else if (event.data) typeText(event.data);
    else return;
    event.preventDefault();
  });
  // What a keyboard typed past beforeinput (some input methods cannot be stopped there).
  typing.addEventListener("input", () => {
    if (typing.value === "") return;
    const text = typing.value;
    typing.value = "";
    typeText(text);
  });
  // After the click, which would take the focus back from the text area.
  screen.addEventListener("click", (event) => {
    afterEscape = false;
    if (event.pointerType && event.pointerType !== "mouse") typing.focus({ preventScroll: true });
    gesture();
  });
  keysBar.addEventListener("pointerdown", (event) => {
    const button = event.target.closest("button");
    if (!button) return;
    event.preventDefault(); // the phone's keyboard stays where it is
    gesture();
    typeText(button.dataset.text);
  });
}
