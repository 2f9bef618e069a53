// The screen's size in the window: crisp whole device pixels by default, larger with the
// browser's zoom or the page's "Larger" choice, up to the largest fit; no seam or blended pixel
// at any size; on phones, sideways as large as the viewport allows, upright the rows in use
// magnified, above the phone's keyboard.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import {
  launch, withProgram, readCells, differences, glyphAtlas, waitForText, cannot, columns, cellWidth, cellHeight, rows,
  keepPictureOf, palette,
} from "./screen.mjs";
import { decodePng } from "./png.mjs";
import { mainMenu, notice, withText } from "./pages.mjs";

let session, atlas;
before(async () => {
  session = await launch();
  atlas = await glyphAtlas(session);
});
after(() => session.close());

const screenWidth = columns * cellWidth, screenHeight = rows * cellHeight;
const phone = { hasTouch: true, isMobile: true };

// Each case starts once the main menu is there.
const withMenu = (run, options) => withProgram(session, async (page) => {
  await waitForText(page, 19, 25, "PLEASE");
  await run(page);
}, options);

const boxOf = (page, selector) => page.locator(selector).boundingBox();
const viewOf = (page) => page.evaluate(() => window.unitmenu.view());
// The screen's picture's width in device pixels.
const deviceWidth = (page) => page.evaluate(() => window.unitmenu.picture().width);

// Every pixel of the screen's picture that is neither of the page's two colours: a seam between
// rows, or an edge smoothed or blended, at whatever size.
async function strayPixels(page, colours) {
  const { x, y, width, height, ratio } = await page.evaluate(() => {
    const box = document.getElementById("screen").getBoundingClientRect();
    const { width, height } = window.unitmenu.picture();
    return { x: box.x, y: box.y, width, height, ratio: devicePixelRatio };
  });
  const shot = decodePng(await page.screenshot({ animations: "disabled" }));
  const [left, top] = [x, y].map((length) => Math.round(length * ratio));
  const [right, bottom] = [left + width, top + height];
  let stray = 0;
  for (let py = top; py < bottom; ++py)
    for (let px = left; px < right; ++px) if (!colours.includes(shot.pixel(px, py))) ++stray;
  return { stray, width: right - left, height: bottom - top };
}

describe("sideways on a phone, the whole screen", { skip: cannot.touch }, () => {
  const phones = [
    { name: "390 x 844 at 3", width: 844, height: 390, scale: 3 },
    { name: "412 x 915 at 2.625", width: 915, height: 412, scale: 2.625 },
  ];
  for (const p of phones) {
    test(`${p.name}: the screen at least 600 px wide, its keys beside it`, () => withMenu(async (page) => {
      const screen = await boxOf(page, "#screen");
      assert.ok(screen.width >= 600, `the screen is ${screen.width} px wide`);
      const picture = await page.evaluate(() => window.unitmenu.picture());
      assert.ok(Math.abs(picture.height - (picture.width * screenHeight) / screenWidth) < 1, `the screen is ${picture.width} x ${picture.height} device pixels`);
      assert.ok(screen.x >= 0 && screen.x + screen.width <= p.width, `the screen spans ${screen.x} to ${screen.x + screen.width}`);
      assert.ok(screen.y >= 0 && screen.y + screen.height <= p.height, `the screen's bottom at ${screen.y + screen.height}`);
      const keys = await boxOf(page, "#keys");
      assert.ok(keys.y + keys.height <= p.height, `the keys end at ${keys.y + keys.height}`);
      assert.ok(keys.x >= screen.x + screen.width, "the keys are beside the screen");
      assert.equal(await page.locator("#view").isVisible(), false, "the choice of view");
    }, { viewport: { width: p.width, height: p.height }, deviceScaleFactor: p.scale, ...phone }));
  }
});

describe("upright on a phone, the rows in use magnified", { skip: cannot.touch }, () => {
  const phones = [
    { name: "390 x 844 at 3", width: 390, height: 844, scale: 3, dots: 3 },
    { name: "412 x 915 at 2.625", width: 412, height: 915, scale: 2.625, dots: 3 },
    { name: "375 x 667 at 2", width: 375, height: 667, scale: 2, dots: 2 },
  ];
  for (const p of phones) {
    const device = { viewport: { width: p.width, height: p.height }, deviceScaleFactor: p.scale, ...phone };
    test(`${p.name}: the main menu's rows, 9 CSS px a cell or more, crisp and as the screen shows them`, () => withMenu(async (page) => {
      const view = await viewOf(page);
      const screen = await boxOf(page, "#screen");
      const cell = (await page.evaluate(() => window.unitmenu.picture().width / devicePixelRatio)) / view.columns;
      assert.ok(cell >= 9, `a cell is ${cell} CSS px wide`);
      // Rows 8-19 and columns 25-52 hold the menu: all of them in view, and only the rows in use.
      assert.deepEqual([view.row + 1, view.row + view.rows], [8, 19], `rows ${view.row + 1}-${view.row + view.rows} in view`);
      assert.ok(view.column + 1 <= 25 && view.column + view.columns >= 52, `columns ${view.column + 1}-${view.column + view.columns} in view`);
      assert.ok(screen.x >= 0 && screen.x + screen.width <= p.width, `the view spans ${screen.x} to ${screen.x + screen.width}`);
      const cells = await readCells(page, { skipCursorAt: [51, 19], dots: p.dots });
      assert.equal(cells.blended, 0, `${cells.blended} of the PC's pixels blend colours`);
      const found = differences(cells, mainMenu, atlas);
      assert.deepEqual(found.slice(0, 12), [], `${found.length} cells differ`);
      // The page's keys below, in the upper part that a phone's keyboard leaves.
      const keys = await boxOf(page, "#keys");
      assert.ok(keys.y >= screen.y + screen.height && keys.y + keys.height <= 0.6 * p.height, `the keys span ${keys.y} to ${keys.y + keys.height}`);
    }, device));
  }

  const device = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, ...phone };
  test("the view follows the rows in use: a notice, then a number longer than the view", () => withMenu(async (page) => {
    await page.keyboard.press("5");
    await waitForText(page, 25, 20, notice);
    let view = await viewOf(page);
    assert.deepEqual([view.row + 1, view.row + view.rows], [8, 25], "the notice's row in view");
    const cells = await readCells(page, { skipCursorAt: [49, 25], dots: 3 });
    assert.deepEqual(differences(cells, withText(withText(mainMenu, 19, 51, "5"), 25, 20, notice), atlas).slice(0, 12), []);
    await waitForText(page, 19, 25, "PLEASE ENTER YOUR CHOICE: ", 5000);
    await page.keyboard.type("11");
    await waitForText(page, 12, 17, "PLEASE ENTER A VALUE IN DEGREES CELCIUS: ");
    view = await viewOf(page);
    assert.deepEqual([view.row + 1, view.rows], [12, 1], "the entry's row alone");
    // 20 digits take the cursor to column 78: the view moves along with it.
    await page.keyboard.type("12345678901234567890");
    await waitForText(page, 12, 58, "12345678901234567890");
    view = await viewOf(page);
    assert.ok(view.column + view.columns >= 78, `columns ${view.column + 1}-${view.column + view.columns} in view, the cursor at 78`);
  }, device));

  test("the whole screen is a tap away, and the choice is kept", () => withMenu(async (page) => {
    assert.equal(await page.locator("#view").textContent(), "Show the whole screen");
    await page.locator("#view").tap();
    let screen = await boxOf(page, "#screen");
    assert.deepEqual(await viewOf(page), { column: 0, row: 0, columns: 80, rows: 25 });
    assert.ok(screen.width >= 360 && screen.width <= 390, `the whole screen is ${screen.width} px wide`);
    assert.equal(await page.locator("#view").textContent(), "Magnify the rows in use");
    await page.reload();
    await page.waitForFunction(() => window.unitmenu.status() === "running");
    assert.equal((await viewOf(page)).columns, 80, "the whole screen after a reload");
    await page.locator("#view").tap();
    assert.equal((await viewOf(page)).rows, 12, "the rows in use again");
  }, device));

  // The picture for the README: the top of the page on a 390 x 844 phone, at 2 device pixels
  // to the CSS pixel.
  test("the picture of the page on a phone", () => withMenu(async (page) => {
    await keepPictureOf(page, "phone.png", (path) =>
      page.screenshot({ path, clip: { x: 0, y: 0, width: 390, height: 380 }, animations: "disabled" }));
  }, { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, ...phone }));
});

// A phone's keyboard takes the lower part of the window (here as a browser that makes the
// window shorter for it does; one that keeps the window and shrinks the visual viewport is
// followed the same way): the rows in use stay above it, and the screen keeps its size.
describe("above a phone's keyboard", { skip: cannot.touch }, () => {
  const cases = [
    { name: "upright: the magnified rows", width: 390, height: 844, keyboard: 470, seen: "#screen" },
    { name: "sideways: the cursor's row", width: 844, height: 390, keyboard: 220, seen: "#typing" },
  ];
  for (const c of cases) {
    test(c.name, () => withMenu(async (page) => {
      const before = await boxOf(page, "#screen");
      await page.locator("#screen").tap();
      assert.equal(await page.evaluate(() => document.activeElement.id), "typing");
      await page.setViewportSize({ width: c.width, height: c.height - c.keyboard });
      await page.waitForFunction(([selector, height]) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        const seen = window.visualViewport;
        return box.top >= seen.offsetTop && box.bottom <= seen.offsetTop + Math.min(seen.height, height);
      }, [c.seen, c.height - c.keyboard], { timeout: 5000, polling: 50 });
      const after = await boxOf(page, "#screen");
      assert.equal(after.width, before.width, "the screen kept its size");
    }, { viewport: { width: c.width, height: c.height }, deviceScaleFactor: 3, ...phone }));
  }
});

// Where whole device pixels stand for each of the PC's, every edge is one colour or the other:
// a screen put at half a device pixel, or scaled by a fraction, blends them.
describe("crisp at every whole number of device pixels", () => {
  const cases = [
    { name: "a desktop window at 1", viewport: { width: 800, height: 600 }, scale: 1, dots: 1 },
    { name: "a desktop window at 2", viewport: { width: 800, height: 600 }, scale: 2, dots: 2 },
    { name: "a desktop window at 1.5, two device pixels each, the screen off the CSS pixel grid", viewport: { width: 1101, height: 800 }, scale: 1.5, dots: 2 },
    { name: "a large window at 1, twice the size", viewport: { width: 1700, height: 1100 }, scale: 1, dots: 2 },
  ];
  for (const { name, viewport, scale, dots } of cases) {
    test(name, { skip: scale !== 1 && cannot.deviceScale }, () => withMenu(async (page) => {
      const cells = await readCells(page, { skipCursorAt: [51, 19], dots });
      assert.equal(cells.blended, 0, `${cells.blended} of the PC's pixels blend colours`);
      const found = differences(cells, mainMenu, atlas);
      assert.deepEqual(found.slice(0, 12), [], `${found.length} cells differ`);
    }, { viewport, deviceScaleFactor: scale }));
  }
});

const larger = (page) => page.getByRole("button", { name: "Larger", exact: true }).click();
const crisp = (page) => page.getByRole("button", { name: "Crisp", exact: true }).click();
const pressed = (page, name) => page.getByRole("button", { name, exact: true }).evaluate((button) => button.getAttribute("aria-pressed"));

// The largest fit in device pixels for each of the PC's: the window less the page's margins
// and what stands below the screen.
const largestFit = (page) => page.evaluate(() => {
  const side = document.getElementById("side").offsetHeight;
  const root = document.documentElement;
  return Math.min((root.clientWidth - 16) / 720, (root.clientHeight - 16 - side) / 400) * devicePixelRatio;
});

describe("the size is the user's", () => {
  // The same 1920 x 1080 device pixels at the browser's zoom: the window in CSS pixels shrinks
  // and each CSS pixel takes more device pixels.
  test("the browser's zoom makes the screen larger, up to the largest fit", { skip: cannot.deviceScale }, async () => {
    const widths = [];
    for (const zoom of [1, 1.25, 1.5, 2]) {
      await withMenu(async (page) => {
        const width = await deviceWidth(page);
        assert.ok(width <= (await largestFit(page)) * 720 + 1, `at ${zoom * 100} % the screen is ${width} device px wide`);
        widths.push(width);
      }, { viewport: { width: Math.round(1920 / zoom), height: Math.round(1080 / zoom) }, deviceScaleFactor: zoom });
    }
    assert.equal(widths[0], 2 * 720, "at 100 % crisp, 2 device pixels each");
    // Larger at every zoom, though the fit itself shrinks a little as the page's own text grows.
    for (let i = 1; i < widths.length; ++i) assert.ok(widths[i] > widths[0] * 1.1, `widths ${widths}`);
  });

  test("\"Larger\" takes the largest fit, \"Crisp\" whole device pixels again, and the choice is kept", () => withMenu(async (page) => {
    assert.equal(await pressed(page, "Crisp"), "true");
    assert.equal(await deviceWidth(page), 2 * 720);
    // (Measured before: larger, the page may scroll, and a scroll bar take some of the width.)
    const fit = await largestFit(page);
    await larger(page);
    const width = await deviceWidth(page);
    assert.ok(width >= 0.99 * fit * 720 && width <= fit * 720 + 1, `the screen is ${width} px wide, the fit ${fit * 720}`);
    assert.equal(await pressed(page, "Larger"), "true");
    const side = await boxOf(page, "#side");
    assert.ok(side.y + side.height <= 1100, `the choices end at ${side.y + side.height}`);
    await page.reload();
    await page.waitForFunction(() => window.unitmenu.status() === "running");
    assert.equal(await pressed(page, "Larger"), "true", "Larger after a reload");
    assert.ok((await deviceWidth(page)) > 2 * 720);
    await crisp(page);
    assert.equal(await deviceWidth(page), 2 * 720);
  }, { viewport: { width: 1900, height: 1100 } }));

  // At a size of no whole number of device pixels for each of the PC's, each is the nearest
  // whole number: no seam shows between rows, and no pixel is a blend of two colours.
  const fractions = [
    { name: "at 1, larger: 1.19 device pixels each", viewport: { width: 880, height: 600 }, scale: 1 },
    { name: "at 1.25, larger", viewport: { width: 1000, height: 700 }, scale: 1.25 },
    { name: "at 1.5, larger", viewport: { width: 1000, height: 560 }, scale: 1.5 },
    { name: "at 2.625, larger", viewport: { width: 900, height: 500 }, scale: 2.625 },
  ];
  for (const { name, viewport, scale } of fractions) {
    test(`no seams and no blended pixels ${name}`, { skip: scale !== 1 && cannot.deviceScale }, () => withMenu(async (page) => {
      await larger(page);
      const dots = (await deviceWidth(page)) / 720;
      assert.ok(Math.abs(dots - Math.round(dots)) > 0.05, `${dots} device pixels each`);
      const { stray } = await strayPixels(page, [palette[1], palette[15]]);
      assert.equal(stray, 0, `${stray} pixels neither the ground nor the ink at ${dots} device pixels each`);
    }, { viewport, deviceScaleFactor: scale }));
  }
});
