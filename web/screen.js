// The PC's screen on the page: the 80 x 25 cells drawn from the program's screen model, the
// cursor, the size the screen takes in the window, and which of its changes a screen reader hears
// (what it hears of them: hearing.js).
//
// The cells are drawn as the PC draws them, pixel by pixel in the font's glyphs, into one
// picture of 720 x 400, and that picture onto a canvas of the screen's size in device pixels,
// each of the PC's pixels a block of whole device pixels: no engine smooths, blends or leaves a
// seam between rows, at any size. The text itself stands over the picture, unseen but there to
// be selected, copied and read.
import { hear } from "./hearing.js";

export const columns = 80, rows = 25, cellWidth = 9, cellHeight = 16;
// The PC's text screen in its own pixels: 720 x 400.
export const screenWidth = columns * cellWidth, screenHeight = rows * cellHeight;

const screen = document.getElementById("screen");
const display = document.getElementById("display");
const picture = document.getElementById("picture");
const blinking = document.getElementById("blinking");
const rowsElement = document.getElementById("rows");
const cursor = document.getElementById("cursor");
const typing = document.getElementById("typing");
const side = document.getElementById("side");
const root = document.documentElement;

// The rows as the page holds their text; the page arrives with the first frame drawn in them.
const rowElements = [...rowsElement.children];
while (rowElements.length < rows) rowElements.push(rowsElement.appendChild(document.createElement("div")));
const shown = new Uint8Array(columns * rows * 2); // the cells on the page, to redraw changes only
let glyphs = null; // code page 437 to Unicode, from the program

export function setGlyphs(table) {
  glyphs = table;
}

// --- The glyphs and the palette -----------------------------------------------------------

// The PC's sixteen colours, from the stylesheet (made from the program's colour table), as the
// canvas's pixels hold them: red in the lowest byte.
function readPalette() {
  const style = getComputedStyle(root);
  return Array.from({ length: 16 }, (_, pc) => {
    const hex = style.getPropertyValue(`--pc${pc}`).trim().slice(1);
    const rgb = parseInt(hex, 16);
    return (0xff << 24) | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >> 16);
  }).map((pixel) => pixel >>> 0);
}

// Each glyph's ink, 9 x 16 bits, as the browser draws the font at its own size: its pixels are
// whole pixels there; an edge that a rasteriser shades is ink where it is at least half covered.
function readGlyphs(table) {
  const canvas = document.createElement("canvas");
  canvas.width = cellWidth;
  canvas.height = 2 * cellHeight;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.font = `${cellHeight}px "PC VGA"`;
  context.fillStyle = "#fff";
  const inkOf = (character, baseline) => {
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.fillText(character, 0, baseline);
    return context.getImageData(0, 0, canvas.width, canvas.height).data;
  };
  // The full block fills its cell: where its top falls puts every glyph's baseline in its row.
  const block = inkOf("\u2588", cellHeight);
  let top = 0;
  while (top < 2 * cellHeight && block[(top * cellWidth) * 4 + 3] < 128) ++top;
  const baseline = 2 * cellHeight - top;
  const masks = new Uint8Array(256 * cellWidth * cellHeight);
  table.forEach((character, code) => {
    const ink = inkOf(character, baseline - cellHeight);
    for (let i = 0; i < cellWidth * cellHeight; ++i) masks[code * cellWidth * cellHeight + i] = ink[i * 4 + 3] >= 128 ? 1 : 0;
  });
  return masks;
}

// The picture in the PC's pixels: the steady one, and the ink of the cells that blink.
const steady = document.createElement("canvas");
const blinkingInk = document.createElement("canvas");
for (const canvas of [steady, blinkingInk]) {
  canvas.width = screenWidth;
  canvas.height = screenHeight;
}
const steadyImage = new ImageData(screenWidth, screenHeight), blinkingImage = new ImageData(screenWidth, screenHeight);
const steadyPixels = new Uint32Array(steadyImage.data.buffer), blinkingPixels = new Uint32Array(blinkingImage.data.buffer);
let masks = null, colours = null;
let drawable = null; // resolves once the font is in and the glyphs read

function whenDrawable() {
  drawable ??= document.fonts.load(`${cellHeight}px "PC VGA"`).then(() => {
    colours = readPalette();
    masks = readGlyphs(glyphs);
  });
  return drawable;
}

// One row of cells into the pictures in the PC's pixels.
function paintRow(row) {
  for (let column = 0; column < columns; ++column) {
    const at = (row * columns + column) * 2;
    const code = shown[at], attribute = shown[at + 1];
    const ground = colours[(attribute >> 4) & 7], ink = colours[attribute & 15];
    const blinks = (attribute & 128) !== 0;
    const mask = code * cellWidth * cellHeight;
    for (let y = 0; y < cellHeight; ++y) {
      let pixel = (row * cellHeight + y) * screenWidth + column * cellWidth;
      for (let x = 0; x < cellWidth; ++x, ++pixel) {
        const lit = masks[mask + y * cellWidth + x] === 1;
        steadyPixels[pixel] = lit && !blinks ? ink : ground;
        blinkingPixels[pixel] = lit && blinks ? ink : 0;
      }
    }
  }
  steady.getContext("2d").putImageData(steadyImage, 0, 0, 0, row * cellHeight, screenWidth, cellHeight);
  blinkingInk.getContext("2d").putImageData(blinkingImage, 0, 0, 0, row * cellHeight, screenWidth, cellHeight);
}

// Rows of the pictures onto the canvases, the part of them in view, each of the PC's pixels a
// block of device pixels: nearest, never smoothed. The rows' edges fall on whole device pixels,
// so rows meet exactly. (Only a screen smaller than the PC's own, in a window narrower than
// 720 device pixels, is smoothed: there the nearest would drop whole rows of a glyph's pixels.)
function showRows(first, last) {
  const v = shownView();
  first = Math.max(first, v.row);
  last = Math.min(last, v.row + v.rows - 1);
  if (first > last) return;
  const x = v.column * cellWidth, width = v.columns * cellWidth;
  const top = Math.round((first - v.row) * cellHeight * dots), bottom = Math.round((last + 1 - v.row) * cellHeight * dots);
  for (const [from, to] of [[steady, picture], [blinkingInk, blinking]]) {
    const context = to.getContext("2d");
    context.imageSmoothingEnabled = dots < 1;
    context.clearRect(0, top, drawn.width, bottom - top);
    context.drawImage(from, x, first * cellHeight, width, (last - first + 1) * cellHeight, 0, top, drawn.width, bottom - top);
  }
}

// --- The size ---------------------------------------------------------------------------

// A phone's screen: its finger for a pointer. Held sideways, the page's keys stand beside the
// screen, upright below it. Which way it is held is told from the window at its tallest (see
// windowHeight): a keyboard that shortens the window does not turn the phone.
const touch = matchMedia("(pointer: coarse)");
let sideways = false, upright = false;
// The screen's own size: 2 CSS pixels for each of the PC's (1440 x 800), as a page's text has
// its size in CSS pixels: the browser's zoom makes it larger, up to the largest fit.
const naturalScale = 2;
// Whole device pixels for each of the PC's wherever that loses no more than this of the size;
// elsewhere the size itself, each pixel the nearest whole number of device pixels.
const wholeStepsWithin = 0.15;
// Upright on a phone, the rows in use are shown this large at least: a cell 9 CSS pixels wide.
const smallestMagnified = 1;

// The user's choices, kept for the next visit: "crisp" or "larger"; "magnified" or "whole".
const stored = (name, fallback) => {
  try {
    return localStorage.getItem(`unitmenu.${name}`) ?? fallback;
  } catch {
    return fallback;
  }
};
const store = (name, value) => {
  try {
    localStorage.setItem(`unitmenu.${name}`, value);
  } catch { /* not kept: private browsing, say */ }
};
let sizeChoice = stored("size", "crisp");
let viewChoice = stored("view", "magnified");

// The shortest whole number of CSS pixels that is a whole number of device pixels too: the
// screen's corner on it is exactly on a device pixel.
function devicePixelGrid(ratio) {
  for (let css = 1; css <= 64; ++css) {
    if (Math.abs(css * ratio - Math.round(css * ratio)) < 1e-6) return css;
  }
  return 1;
}

// A canvas's size in device pixels, made one that a layout keeps exactly: layouts keep lengths
// to 1/64 of a CSS pixel, and a canvas a fraction of a device pixel larger or smaller than its
// pixels is scaled, its last column blended. So the canvas is a few device pixels larger where
// it must be (at 2.625 device pixels to the CSS pixel, a multiple of 21), and what it shows is
// drawn from its top-left corner; the rest is left clear.
function layoutStep(ratio) {
  for (let step = 1; step <= 64; ++step) {
    const css64 = (step * 64) / ratio;
    if (Math.abs(css64 - Math.round(css64)) < 1e-6) return step;
  }
  return 1;
}
const onLayoutGrid = (devicePixels) => Math.ceil(devicePixels / layoutStep(ratio)) * layoutStep(ratio);

// Device pixels for each of the PC's pixels, given the largest that fits the window.
export function dotsFor(fit, ratio, choice) {
  if (choice === "larger") return fit;
  const wanted = Math.min(naturalScale * ratio, fit);
  const whole = Math.floor(wanted);
  return whole >= 1 && whole >= (1 - wholeStepsWithin) * wanted ? whole : wanted;
}

// A phone's keyboard takes the lower part of the window without changing its width: the size
// is fitted to the tallest the window has been at this width, not to what the keyboard leaves.
let tallest = { width: 0, height: 0 };
function windowHeight() {
  const { clientWidth: width, clientHeight: height } = root;
  if (!touch.matches || width !== tallest.width || height > tallest.height) tallest = { width, height };
  return tallest.height;
}

let dots = 1; // device pixels for each of the PC's pixels
let drawn = { width: 0, height: 0 }; // the picture's part of its canvas, in device pixels
let magnified = false;
let ratio = 1; // device pixels for each CSS pixel
let grid = 1; // the shortest whole number of CSS pixels that is whole device pixels too

function magnifiedView() {
  return upright && viewChoice === "magnified";
}

export function fitToWindow() {
  ratio = window.devicePixelRatio || 1;
  grid = devicePixelGrid(ratio);
  const margin = touch.matches ? 4 : 8;
  const tall = windowHeight();
  sideways = touch.matches && root.clientWidth > tall;
  upright = touch.matches && !sideways;
  document.body.classList.toggle("sideways", sideways);
  document.body.classList.toggle("upright", upright);
  const besideKeys = sideways;
  const room = root.clientWidth - 2 * margin - (besideKeys ? side.offsetWidth + margin : 0);
  magnified = magnifiedView();
  document.body.classList.toggle("magnified", magnified);
  // Room below for what stands under the screen (its controls, the page's keys upright).
  const below = besideKeys ? 0 : side.offsetHeight;
  const height = tall - 2 * margin - below;
  const fit = Math.max(Math.min((room * ratio) / screenWidth, (height * ratio) / screenHeight), 0.1);
  dots = magnified ? Math.max(Math.ceil(smallestMagnified * ratio - 1e-6), Math.floor(fit)) : dotsFor(fit, ratio, sizeChoice);
  root.style.setProperty("--scale", String(dots / ratio));
  viewRoom = room;
  const onGrid = (length) => Math.floor(length / grid) * grid;
  root.style.setProperty("--top", `${onGrid(margin)}px`);
  placeView(true);
  root.style.setProperty("--left", `${onGrid(margin + Math.max(room - drawn.width / ratio, 0) / 2)}px`);
  placeCursor();
  for (const button of sizeButtons) button.setAttribute("aria-pressed", String(button.dataset.size === sizeChoice));
  viewButton.textContent = magnified ? "Show the whole screen" : "Magnify the rows in use";
  viewButton.setAttribute("aria-pressed", String(magnified));
}

// --- Upright on a phone: the rows in use, magnified -------------------------------------

// The rows and columns that hold text, and the cursor's cell: what the user reads and types
// into right now. The view shows them, at their places, in a window onto the whole screen.
let viewRoom = 0;
let view = null; // { column, row, columns, rows } counted from 0, or null for the whole screen
export const shownView = () => view ?? { column: 0, row: 0, columns, rows };
// The picture's size in device pixels, and the device pixels for each of the PC's.
export const pictureSize = () => ({ ...drawn, dots });

function inUse() {
  let top = cursorRow - 1, bottom = cursorRow - 1, left = Math.min(cursorColumn, columns) - 1, right = left;
  for (let row = 0; row < rows; ++row) {
    const text = [...rowElements[row].textContent];
    for (let column = 0; column < text.length; ++column) {
      if (/^[\s\0]$/.test(text[column])) continue;
      top = Math.min(top, row);
      bottom = Math.max(bottom, row);
      left = Math.min(left, column);
      right = Math.max(right, column);
    }
  }
  return { top, bottom, left, right };
}

// The first of count cells from a span of them, shown whole where it fits, and where it does
// not, as much of it as fits with the cursor's cell in it.
function windowOnto(first, last, cursorAt, count, total) {
  const span = last - first + 1;
  let start = span <= count ? first - Math.floor((count - span) / 2) : Math.min(first, cursorAt);
  if (cursorAt >= start + count) start = cursorAt - count + 1;
  return Math.max(0, Math.min(start, total - count));
}

// The part of the screen in view, and the canvases at its size; redrawn where either changed.
function placeView(sizeChanged = false) {
  const before = shownView();
  if (!magnified) {
    view = null;
  } else {
    const used = inUse();
    const viewColumns = Math.min(columns, Math.max(1, Math.floor((viewRoom * ratio) / (cellWidth * dots))));
    view = {
      column: windowOnto(used.left, used.right, Math.min(cursorColumn, columns) - 1, viewColumns, columns),
      row: used.top,
      columns: viewColumns,
      rows: used.bottom - used.top + 1,
    };
  }
  const v = shownView();
  const width = Math.round(v.columns * cellWidth * dots), height = Math.round(v.rows * cellHeight * dots);
  const moved = v.column !== before.column || v.row !== before.row;
  if (drawn.width !== width || drawn.height !== height) {
    drawn = { width, height };
    for (const canvas of [picture, blinking]) {
      canvas.width = onLayoutGrid(width);
      canvas.height = onLayoutGrid(height);
    }
    sizeChanged = true;
  }
  root.style.setProperty("--picture-width", `${picture.width / ratio}px`);
  root.style.setProperty("--picture-height", `${picture.height / ratio}px`);
  root.style.setProperty("--view-column", String(v.column));
  root.style.setProperty("--view-row", String(v.row));
  if ((sizeChanged || moved) && masks) showRows(0, rows - 1);
  return sizeChanged || moved;
}

// The size's choice and the view's, below the screen.
const sizeButtons = [...document.querySelectorAll("#size button")];
const viewButton = document.getElementById("view");
for (const button of sizeButtons) {
  button.addEventListener("click", () => {
    sizeChoice = button.dataset.size;
    store("size", sizeChoice);
    fitToWindow();
  });
}
viewButton.addEventListener("click", () => {
  viewChoice = magnified ? "whole" : "magnified";
  store("view", viewChoice);
  fitToWindow();
  keepInView();
});

touch.addEventListener("change", fitToWindow);
window.addEventListener("resize", () => {
  fitToWindow();
  keepInView();
});
// The browser's zoom changes the device pixels for each CSS pixel, and no resize need follow.
function watchRatio() {
  matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener("change", () => {
    fitToWindow();
    watchRatio();
  }, { once: true });
}
watchRatio();

// --- Above a phone's keyboard ----------------------------------------------------------

// While the phone's keyboard is up (the text area has the focus), the rows in use stay in the
// part of the window it leaves: upright the magnified view, sideways the cursor's row.
function keepInView() {
  if (document.activeElement !== typing) return;
  const seen = window.visualViewport ?? { offsetTop: 0, height: root.clientHeight };
  // Where the keyboard covers the window without shortening it, room below the page to scroll
  // the rows up into what it leaves.
  document.body.style.paddingBottom = `${Math.max(0, root.clientHeight - seen.height)}px`;
  const box = (magnified ? screen : typing).getBoundingClientRect();
  const top = seen.offsetTop, bottom = seen.offsetTop + seen.height;
  if (box.top >= top && box.bottom <= bottom) return;
  const by = box.bottom > bottom ? Math.min(box.bottom - bottom, box.top - top) : box.top - top;
  window.scrollBy(0, by);
}
window.visualViewport?.addEventListener("resize", keepInView);
typing.addEventListener("focus", () => setTimeout(keepInView, 0));
typing.addEventListener("blur", () => { document.body.style.paddingBottom = ""; });

// --- Drawing ----------------------------------------------------------------------------

// One row's text, for reading and selecting.
function textOfRow(row) {
  let text = "";
  for (let at = row * columns; at < (row + 1) * columns; ++at) text += glyphs[shown[at * 2]];
  return text;
}

// Where the page's first frame has it, until the program draws.
let cursorColumn = Number(display.style.getPropertyValue("--cursor-column") || 0) + 1;
let cursorRow = Number(display.style.getPropertyValue("--cursor-row") || 0) + 1;
let cursorDrawn = false;

// The cursor: a small canvas over its cell in the cell's ink. The canvas stands on the
// nearest whole number of CSS pixels that is whole device pixels too (the grid), and the
// underline is drawn into it where it falls in device pixels, as the picture's pixels do.
function placeCursor() {
  const v = shownView();
  const column = Math.min(cursorColumn, columns) - 1 - v.column, row = cursorRow - 1 - v.row;
  const x = Math.round(column * cellWidth * dots), y = Math.round((row * cellHeight + cellHeight - 2) * dots);
  const step = grid * ratio; // device pixels of the grid
  const left = Math.floor(x / step) * step, top = Math.floor(y / step) * step;
  const width = Math.round((column + 1) * cellWidth * dots) - x, height = Math.round((row + 1) * cellHeight * dots) - y;
  cursor.width = onLayoutGrid(Math.round(x - left + width));
  cursor.height = onLayoutGrid(Math.round(y - top + height));
  cursor.style.left = `${Math.round(left / ratio / grid) * grid}px`;
  cursor.style.top = `${Math.round(top / ratio / grid) * grid}px`;
  cursor.style.width = `${cursor.width / ratio}px`;
  cursor.style.height = `${cursor.height / ratio}px`;
  const at = (Math.min(cursorColumn, columns) - 1 + (cursorRow - 1) * columns) * 2 + 1;
  const ink = cursorDrawn ? shown[at] & 15 : Number(display.style.getPropertyValue("--cursor-ink") || 7);
  const context = cursor.getContext("2d");
  context.fillStyle = getComputedStyle(root).getPropertyValue(`--pc${ink}`);
  context.fillRect(Math.round(x - left), Math.round(y - top), width, height);
  display.style.setProperty("--cursor-column", String(cursorColumn - 1));
  display.style.setProperty("--cursor-row", String(cursorRow - 1));
}

// Every new position starts the blink afresh, lit, as the PC's cursor follows the text.
function restartBlink() {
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


// --- A frame ----------------------------------------------------------------------------

// Rows changed but not yet painted: the font may still be on its way at the first frame (the
// page's own first frame stands meanwhile).
const unpainted = new Set();

function paint() {
  if (!masks) {
    whenDrawable().then(paint);
    return;
  }
  if (unpainted.size === 0) return;
  const changed = [...unpainted].sort((a, b) => a - b);
  unpainted.clear();
  changed.forEach(paintRow);
  // Runs of rows in one go.
  for (let i = 0; i < changed.length;) {
    let j = i;
    while (j + 1 < changed.length && changed[j + 1] === changed[j] + 1) ++j;
    showRows(changed[i], changed[j]);
    i = j + 1;
  }
  screen.classList.add("drawn");
}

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
    rowElements[r].textContent = textOfRow(r);
    unpainted.add(r);
  }
  paint();
  hear(said, (row) => rowElements[row].textContent);
  keysSinceFrame = false;
  spokenFrom = { column, row };
  const moved = column !== cursorColumn || row !== cursorRow || !cursorDrawn;
  cursorColumn = column;
  cursorRow = row;
  cursorDrawn = true;
  if (magnified && placeView()) keepInView();
  // The cursor's ink may have changed with its cell.
  placeCursor();
  if (moved) restartBlink();
}
