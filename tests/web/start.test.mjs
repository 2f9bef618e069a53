// The page's start: the main menu's first frame comes with the page itself, before the program
// runs; keys typed meanwhile reach the program once it does, in order, none lost; and the phone's
// keyboard fits what the program waits for.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openProgram, withProgram, readCells, differences, glyphAtlas, waitForText, cannot } from "./screen.mjs";
import { mainMenu } from "./pages.mjs";

let session, atlas;
before(async () => {
  session = await launch();
  atlas = await glyphAtlas(session);
});
after(() => session.close());

// The program's WebAssembly held until the test lets it go: the page as it stands while the
// module is still on its way.
function holdProgram() {
  const held = new Promise((resolve) => { window.releaseProgram = resolve; });
  for (const name of ["instantiateStreaming", "instantiate"]) {
    const original = WebAssembly[name];
    WebAssembly[name] = (...args) => held.then(() => original.apply(WebAssembly, args));
  }
}

async function whileHeld(run) {
  const program = await openProgram(session, { before: (page) => page.addInitScript(holdProgram), running: false });
  try {
    await program.page.evaluate(() => document.fonts.ready);
    await run(program.page);
    assert.deepEqual(program.errors, [], "errors on the page's console");
  } finally {
    await program.close();
  }
}

const release = async (page) => {
  await page.evaluate(() => window.releaseProgram());
  await page.waitForFunction(() => window.unitmenu.status() === "running");
};

test("the page arrives with the main menu drawn, before the program runs", { skip: cannot.scriptBeforeLoad }, () => whileHeld(async (page) => {
  assert.equal(await page.evaluate(() => window.unitmenu.status()), "loading");
  const found = differences(await readCells(page, { skipCursorAt: [51, 19] }), mainMenu, atlas);
  assert.deepEqual(found.slice(0, 12), [], `${found.length} cells differ`);
  // The program's own first frame, once it runs, is the same.
  await release(page);
  await waitForText(page, 19, 25, "PLEASE");
  const after = differences(await readCells(page, { skipCursorAt: [51, 19] }), mainMenu, atlas);
  assert.deepEqual(after.slice(0, 12), [], `${after.length} cells differ`);
}));

test("keys typed before the program runs are taken once it does, in order", { skip: cannot.scriptBeforeLoad }, () => whileHeld(async (page) => {
  await page.keyboard.press("1");
  await page.keyboard.press("2");
  // A browser's shortcut is still the browser's meanwhile.
  const kept = await page.evaluate(() =>
    !document.dispatchEvent(new KeyboardEvent("keydown", { key: "r", code: "KeyR", ctrlKey: true, bubbles: true, cancelable: true })));
  assert.equal(kept, false, "Ctrl+R kept from the browser");
  await release(page);
  await waitForText(page, 12, 17, "PLEASE ENTER A VALUE IN DEGREES FARENHEIT");
}));

// The text area that a phone's keyboard types into: its keyboard, from what the program waits
// for (a menu's choice, a number).
const keyboardFits = (page) => page.evaluate(() => {
  const typing = document.getElementById("typing");
  return [typing.inputMode, typing.enterKeyHint];
});

test("a phone's keyboard: digits in a menu, a number's keys in the entry", () => withProgram(session, async (page) => {
  await waitForText(page, 19, 25, "PLEASE");
  assert.deepEqual(await keyboardFits(page), ["numeric", "enter"]);
  await page.keyboard.type("11");
  await waitForText(page, 12, 17, "PLEASE ENTER A VALUE IN DEGREES CELCIUS");
  await page.waitForFunction(() => document.getElementById("typing").inputMode === "decimal");
  assert.deepEqual(await keyboardFits(page), ["decimal", "done"]);
  await page.keyboard.type("-40\r");
  await waitForText(page, 17, 26, "PLEASE ENTER YOUR CHOICE", 6000);
  await page.waitForFunction(() => document.getElementById("typing").inputMode === "numeric");
  assert.deepEqual(await keyboardFits(page), ["numeric", "enter"]);
}));
