// The program in a real browser: what the page shows, cell by cell from screenshots, for the
// keys a user types; its timing; its end.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import {
  launch, withProgram, readCells, palette, differences, glyphAtlas, waitForText, screenText, cellWidth, cellHeight,
  pressTimed, paste, cannot, keepPictureOf,
} from "./screen.mjs";
import {
  mainMenu, temperatureMenu, measurementMenu, distanceMenu, celsiusResult, terminated, withText, notice,
} from "./pages.mjs";


let session, atlas;
before(async () => {
  session = await launch();
  atlas = await glyphAtlas(session);
});
after(() => session.close());


const keepPicture = (page, name) => keepPictureOf(page, name, (path) => page.locator("#screen").screenshot({ path, animations: "disabled" }));

async function assertScreen(page, expected, cursor) {
  const found = differences(await readCells(page, { skipCursorAt: cursor }), expected, atlas);
  assert.deepEqual(found.slice(0, 12), [], `${found.length} cells differ`);
}

describe("each page, cell by cell", () => {
  const cases = [
    { name: "main menu", keys: [], wait: [19, 25, "PLEASE"], page: mainMenu, cursor: [51, 19], picture: "main-menu.png" },
    { name: "temperature menu", keys: ["1"], wait: [17, 26, "PLEASE"], page: temperatureMenu, cursor: [52, 17] },
    { name: "measurement menu", keys: ["2"], wait: [16, 25, "PLEASE"], page: measurementMenu, cursor: [51, 16] },
    { name: "distance menu", keys: ["3"], wait: [16, 25, "PLEASE"], page: distanceMenu, cursor: [51, 16] },
  ];
  for (const c of cases) {
    test(c.name, () => withProgram(session, async (page) => {
      for (const key of c.keys) await page.keyboard.press(key);
      await waitForText(page, ...c.wait);
      await assertScreen(page, c.page, c.cursor);
      if (c.picture) await keepPicture(page, c.picture);
    }));
  }
});

test("the screen is 80 x 25 cells of 9 x 16 pixels", () => withProgram(session, async (page) => {
  const box = await page.locator("#screen").boundingBox();
  assert.deepEqual([box.width, box.height], [80 * cellWidth, 25 * cellHeight]);
  const rowWidths = await page.evaluate(() =>
    [...document.querySelectorAll("#rows > div")].map((row) => row.scrollWidth));
  assert.deepEqual(new Set(rowWidths), new Set([80 * cellWidth]));
}));

test("a larger window scales the screen by whole steps", () => withProgram(session, async (page) => {
  const box = await page.locator("#screen").boundingBox();
  assert.deepEqual([box.width, box.height], [2 * 80 * cellWidth, 2 * 25 * cellHeight]);
}, { viewport: { width: 1700, height: 1100 } }));

test("the cursor blinks as an underline after the prompt", () => withProgram(session, async (page) => {
  await waitForText(page, 19, 25, "PLEASE");
  const seen = new Set();
  for (let i = 0; i < 12 && seen.size < 2; ++i) {
    const cells = await readCells(page, { animations: "allow" });
    const cell = cells.find((c) => c.column === 51 && c.row === 19);
    const underline = cell.bits.slice(14 * cellWidth);
    seen.add(underline === "1".repeat(2 * cellWidth) ? "lit" : underline === "0".repeat(2 * cellWidth) ? "dark" : "other");
    await page.waitForTimeout(80);
  }
  assert.deepEqual([...seen].sort(), ["dark", "lit"]);
}));

test("a conversion shows its result for two seconds, then its menu", () => withProgram(session, async (page) => {
  await page.keyboard.press("1");
  await page.keyboard.press("1");
  await waitForText(page, 12, 17, "PLEASE ENTER A VALUE IN DEGREES CELCIUS");
  await page.keyboard.type("100");
  const sinceEnter = await pressTimed(page, "Enter");
  await waitForText(page, 13, 17, "100.000");
  await assertScreen(page, celsiusResult, [78, 13]);
  await waitForText(page, 17, 26, "PLEASE ENTER YOUR CHOICE");
  const held = await sinceEnter();
  assert.ok(held >= 1990 && held < 4000, `the result stayed ${held} ms`);
  await assertScreen(page, temperatureMenu, [52, 17]);
}));

test("an invalid choice shows the notice, sounds, pauses, then the menu again", () => withProgram(session, async (page) => {
  await waitForText(page, 19, 25, "PLEASE");
  const sincePressed = await pressTimed(page, "5");
  await waitForText(page, 25, 20, notice);
  await assertScreen(page, withText(withText(mainMenu, 19, 51, "5"), 25, 20, notice), [49, 25]);
  await page.waitForFunction(() => !document.querySelectorAll("#rows > div")[24].textContent.trim(), null, { polling: 5 });
  const shown = await sincePressed();
  assert.ok(shown >= 690 && shown < 3000, `the notice stayed ${shown} ms`);
  await assertScreen(page, mainMenu, [51, 19]);
}));

test("an arrow key is two invalid choices: its 0, then its scan code", () => withProgram(session, async (page) => {
  await waitForText(page, 19, 25, "PLEASE");
  const sincePressed = await pressTimed(page, "ArrowUp");
  // The second pass echoes 'H', scan code 72, under the notice of the first.
  await waitForText(page, 19, 51, "H", 5000);
  await waitForText(page, 25, 20, notice);
  const second = await sincePressed();
  assert.ok(second >= 690, `the second choice came after ${second} ms`);
  await page.waitForFunction(() => !document.querySelectorAll("#rows > div")[24].textContent.trim(), null, { polling: 5 });
  const both = await sincePressed();
  assert.ok(both >= 1390 && both < 5000, `the two notices took ${both} ms`);
  await assertScreen(page, mainMenu, [51, 19]);
}));

test("Alt+N is 0 then 49: an invalid choice, then the temperature menu", () => withProgram(session, async (page) => {
  await waitForText(page, 19, 25, "PLEASE");
  await page.keyboard.press("Alt+n");
  await waitForText(page, 25, 20, notice);
  await waitForText(page, 17, 26, "PLEASE ENTER YOUR CHOICE", 5000);
  await assertScreen(page, temperatureMenu, [52, 17]);
}));

describe("type-ahead", () => {
  test("two keys at once: the menu, then at once its first conversion", () => withProgram(session, async (page) => {
    await page.keyboard.type("11");
    await waitForText(page, 12, 17, "PLEASE ENTER A VALUE IN DEGREES CELCIUS: ");
  }));
  test("a key typed during the notice is the next choice", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    await page.keyboard.press("x");
    await waitForText(page, 25, 20, notice);
    await page.keyboard.press("2");
    await waitForText(page, 16, 25, "PLEASE ENTER YOUR CHOICE", 5000);
    await assertScreen(page, measurementMenu, [51, 16]);
  }));
  test("keys typed during a result are kept for the menu", () => withProgram(session, async (page) => {
    await page.keyboard.type("1");
    await page.keyboard.type("1");
    await waitForText(page, 12, 17, "PLEASE ENTER A VALUE");
    await page.keyboard.type("100\r3");
    await waitForText(page, 13, 17, "100.000");
    await page.keyboard.press("3");
    await waitForText(page, 16, 25, "PLEASE ENTER YOUR CHOICE", 6000);
    await assertScreen(page, distanceMenu, [51, 16]);
  }));
  test("a paste types its characters in order", () => withProgram(session, async (page) => {
    await page.keyboard.type("11");
    await waitForText(page, 12, 17, "PLEASE ENTER A VALUE");
    await paste(page, "100\r\n");
    await waitForText(page, 13, 17, "100.000");
    await assertScreen(page, celsiusResult, [78, 13]);
  }));
});

test("key 4 leaves the last screen, and the page says in plain words that unitmenu has ended", () => withProgram(session, async (page) => {
  await waitForText(page, 19, 25, "PLEASE");
  await page.keyboard.press("4");
  await page.waitForFunction(() => window.unitmenu.status() === "ended");
  assert.equal(await page.locator("#status").textContent(), "unitmenu has ended. Run it again?");
  await assertScreen(page, terminated, null);
  assert.equal(await page.locator("#cursor").isVisible(), false);
  // Keys after the end are the browser's again, and change nothing.
  await page.keyboard.press("1");
  assert.equal((await screenText(page))[9].trim(), "PROGRAM TERMINATED");
  await page.getByRole("button", { name: "Run it again" }).click();
  // The page reloads: the wait may begin before it does, or meet it before its script has run.
  await page.waitForFunction(() => window.unitmenu?.status() === "running");
  await waitForText(page, 19, 25, "PLEASE");
  await assertScreen(page, mainMenu, [51, 19]);
}));

describe("the browser around the program", () => {
  // Whether the page kept a key press from the browser.
  const keptFromBrowser = (page, init) => page.evaluate((init) =>
    !document.dispatchEvent(new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true })), init);

  test("keys the program takes are kept from the browser; its shortcuts are not", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    const cases = [
      [{ key: "F2", code: "F2" }, true],
      [{ key: "ArrowDown", code: "ArrowDown" }, true],
      [{ key: "PageDown", code: "PageDown" }, true],
      [{ key: "z", code: "KeyZ", ctrlKey: true }, true],
      [{ key: "F5", code: "F5" }, false],
      [{ key: "r", code: "KeyR", ctrlKey: true }, false],
      [{ key: "w", code: "KeyW", ctrlKey: true }, false],
      [{ key: "Tab", code: "Tab", ctrlKey: true }, false],
      [{ key: "ArrowLeft", code: "ArrowLeft", altKey: true }, false],
      [{ key: "v", code: "KeyV", ctrlKey: true }, false],
      [{ key: "l", code: "KeyL", metaKey: true }, false],
      // The browser's F-keys and Alt+letters; the PC's Alt+digit and the Alt+letters that the
      // program acts on (Alt+N: 0, then 49, its '1').
      ...["F1", "F3", "F6", "F7", "F10", "F11", "F12"].map((key) => [{ key, code: key }, false]),
      [{ key: "F10", code: "F10", shiftKey: true }, false],
      [{ key: "F3", code: "F3", shiftKey: true }, false],
      ...["d", "e", "f", "h", "s", "t", "v"].map((key) => [{ key, code: `Key${key.toUpperCase()}`, altKey: true }, false]),
      [{ key: "n", code: "KeyN", altKey: true }, true],
      [{ key: "m", code: "KeyM", altKey: true }, true],
      [{ key: "1", code: "Digit1", altKey: true }, true],
      [{ key: "F4", code: "F4" }, true],
    ];
    for (const [init, kept] of cases)
      assert.equal(await keptFromBrowser(page, init), kept, JSON.stringify(init));
    // On the page's own links the keys are the links'.
    const onLink = await page.evaluate(() => document.querySelector("footer a").dispatchEvent(
      new KeyboardEvent("keydown", { key: "Enter", code: "Enter", bubbles: true, cancelable: true })));
    assert.equal(onLink, true);
  }));

  // Every Ctrl and Cmd combination a browser uses (chromium's and firefox's, on Windows, Linux
  // and the Mac), as README lists them: left to the browser, and the program sees none of them.
  const shortcuts = [
    ["find", "f", "KeyF"], ["find again", "g", "KeyG"], ["find back", "G", "KeyG", { shiftKey: true }],
    ["select all", "a", "KeyA"],
    ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => [`tab ${n}`, String(n), `Digit${n}`]),
    ["print", "p", "KeyP"], ["save", "s", "KeyS"], ["open a file", "o", "KeyO"],
    ["history", "h", "KeyH"], ["history library", "H", "KeyH", { shiftKey: true }],
    ["downloads", "j", "KeyJ"], ["clear history", "Delete", "Delete", { shiftKey: true }],
    ["bookmark the page", "d", "KeyD"], ["bookmark all tabs", "D", "KeyD", { shiftKey: true }],
    ["bookmarks sidebar", "b", "KeyB"], ["bookmarks bar", "B", "KeyB", { shiftKey: true }],
    ["bookmark manager", "O", "KeyO", { shiftKey: true }],
    ["view source", "u", "KeyU"], ["page info", "i", "KeyI"], ["search", "k", "KeyK"], ["search too", "e", "KeyE"],
    ["mute the tab", "m", "KeyM"], ["private window", "P", "KeyP", { shiftKey: true }],
    ["add-ons or tab search", "A", "KeyA", { shiftKey: true }], ["screenshot", "S", "KeyS", { shiftKey: true }],
    ["inspect", "C", "KeyC", { shiftKey: true }], ["web console", "K", "KeyK", { shiftKey: true }],
    ["responsive view", "M", "KeyM", { shiftKey: true }], ["zoom in", "+", "Equal", { shiftKey: true }],
  ];
  test("the browser's shortcuts stay the browser's, with Ctrl and with Cmd", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    for (const [what, key, code, more = {}] of shortcuts) {
      for (const held of [{ ctrlKey: true }, { metaKey: true }]) {
        const init = { key, code, ...more, ...held };
        assert.equal(await keptFromBrowser(page, init), false, `${what}: ${JSON.stringify(init)}`);
      }
    }
    // None reached the program: the menu has no echo and no notice.
    await page.waitForTimeout(100);
    await assertScreen(page, mainMenu, [51, 19]);
  }));

  test("the screen's text can be selected and copied, row by row", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    const selected = await page.evaluate(() => {
      window.getSelection().selectAllChildren(document.getElementById("rows"));
      return String(window.getSelection());
    });
    const lines = selected.split("\n");
    assert.equal(lines[7].trimEnd(), " ".repeat(24) + "****** Main Menu ******");
    assert.equal(lines[18].trimEnd(), " ".repeat(24) + "PLEASE ENTER YOUR CHOICE:");
    // Ctrl+C over a selection is the browser's copy, not the PC's Ctrl+C.
    assert.equal(await keptFromBrowser(page, { key: "c", code: "KeyC", ctrlKey: true }), false);
  }));

  test("on a phone, touching the screen brings up the keyboard, and the page's keys type", { skip: cannot.touch }, () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    const box = await page.locator("#screen").boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= 412, `the screen spans ${box.x} to ${box.x + box.width}`);
    await page.locator("#screen").tap();
    assert.equal(await page.evaluate(() => document.activeElement.id), "typing");
    assert.ok(await page.getByRole("button", { name: "Enter" }).isVisible());
    await page.getByRole("button", { name: "1", exact: true }).tap();
    await waitForText(page, 17, 26, "PLEASE ENTER YOUR CHOICE");
    await page.getByRole("button", { name: "2", exact: true }).tap();
    await waitForText(page, 12, 17, "PLEASE ENTER A VALUE IN DEGREES FARENHEIT");
    // What the phone's own keyboard types arrives as input, not as keys.
    await page.evaluate(() => {
      const typing = document.getElementById("typing");
      typing.dispatchEvent(new InputEvent("beforeinput", { inputType: "insertText", data: "-40", cancelable: true }));
    });
    await page.getByRole("button", { name: "Enter" }).tap();
    await waitForText(page, 13, 9, "-40.000 degrees farenheit is equal to -40.000 degreees celcius");
  }, { viewport: { width: 412, height: 915 }, deviceScaleFactor: 1, hasTouch: true, isMobile: true }));
});

// The page's drawing of any screen the model may hold, beyond the program's four attributes:
// a frame handed to the page as the program hands it.
describe("every attribute", () => {
  const present = (page, cells) => page.evaluate((cells) =>
    window.Module.page.present(new Uint8Array(cells), 80, 25), cells);

  test("each of the 16 inks on each of the 8 grounds, in the PC's palette", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    // Row 1 + ink: in columns 1-8 a full block (all ink) on each ground, in columns 11-18 a
    // blank (all ground) in the same attributes.
    const cells = [];
    for (let row = 0; row < 25; ++row)
      for (let column = 0; column < 80; ++column) {
        const ground = column < 8 ? column : column - 10;
        if (row < 16 && ground >= 0 && ground < 8) cells.push(column < 8 ? 219 : 32, (ground << 4) | row);
        else cells.push(32, 0x07);
      }
    await present(page, cells);
    const read = await readCells(page, { skipCursorAt: [80, 25] });
    const at = (column, row) => read.find((c) => c.column === column && c.row === row);
    for (let ink = 0; ink < 16; ++ink)
      for (let ground = 0; ground < 8; ++ground) {
        const block = at(ground + 1, ink + 1), blank = at(ground + 11, ink + 1);
        assert.deepEqual([block.ground, block.ink], [palette[ink], []], `ink ${ink} on ${ground}`);
        assert.deepEqual([blank.ground, blank.ink], [palette[ground], []], `ground ${ground} under ${ink}`);
      }
  }));

  test("the blink attribute blinks the ink, not the ground", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    const cells = [];
    for (let i = 0; i < 80 * 25; ++i) cells.push(i === 0 ? 219 : 32, i === 0 ? 0x9f : 0x1f);
    await present(page, cells);
    const seen = new Set();
    for (let i = 0; i < 16 && seen.size < 2; ++i) {
      const cell = (await readCells(page, { animations: "allow" }))[0];
      seen.add(cell.ground === palette[15] ? "ink" : cell.ground === palette[1] ? "ground" : "other");
      await page.waitForTimeout(100);
    }
    assert.deepEqual([...seen].sort(), ["ground", "ink"]);
  }));
});

// The page's own text (all but the PC's screen, whose colours are the program's) at least 7:1
// against the ground it stands on, WCAG's AAA contrast: while the program runs, and at its end.
test("the page's own text stands at least 7:1 against its ground", () => withProgram(session, async (page) => {
  const belowSeven = () => page.evaluate(() => {
    const rgb = (colour) => colour.match(/[\d.]+/g).map(Number);
    const channel = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
    const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    const groundOf = (element) => {
      for (let at = element; at; at = at.parentElement) {
        const [r, g, b, alpha = 1] = rgb(getComputedStyle(at).backgroundColor);
        if (alpha > 0) return [r, g, b];
      }
      return [255, 255, 255];
    };
    const found = [];
    const texts = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = texts.nextNode(); node; node = texts.nextNode()) {
      const element = node.parentElement;
      if (node.textContent.trim() === "" || element.closest("#screen, .unseen, noscript")) continue;
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) continue;
      const [light, dark] = [luminance(rgb(getComputedStyle(element).color)), luminance(groundOf(element))].sort((a, b) => b - a);
      const ratio = (light + 0.05) / (dark + 0.05);
      if (ratio < 7) found.push(`"${node.textContent.trim().slice(0, 30)}": ${ratio.toFixed(2)}:1`);
    }
    return found;
  });
  await waitForText(page, 19, 25, "PLEASE");
  assert.deepEqual(await belowSeven(), []);
  await page.keyboard.press("4");
  await page.waitForFunction(() => window.unitmenu.status() === "ended");
  assert.deepEqual(await belowSeven(), []);
}));

describe("for screen readers", () => {
  const spoken = (page) => page.locator("#spoken").textContent();
  const logged = (page) => page.evaluate(() => [...document.querySelectorAll("#results > *")].map((entry) => entry.textContent));
  const celsiusSentence = "100 degrees Celsius is 212.000 degrees Fahrenheit";

  // Every change but the echo of the keys typed: a new page, a notice, the menu again; the
  // result goes into the results log instead, so that it is read once.
  test("every change is spoken but the echo of the keys typed; a result goes into the log", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    assert.match(await spoken(page), /^\*{6} Main Menu \*{6}\n1\.CONVERT TEMPERATURE\n/);
    await page.keyboard.press("5");
    await waitForText(page, 25, 20, notice);
    assert.equal(await spoken(page), notice);
    await page.keyboard.type("11");
    await waitForText(page, 12, 17, "PLEASE ENTER A VALUE");
    await page.waitForFunction(() => document.getElementById("spoken").textContent.startsWith("PLEASE ENTER A VALUE"));
    await page.keyboard.type("100");
    await waitForText(page, 12, 58, "100");
    assert.equal(await spoken(page), "PLEASE ENTER A VALUE IN DEGREES CELCIUS:");
    await page.keyboard.press("Enter");
    await waitForText(page, 13, 17, "100.000");
    assert.deepEqual(await logged(page), [celsiusSentence]);
    assert.equal(await spoken(page), "PLEASE ENTER A VALUE IN DEGREES CELCIUS:");
    await waitForText(page, 17, 26, "PLEASE ENTER YOUR CHOICE");
    await page.waitForFunction(() => document.getElementById("spoken").textContent.includes("PLEASE ENTER YOUR CHOICE"));
  }));

  // All six, typed ahead in one go; a value typed that is no plain number is said as the screen
  // shows it. The log lasts as long as the tab: "Run it again?" keeps it.
  test("the results log keeps each conversion as a sentence, over \"Run it again?\" too", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    const conversions = [
      ["11", "100", celsiusSentence],
      ["2", "-40", "-40 degrees Fahrenheit is -40.000 degrees Celsius"],
      ["1", "2.5.5", "2.500 degrees Celsius is 36.500 degrees Fahrenheit"],
      ["322", "2.54", "2.54 centimeters is 1.000 inches"],
      ["1", "1", "1 inches is 2.540 centimeters"],
      ["331", "10", "10 kilometers is 6.214 miles"],
      ["2", "1", "1 miles is 1.609 kilometers"],
    ];
    await page.keyboard.type(conversions.map(([choices, value]) => `${choices}${value}\r`).join("") + "3");
    await page.waitForFunction((count) => document.querySelectorAll("#results > *").length === count, conversions.length, { timeout: 30000, polling: 100 });
    assert.deepEqual(await logged(page), conversions.map(([, , sentence]) => sentence));
    await waitForText(page, 19, 25, "PLEASE", 10000);
    await page.keyboard.press("4");
    await page.waitForFunction(() => window.unitmenu.status() === "ended");
    await page.getByRole("button", { name: "Run it again" }).click();
    await page.waitForFunction(() => window.unitmenu?.status() === "running");
    assert.deepEqual(await logged(page), conversions.map(([, , sentence]) => sentence));
    await page.keyboard.type("11100\r");
    await page.waitForFunction((count) => document.querySelectorAll("#results > *").length === count, conversions.length + 1, { timeout: 10000, polling: 50 });
  }));

  // Each change of a live region is one announcement: a result is one entry of the log and no
  // change of what is spoken; the end is one change of the page's status.
  test("each announcement is made once", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    await page.evaluate(() => {
      window.announced = [];
      const regions = ["spoken", "status", "results", "update"].map((id) => document.getElementById(id));
      new MutationObserver((records) => {
        for (const record of records) {
          const region = regions.find((element) => element.contains(record.target));
          if (region) window.announced.push(`${region.id}: ${region.textContent}`);
        }
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.keyboard.type("11100\r");
    await waitForText(page, 13, 17, "100.000");
    await waitForText(page, 17, 26, "PLEASE ENTER YOUR CHOICE", 5000);
    await page.keyboard.type("34");
    await page.waitForFunction(() => window.unitmenu.status() === "ended");
    await page.waitForTimeout(200);
    const announced = await page.evaluate(() => window.announced);
    assert.deepEqual(announced.filter((change) => !change.startsWith("spoken: ")), [
      `results: ${celsiusSentence}`,
      "status: unitmenu has ended. Run it again?",
    ]);
    assert.equal(announced.filter((change) => change.startsWith("spoken: ")).pop(), "spoken: PROGRAM TERMINATED");
    const twice = announced.filter((change, i) => change === announced[i - 1]);
    assert.deepEqual(twice, [], `said twice, of ${announced.join(" | ")}`);
  }));

  test("the screen is an application with a name; a heading, the results log and what is spoken are in the tree", { skip: cannot.accessibilityTree }, () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    await page.keyboard.type("11");
    await waitForText(page, 12, 17, "PLEASE ENTER A VALUE");
    await page.keyboard.type("100\r");
    await waitForText(page, 13, 17, "100.000");
    const cdp = await page.context().newCDPSession(page);
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    const property = (node, name) => node.properties?.find((p) => p.name === name)?.value.value;
    const screen = nodes.find((node) => node.role?.value === "application");
    assert.ok(screen, "no node of role application");
    assert.equal(screen.name.value, "unitmenu's screen");
    assert.equal(property(screen, "roledescription"), "PC text screen");
    assert.match(screen.description?.value ?? "", /Escape, then Tab/);
    const byId = new Map(nodes.map((node) => [node.nodeId, node]));
    const textOf = (node) => node.role?.value === "StaticText" ? node.name.value : (node.childIds ?? []).map((id) => textOf(byId.get(id))).join("");
    const heading = nodes.find((node) => node.role?.value === "heading");
    assert.ok(heading, "no heading");
    assert.deepEqual([property(heading, "level"), heading.name.value], [1, "unitmenu"]);
    const log = nodes.find((node) => node.role?.value === "log");
    assert.ok(log, "no node of role log");
    assert.equal(log.name.value, "Results");
    assert.equal(property(log, "live"), "polite");
    assert.equal(textOf(log), celsiusSentence);
    const live = nodes.find((node) => property(node, "live") === "polite" && !["StaticText", "InlineTextBox"].includes(node.role?.value) &&
      textOf(node).startsWith("PLEASE ENTER A VALUE"));
    assert.ok(live, "what is spoken is no polite live region");
  }));

  test("a paste of a megabyte is taken whole", () => withProgram(session, async (page) => {
    await waitForText(page, 19, 25, "PLEASE");
    await paste(page, "13".repeat(500000));
    // '1' then '3': into the temperature menu and out, 500000 times over; the page still runs.
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => window.unitmenu.status()), "running");
  }));
});
