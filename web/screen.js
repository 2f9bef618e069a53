// The PC's screen on the page: the 80 x 25 cells drawn from the program's screen model, the
// cursor, the size the screen takes in the window, and what a screen reader hears of it.
export const columns = 80, rows = 25, cellWidth = 9, cellHeight = 16;
// The PC's text screen in its own pixels: 720 x 400.
export const screenWidth = columns * cellWidth, screenHeight = rows * cellHeight;

const screen = document.getElementById("screen");
const rowsElement = document.getElementById("rows");
const cursor = document.getElementById("cursor");
const typing = document.getElementById("typing");
const side = document.getElementById("side");
const spoken = document.getElementById("spoken");
const root = document.documentElement;

const rowElements = [];
for (let row = 0; row < rows; ++row) {
  const element = document.createElement("div");
  rowsElement.appendChild(element);
  rowElements.push(element);
}
const shown = new Uint8Array(columns * rows * 2); // the cells on the page, to redraw changes only
let glyphs = null; // code page 437 to Unicode, from the program

export function setGlyphs(table) {
  glyphs = table;
}

// --- The size ---------------------------------------------------------------------------

// A phone's screen: its finger for a pointer. Held sideways, the page's keys stand beside the
// screen, upright below it.
const touch = matchMedia("(pointer: coarse)");
const sideways = matchMedia("(pointer: coarse) and (orientation: landscape)");
// On a phone, a whole number of device pixels per pixel of the PC's screen only where that
// loses less than this much of the size that fits; elsewhere the screen is scaled smoothly.
const wholeStepsWithin = 0.15;

// The shortest whole number of CSS pixels that is a whole number of device pixels too: the
// screen's corner on it is exactly on a device pixel (chromium puts a scaled layer's corner on a
// whole CSS pixel).
function devicePixelGrid(ratio) {
  for (let css = 1; css <= 64; ++css) {
    if (Math.abs(css * ratio - Math.round(css * ratio)) < 1e-6) return css;
  }
  return 1;
}

// The screen as large as the window leaves room for: the PC's pixels in whole device pixels,
// so that the glyphs stay crisp, where that is near enough the fit (on a desktop always, unless
// the window is narrower than the screen). Its top-left corner on a whole device pixel too.
export function fitToWindow() {
  const ratio = window.devicePixelRatio || 1;
  const margin = touch.matches ? 4 : 8;
  const view = root; // the layout viewport: a phone may zoom out of a wide page
  const besideKeys = sideways.matches;
  const room = view.clientWidth - 2 * margin - (besideKeys ? side.offsetWidth + margin : 0);
  // Upright, room is kept below for the page's keys; a phone's own keyboard covers the lower
  // part of the page, and the screen and the keys stand above it.
  const below = besideKeys ? 0 : touch.matches ? side.offsetHeight
    : Math.min(document.body.scrollHeight - screen.offsetHeight - 2 * margin, 160);
  const height = view.clientHeight - 2 * margin - below;
  const fit = Math.max(Math.min((room * ratio) / screenWidth, (height * ratio) / screenHeight), 0.1);
  const whole = Math.floor(fit);
  const near = !touch.matches || whole >= (1 - wholeStepsWithin) * fit;
  const steps = whole >= 1 && near ? whole : fit;
  const scale = steps / ratio;
  const onDevicePixel = (length) => Math.floor(length / devicePixelGrid(ratio)) * devicePixelGrid(ratio);
  root.style.setProperty("--scale", String(scale));
  root.style.setProperty("--top", `${onDevicePixel(margin)}px`);
  root.style.setProperty("--left", `${onDevicePixel(margin + Math.max(room - screenWidth * scale, 0) / 2)}px`);
}

touch.addEventListener("change", fitToWindow);
sideways.addEventListener("change", fitToWindow);
window.addEventListener("resize", fitToWindow);

// --- Drawing ----------------------------------------------------------------------------

function classesOf(attribute) {
  let names = "f" + (attribute & 15) + " b" + ((attribute >> 4) & 7);
  if (attribute & 128) names += " k";
  return names;
}

// One row as runs of one attribute each.
function drawRow(row) {
  const runs = document.createDocumentFragment();
  let start = row * columns;
  const end = start + columns;
  while (start < end) {
    const attribute = shown[start * 2 + 1];
    let text = "";
    let at = start;
    for (; at < end && shown[at * 2 + 1] === attribute; ++at) text += glyphs[shown[at * 2]];
    const span = document.createElement("span");
    span.className = classesOf(attribute);
    span.textContent = text;
    runs.appendChild(span);
    start = at;
  }
  rowElements[row].replaceChildren(runs);
}

let cursorColumn = 1, cursorRow = 1, cursorDrawn = false;

// The cursor takes the ink of the cell it stands in.
function colourCursor() {
  const column = Math.min(cursorColumn, columns) - 1, row = cursorRow - 1;
  cursor.className = "f" + (shown[(row * columns + column) * 2 + 1] & 15);
}

function placeCursor() {
  const column = Math.min(cursorColumn, columns) - 1, row = cursorRow - 1;
  cursor.style.left = typing.style.left = `${column * cellWidth}px`;
  cursor.style.top = `${row * cellHeight + cellHeight - 2}px`;
  typing.style.top = `${row * cellHeight}px`;
  // Every new position starts the blink afresh, lit, as the PC's cursor follows the text.
  cursor.style.animation = "none";
  void cursor.offsetWidth;
  cursor.style.animation = "";
}

export function hideCursor() {
  cursor.classList.add("gone");
}

// --- What a screen reader hears ---------------------------------------------------------

// Every change is spoken but the echo of the keys just typed: the characters the program wrote
// on the cursor's row from the cursor on, with nothing else on that row changed. (A result,
// a notice, a new page are spoken; the digits as they are typed are not.)
let keysSinceFrame = false;
let spokenFrom = { column: 1, row: 1 }; // the cursor when the last frame was drawn

export function keyTyped() {
  keysSinceFrame = true;
}

function isEcho(cells, row) {
  if (!keysSinceFrame || row !== spokenFrom.row - 1) return false;
  const from = row * columns * 2, echoFrom = from + (Math.min(spokenFrom.column, columns) - 1) * 2;
  for (let i = from; i < echoFrom; ++i) if (cells[i] !== shown[i]) return false;
  return true;
}

function speak(rowsToSay) {
  const text = rowsToSay
    .map((row) => rowElements[row].textContent.trim())
    .filter((line) => line !== "")
    .join("\n");
  if (text !== "") spoken.textContent = text;
}

// --- A frame ----------------------------------------------------------------------------

export function present(cells, column, row) {
  const said = [];
  for (let r = 0; r < rows; ++r) {
    const from = r * columns * 2, to = from + columns * 2;
    let same = true;
    for (let i = from; i < to; ++i) {
      if (cells[i] !== shown[i]) { same = false; break; }
    }
    if (same) continue;
    if (!isEcho(cells, r)) said.push(r);
    shown.set(cells.subarray(from, to), from);
    drawRow(r);
  }
  speak(said);
  keysSinceFrame = false;
  spokenFrom = { column, row };
  if (column !== cursorColumn || row !== cursorRow || !cursorDrawn) {
    cursorColumn = column;
    cursorRow = row;
    cursorDrawn = true;
    placeCursor();
  }
  colourCursor();
}
