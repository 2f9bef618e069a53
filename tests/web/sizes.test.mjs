// The screen's size in the window: on phones, as large as the viewport allows (upright bound by
// the width, sideways by the height, the page's keys below or beside it), and crisp wherever
// the PC's pixels are whole device pixels.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import {
  launch, withProgram, readCells, differences, glyphAtlas, waitForText, cannot, isWebKit, columns, cellWidth, cellHeight, rows,
  keepPictureOf,
} from "./screen.mjs";
import { mainMenu } from "./pages.mjs";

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

describe("on a phone", { skip: cannot.touch }, () => {
  const phones = [
    { name: "390 x 844 at 3, upright", width: 390, height: 844, scale: 3, atLeast: 360 },
    { name: "390 x 844 at 3, sideways", width: 844, height: 390, scale: 3, atLeast: 600 },
    { name: "412 x 915 at 2.625, upright", width: 412, height: 915, scale: 2.625, atLeast: 380 },
    { name: "412 x 915 at 2.625, sideways", width: 915, height: 412, scale: 2.625, atLeast: 600 },
  ];
  for (const p of phones) {
    const upright = p.height > p.width;
    test(`${p.name}: the screen at least ${p.atLeast} px wide, its keys ${upright ? "below" : "beside"} it`, () => withMenu(async (page) => {
      const screen = await boxOf(page, "#screen");
      assert.ok(screen.width >= p.atLeast, `the screen is ${screen.width} px wide`);
      assert.ok(Math.abs(screen.height - (screen.width * screenHeight) / screenWidth) < 0.5, `the screen is ${screen.width} x ${screen.height}`);
      assert.ok(screen.x >= 0 && screen.x + screen.width <= p.width, `the screen spans ${screen.x} to ${screen.x + screen.width}`);
      assert.ok(screen.y >= 0 && screen.y + screen.height <= p.height, `the screen's bottom at ${screen.y + screen.height}`);
      // The text: rows of 16 of the PC's pixels, as tall as the screen allows.
      const rowHeight = await page.evaluate(() => document.querySelector("#rows > div").getBoundingClientRect().height);
      assert.ok(Math.abs(rowHeight - screen.height / rows) < 0.1 && rowHeight >= (p.atLeast * cellHeight) / screenWidth, `a row is ${rowHeight} px tall`);
      const keys = await boxOf(page, "#keys");
      assert.ok(keys.y + keys.height <= p.height, `the keys end at ${keys.y + keys.height}`);
      if (upright) {
        assert.ok(keys.y >= screen.y + screen.height, "the keys are below the screen");
        // A phone's keyboard takes about the lower 40 % of the page: the screen and the keys stay above it.
        assert.ok(keys.y + keys.height <= 0.6 * p.height, `the keys end at ${keys.y + keys.height} of ${p.height}`);
      } else {
        assert.ok(keys.x >= screen.x + screen.width, "the keys are beside the screen");
      }
      assert.equal(await page.locator("#turn").isVisible(), upright, "the hint to turn the phone");
    }, { viewport: { width: p.width, height: p.height }, deviceScaleFactor: p.scale, ...phone }));
  }

  // The picture for the README: the top of the page on a 390 x 844 phone, at 2 device pixels
  // to the CSS pixel.
  test("upright, the page says that turning the phone makes the screen larger", () => withMenu(async (page) => {
    assert.equal(await page.locator("#turn").textContent(), "Turn the phone sideways for a larger screen.");
    await keepPictureOf(page, "phone.png", (path) =>
      page.screenshot({ path, clip: { x: 0, y: 0, width: 390, height: 380 }, animations: "disabled" }));
  }, { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, ...phone }));
});

// Where whole device pixels stand for each of the PC's, every edge is one colour or the other:
// a screen put at half a device pixel, or scaled by a fraction, blends them.
describe("crisp at every whole number of device pixels", () => {
  const cases = [
    { name: "a desktop window at 1", viewport: { width: 800, height: 600 }, scale: 1, dots: 1 },
    { name: "a desktop window at 2", viewport: { width: 800, height: 600 }, scale: 2, dots: 2 },
    { name: "a desktop window at 1.5, two device pixels each, the screen off the CSS pixel grid", viewport: { width: 1101, height: 800 }, scale: 1.5, dots: 2 },
    // WebKit blurs a screen that transform: scale(2) draws: a known fault, reported until mended.
    { name: "a large window at 1, twice the size", viewport: { width: 1700, height: 1100 }, scale: 1, dots: 2,
      todo: isWebKit && "WebKit blurs the screen that transform: scale(2) draws" },
    { name: "a 375 x 667 phone at 2, one device pixel each", viewport: { width: 375, height: 667 }, scale: 2, dots: 1, ...phone },
  ];
  for (const { name, viewport, scale, dots, todo = false, ...device } of cases) {
    test(name, { skip: (device.hasTouch && cannot.touch) || (scale !== 1 && cannot.deviceScale), todo }, () => withMenu(async (page) => {
      const cells = await readCells(page, { skipCursorAt: [51, 19], dots });
      assert.equal(cells.blended, 0, `${cells.blended} of the PC's pixels blend colours`);
      const found = differences(cells, mainMenu, atlas);
      assert.deepEqual(found.slice(0, 12), [], `${found.length} cells differ`);
    }, { viewport, deviceScaleFactor: scale, ...device }));
  }
});
