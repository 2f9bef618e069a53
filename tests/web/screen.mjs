// The program's page in the browser, read the way a user sees it: screenshots of #screen cut
// into 80 x 25 cells, each cell's ground and ink colours and the shape of its ink matched
// against the font's own glyphs.
import { fileURLToPath } from "node:url";
import { mkdir, readFile } from "node:fs/promises";
import assert from "node:assert/strict";
import { dirname, resolve } from "node:path";
import { decodePng } from "./png.mjs";
import { serve } from "./server.mjs";
import { launchBrowser } from "./browsers.mjs";

export { cannot, chromiumPath, engineName, isChromium, isWebKit } from "./browsers.mjs";

export const columns = 80, rows = 25, cellWidth = 9, cellHeight = 16;
export const siteDir = resolve(dirname(fileURLToPath(import.meta.url)), "../../build/web/site");

// The PC's text-mode palette, by colour number.
export const palette = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

export async function launch() {
  const browser = await launchBrowser();
  const site = await serve(siteDir);
  return { browser, site, close: async () => { await browser.close(); await site.close(); } };
}

// A fresh page of the program, its console errors kept for the test to check.
// before(page) runs ahead of the page's load (a script to add, say); running: false for a page
// that never gets to run the program.
export async function openProgram({ browser, site }, { viewport = { width: 800, height: 600 }, before, running = true, ...device } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: 1, ...device });
  try {
    const page = await context.newPage();
    const errors = [];
    page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
    page.on("pageerror", (error) => errors.push(String(error)));
    if (before) await before(page);
    await page.goto(site.url);
    if (running) {
      await page.waitForFunction(() => window.unitmenu.status() === "running");
      await page.evaluate(() => document.fonts.ready);
    }
    return { page, context, errors, close: () => context.close() };
  } catch (error) {
    await context.close();
    throw error;
  }
}

// The screen's text as the page holds it, row by row (for waiting; the checks use pictures).
// Runs a case in a fresh page and checks that the page logged no error meanwhile.
export async function withProgram(session, run, options) {
  const program = await openProgram(session, options);
  try {
    await run(program.page);
    await program.page.flushErrors?.();
    assert.deepEqual(program.errors, [], "errors on the page's console");
  } finally {
    await program.close();
  }
}

export function screenText(page) {
  return page.evaluate(() => [...document.querySelectorAll("#rows > div")].map((row) => row.textContent));
}

export async function waitForText(page, row, column, text, timeout = 10000) {
  await page.waitForFunction(
    ([row, column, text]) => {
      const line = document.querySelectorAll("#rows > div")[row - 1].textContent;
      return line.substr(column - 1, text.length) === text;
    },
    [row, column, text],
    { timeout, polling: 5 });
}

// The ink of each glyph of code page 437, drawn by the page's font: 9 x 16 bits a glyph.
export async function glyphAtlas({ browser, site }) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const page = await context.newPage();
  await page.goto(site.url + "Px_IBM_VGA9.LICENSE.txt");
  const table = await page.evaluate(async (fontUrl) => {
    const glyphs = ` ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\`abcdefghijklmnopqrstuvwxyz{|}~⌂`;
    document.documentElement.innerHTML = `<style>@font-face{font-family:V;src:url(${fontUrl})}
      body{margin:0;background:#000;color:#fff;font:16px/16px V;white-space:pre;-webkit-font-smoothing:none}
      div{height:16px}</style><div id=g></div>`;
    const text = [...glyphs];
    const lines = [];
    for (let i = 0; i < text.length; i += 16) lines.push(text.slice(i, i + 16).join(""));
    document.getElementById("g").innerHTML = lines.map((l) => `<div>${l.replace(/&/g, "&amp;").replace(/</g, "&lt;")}</div>`).join("");
    await document.fonts.load("16px V");
    return text;
  }, site.url + "Px_IBM_VGA9.ttf");
  const picture = decodePng(await page.screenshot({ clip: { x: 0, y: 0, width: 16 * cellWidth, height: 8 * cellHeight } }));
  await context.close();
  const atlas = new Map();
  table.forEach((character, index) => {
    const x0 = (index % 16) * cellWidth, y0 = Math.floor(index / 16) * cellHeight;
    let bits = "";
    for (let y = 0; y < cellHeight; ++y)
      for (let x = 0; x < cellWidth; ++x) bits += picture.pixel(x0 + x, y0 + y) === 0xffffff ? "1" : "0";
    atlas.set(character, bits);
  });
  return atlas;
}

// A screenshot of #screen in the PC's own pixels, where each is dots x dots device pixels; the
// blocks not of one colour (an edge blended with its neighbour) are counted in blended. view:
// the cells it shows, counted from 0 (all of them, but upright on a phone).
// (Cut from a picture of the whole window, as a drivers' pictures of an element may round its
// edges to CSS pixels.)
export async function screenPicture(page, { dots = 1, animations = "disabled" } = {}) {
  const { x, y, width, height, ratio, view } = await page.evaluate(() => {
    const box = document.getElementById("screen").getBoundingClientRect();
    const view = window.unitmenu?.view?.() ?? { column: 0, row: 0, columns: 80, rows: 25 };
    return { x: box.x, y: box.y, width: box.width, height: box.height, ratio: devicePixelRatio, view };
  });
  const [left, top, w, h] = [x, y, width, height].map((length) => length * ratio);
  // (A layout keeps lengths to 1/64 of a CSS pixel: at 2.625 device pixels each, 0.04 of one.)
  if ([left, top, w, h].some((length) => Math.abs(length - Math.round(length)) > 0.05))
    throw new Error(`#screen is at ${left}, ${top} and ${w} x ${h}: not whole device pixels`);
  // The box may be a few device pixels larger than the picture, which starts at its corner (a
  // layout keeps no length of 2160 device pixels at 2.625 to the CSS pixel, say).
  const [pw, ph] = [view.columns * cellWidth * dots, view.rows * cellHeight * dots];
  if (Math.round(w) < pw || Math.round(h) < ph || w - pw >= 64 || h - ph >= 64)
    throw new Error(`#screen is ${w} x ${h} device pixels, not ${dots} for each of the PC's`);
  const whole = decodePng(await page.screenshot({ animations }));
  const picture = { pixel: (px, py) => whole.pixel(Math.round(left) + px, Math.round(top) + py) };
  let blended = 0;
  for (let y = 0; y < view.rows * cellHeight; ++y)
    for (let x = 0; x < view.columns * cellWidth; ++x) {
      const first = picture.pixel(x * dots, y * dots);
      let same = true;
      for (let dy = 0; dy < dots && same; ++dy)
        for (let dx = 0; dx < dots && same; ++dx) same = picture.pixel(x * dots + dx, y * dots + dy) === first;
      if (!same) ++blended;
    }
  return { blended, view, pixel: (x, y) => picture.pixel(x * dots, y * dots) };
}

// Each cell in a screenshot of #screen (those in view): its ground (the colour of most of its pixels), its ink
// colours, and the shape of the ink. The cursor's two pixel rows are left out where asked.
export async function readCells(page, { skipCursorAt = null, animations = "disabled", dots = 1 } = {}) {
  const picture = await screenPicture(page, { dots, animations });
  const { view } = picture;
  const cells = [];
  for (let row = view.row + 1; row <= view.row + view.rows; ++row) {
    for (let column = view.column + 1; column <= view.column + view.columns; ++column) {
      const x0 = (column - 1 - view.column) * cellWidth, y0 = (row - 1 - view.row) * cellHeight;
      const counts = new Map();
      for (let y = 0; y < cellHeight; ++y)
        for (let x = 0; x < cellWidth; ++x) {
          const p = picture.pixel(x0 + x, y0 + y);
          counts.set(p, (counts.get(p) ?? 0) + 1);
        }
      const ground = [...counts].sort((a, b) => b[1] - a[1])[0][0];
      const isCursor = skipCursorAt && skipCursorAt[0] === column && skipCursorAt[1] === row;
      let bits = "";
      const ink = new Set();
      for (let y = 0; y < cellHeight; ++y)
        for (let x = 0; x < cellWidth; ++x) {
          const p = picture.pixel(x0 + x, y0 + y);
          const lit = p !== ground && !(isCursor && y >= 14);
          bits += lit ? "1" : "0";
          if (lit) ink.add(p);
        }
      cells.push({ column, row, ground, ink: [...ink], bits });
    }
  }
  cells.blended = picture.blended;
  return cells;
}

// A page of the program as it should look: its attribute and its texts at their places.
export function expectedPage(attribute, texts) {
  const grid = Array.from({ length: rows }, () => Array(columns).fill(" "));
  for (const [row, column, text] of texts) [...text].forEach((c, i) => { grid[row - 1][column - 1 + i] = c; });
  return { attribute, grid };
}

const hex = (colour) => "#" + colour.toString(16).padStart(6, "0");

// Every difference between the cells read and the page expected, as readable lines.
export function differences(cells, expected, atlas) {
  const ground = palette[(expected.attribute >> 4) & 7], ink = palette[expected.attribute & 15];
  const found = [];
  for (const cell of cells) {
    const character = expected.grid[cell.row - 1][cell.column - 1];
    const where = `row ${cell.row} column ${cell.column} ('${character}')`;
    if (cell.ground !== ground) found.push(`${where}: ground ${hex(cell.ground)}, not ${hex(ground)}`);
    const wrongInk = cell.ink.filter((p) => p !== ink);
    if (wrongInk.length) found.push(`${where}: ink ${wrongInk.map(hex).join(" ")}, not ${hex(ink)}`);
    if (cell.bits !== atlas.get(character)) found.push(`${where}: another glyph`);
  }
  return found;
}

// A key pressed, and the time since the page took it (its keydown's time stamp), measured in
// the page: the driver's own round trip is not counted.
export async function pressTimed(page, key) {
  await page.evaluate(() => {
    window.keyTakenAt = null;
    document.addEventListener("keydown", (event) => { window.keyTakenAt ??= event.timeStamp; }, { capture: true, once: true });
  });
  await page.keyboard.press(key);
  return () => page.evaluate(() => performance.now() - window.keyTakenAt);
}

// A paste of the text, as the browser hands it to the page.
export function paste(page, text) {
  return page.evaluate((text) => {
    const event = new Event("paste", { bubbles: true, cancelable: true });
    event.clipboardData = { getData: (type) => (type === "text/plain" ? text : "") };
    document.dispatchEvent(event);
  }, text);
}

// What a test saw, for the README: build/web/pictures/NAME, taken by shoot(path); docs/web/
// holds the copy shown, which must show the same pixels.
export async function keepPictureOf(page, name, shoot) {
  const path = resolve(siteDir, "../pictures", name);
  await mkdir(dirname(path), { recursive: true });
  const taken = decodePng(await shoot(path));
  const shown = decodePng(await readFile(resolve(siteDir, "../../../docs/web", name)));
  let same = taken.width === shown.width && taken.height === shown.height;
  for (let y = 0; same && y < taken.height; ++y)
    for (let x = 0; same && x < taken.width; ++x) same = taken.pixel(x, y) === shown.pixel(x, y);
  assert.ok(same, `docs/web/${name} is not what the page shows now: see ${path}`);
}
