// The page by keyboard alone: every key is the program's while the screen has the focus, so the
// way out is Escape then Tab (written on the page), however slowly typed, and back again
// Shift+Tab; each control shows where the focus is; after the end, Tab reaches "Run it again?"
// first.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { launch, withProgram, waitForText, screenText, cannot } from "./screen.mjs";
import { notice } from "./pages.mjs";

let session;
before(async () => { session = await launch(); });
after(() => session.close());


// Where the focus is: the screen, or the control that has it, by its text.
const focused = (page) => page.evaluate(() => {
  const element = document.activeElement;
  if (document.getElementById("screen").contains(element)) return "screen";
  return `${element.tagName.toLowerCase()}: ${element.textContent.trim()}`;
});

// The focus ring of the element that has the focus: its outline, seen as the browser draws it.
const ring = (page) => page.evaluate(() => {
  const style = getComputedStyle(document.activeElement);
  return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
});

const assertRing = async (page, where) => {
  const { style, width } = await ring(page);
  assert.ok(style !== "none" && width >= 2, `${where}: outline ${style} ${width}px`);
};

const noticeShown = async (page) => (await screenText(page))[24].includes(notice);

describe("leaving the screen by keyboard", () => {
  test("the page says how", () => withProgram(session, async (page) => {
    const said = await page.evaluate(() => document.getElementById("leave").innerText);
    assert.match(said, /Escape, then Tab, moves on from the screen/);
    assert.match(said, /Shift\+Tab comes back/);
  }));

  // The Escape is the program's all the same (a key not on the menu: its notice), and the Tab
  // leaves however long after it: here once the notice has come and gone.
  test("Escape then Tab moves on to the screen's size, however long between them; Shift+Tab comes back", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    assert.equal(await focused(page), "screen");
    await page.keyboard.press("Escape");
    await waitForText(page, 25, 20, notice);
    await page.waitForFunction(() => !document.querySelectorAll("#rows > div")[24].textContent.trim(), null, { polling: 10 });
    assert.equal(await focused(page), "screen");
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "button: Crisp");
    await assertRing(page, "the size's first choice");
    // The Tab left the screen: it was no key for the program.
    await page.waitForTimeout(300);
    assert.equal(await noticeShown(page), false);
    await page.keyboard.press("Shift+Tab");
    assert.equal(await focused(page), "screen");
    await assertRing(page, "the screen");
    await page.keyboard.press("1");
    await waitForText(page, 17, 26, "PLEASE ENTER YOUR CHOICE");
  }));

  test("Tab alone is the program's, and so is Escape followed by any other key", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "screen");
    await waitForText(page, 25, 20, notice);
    await page.waitForFunction(() => !document.querySelectorAll("#rows > div")[24].textContent.trim(), null, { polling: 10 });
    // Escape, then 1: the Escape's notice, then the temperature menu, in that order; and a Tab
    // after the 1 is the program's again (a notice in the temperature menu).
    await page.keyboard.press("Escape");
    await page.keyboard.press("1");
    await waitForText(page, 25, 20, notice);
    await waitForText(page, 17, 26, "PLEASE ENTER YOUR CHOICE", 5000);
    await page.keyboard.press("Tab");
    await waitForText(page, 25, 20, notice, 5000);
    assert.equal(await focused(page), "screen");
  }));
});

test("after the end, Tab reaches \"Run it again?\" first", () => withProgram(session, async (page) => {
  await waitForText(page, 19, 25, "PLEASE");
  await page.keyboard.press("4");
  await page.waitForFunction(() => window.unitmenu.status() === "ended");
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "button: Run it again?");
  await assertRing(page, "Run it again");
}));

test("on a phone the page's keys come after the screen, each with its focus ring, and go at the end", { skip: cannot.touch }, () => withProgram(session, async (page) => {
  await waitForText(page, 19, 25, "PLEASE");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Tab");
  const seen = [];
  for (let i = 0; i < 13; ++i) {
    seen.push(await focused(page));
    await assertRing(page, seen[seen.length - 1]);
    await page.keyboard.press("Tab");
  }
  assert.deepEqual(seen, ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", ".", "-", "Enter"].map((key) => `button: ${key}`));
  // Back past the thirteen keys to the screen.
  for (let i = 0; i < 14; ++i) await page.keyboard.press("Shift+Tab");
  assert.equal(await focused(page), "screen");
  await page.keyboard.press("4");
  await page.waitForFunction(() => window.unitmenu.status() === "ended");
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "button: Run it again?");
}, { viewport: { width: 412, height: 915 }, deviceScaleFactor: 1, hasTouch: true, isMobile: true }));
