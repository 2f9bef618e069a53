// WebKitGTK, Safari's engine, for the page's tests: Debian's MiniBrowser in automation mode on a
// virtual X server, driven by Selenium through Debian's WebKitWebDriver. Its pages are wrapped in
// the part of Playwright's page that the tests use, as firefox's are. What its driver cannot do:
// one session at a time (each context is a session of its own, a browser of its own), no touch
// screen, no device scale factor, no script before a page loads, no console of the page (the test
// server puts a script in every page that keeps its errors), and no pictures of an element (its
// top rows come back black: a picture of the whole window is cut instead).
import { spawn, execFile, execFileSync } from "node:child_process";
import { promisify } from "node:util";
import { createServer } from "node:net";
import { writeFile } from "node:fs/promises";
import { Builder } from "selenium-webdriver";
import { decodePng, encodePng } from "./png.mjs";

const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const errorsKey = "unitmenu-test-errors";

// What the test server puts at the top of every page: the page's errors kept in its tab's session
// storage (so that a reload keeps them too), for the test to read.
export const errorRecorder = `<script>(() => {
  const keep = (kind, text) => {
    const kept = JSON.parse(sessionStorage.getItem("${errorsKey}") ?? "[]");
    sessionStorage.setItem("${errorsKey}", JSON.stringify([...kept, { kind, text }]));
  };
  const error = console.error.bind(console);
  console.error = (...parts) => { keep("console", parts.map(String).join(" ")); error(...parts); };
  addEventListener("error", (event) => keep("pageerror", String(event.error ?? event.message)));
  addEventListener("unhandledrejection", (event) => keep("pageerror", String(event.reason)));
})();</script>`;

// Playwright's key names as the X server's (xdotool's) key names; a character is its own key.
const keyNames = {
  Enter: "Return", Escape: "Escape", Tab: "Tab", Backspace: "BackSpace", Delete: "Delete",
  Insert: "Insert", Home: "Home", End: "End", PageUp: "Prior", PageDown: "Next",
  ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right",
  Shift: "shift", Control: "ctrl", Alt: "alt", Meta: "super",
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, `F${i + 1}`])),
};
const characterNames = { "\r": "Return", "\n": "Return", " ": "space", ".": "period", ",": "comma", "-": "minus", "+": "plus", "/": "slash" };
const characterKey = (character) =>
  characterNames[character] ?? (/^[A-Za-z0-9]$/.test(character) ? character : `U${character.codePointAt(0).toString(16).padStart(4, "0")}`);
const xKey = (name) => keyNames[name] ?? characterKey(name);

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    }).on("error", reject);
  });
}

// A virtual X server on a display that is free: Xvfb names it once it listens.
function startXvfb() {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "2560x1600x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  return new Promise((resolve, reject) => {
    let said = "";
    server.on("error", reject);
    server.on("exit", (code) => reject(new Error(`Xvfb ended (${code}) before it listened`)));
    server.stdio[3].on("data", (data) => {
      said += data;
      if (said.endsWith("\n")) resolve({ display: `:${said.trim()}`, stop: () => server.kill() });
    });
  });
}

async function startDriver(display) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
  const url = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; ++tries) {
    try {
      await fetch(`${url}/status`);
      break;
    } catch (error) {
      if (tries > 200) throw new Error(`WebKitWebDriver does not answer: ${error.message}`);
      await sleep(25);
    }
  }
  return { url, stop: () => driver.kill() };
}

// The window takes the keys: its X window focused (the driver's keys go to the focused window).
function focusWindow(display) {
  const env = { ...process.env, DISPLAY: display };
  const windows = execFileSync("xdotool", ["search", "--sync", "--onlyvisible", "--class", "MiniBrowser"], { env, encoding: "utf8" })
    .trim().split("\n");
  execFileSync("xdotool", ["windowfocus", "--sync", windows[windows.length - 1]], { env });
}

export async function launchWebKit() {
  const x = await startXvfb();
  const server = await startDriver(x.display);
  let open = null; // the one session
  return {
    async newContext({ viewport = { width: 800, height: 600 }, deviceScaleFactor = 1, hasTouch = false, javaScriptEnabled = true } = {}) {
      if (deviceScaleFactor !== 1 || hasTouch || !javaScriptEnabled)
        throw new Error("WebKitGTK's WebDriver makes no other device scale, no touch screen and keeps JavaScript on");
      if (open) throw new Error("WebKitGTK's WebDriver has one session at a time: close the last context first");
      const driver = await new Builder().usingServer(server.url).withCapabilities({
        browserName: "MiniBrowser",
        "webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] },
      }).build();
      open = driver;
      await driver.manage().setTimeouts({ script: 60000 });
      const page = new WebKitPage(driver, x.display);
      await page.fitWindow(viewport);
      focusWindow(x.display);
      return {
        newPage: async () => page,
        // WebDriver has no offline mode: the tests close the site's server as well.
        setOffline: async () => {},
        close: async () => {
          open = null;
          await driver.quit();
        },
      };
    },
    version: async () => execFileSync(miniBrowser, ["--version"], { encoding: "utf8" }).trim(),
    async close() {
      if (open) await open.quit().catch(() => {});
      server.stop();
      x.stop();
    },
  };
}

// Playwright's "disabled" animations: none run while the picture is taken (the cursor lit).
const stillStyle = "*, *::before, *::after { animation: none !important; }";

// A function of the page's, run in it with one argument: its result as JSON gives it (a result
// that is no plain value is undefined, as in Playwright).
const inPage = (fn) => `return Promise.resolve((${fn})(arguments[0])).then((value) => {
  try { return JSON.parse(JSON.stringify(value)); } catch { return undefined; }
});`;

class WebKitPage {
  constructor(driver, display) {
    this.driver = driver;
    this.handlers = { console: [], pageerror: [] };
    this.waits = 0; // the waits begun, each its watcher's name
    this.keyboard = {
      // "Alt+n": the modifiers held around the key.
      press: (combination) => {
        const keys = combination.split("+").map((key) => (key === "" ? "+" : key));
        return this.keys(display, [keys.map(xKey).join("+")]);
      },
      type: (text) => this.keys(display, [...text].map(characterKey)),
    };
  }

  // The keys pressed as a user would, through the X server into the focused window, and waited
  // for until the page has had each one's keyup (a modifier's only where it is pressed alone).
  // WebKitGTK's WebDriver now and then answers a key action with an error that says nothing, and
  // whether the key arrived then is not known: a retry could type it twice.
  async keys(display, chords) {
    const kind = (key) => (["Shift", "Control", "Alt", "Meta", "AltGraph"].includes(key) ? "modifier" : "key");
    const counted = chords.every((chord) => /^(shift|ctrl|alt|super)$/.test(chord)) ? "modifier" : "key";
    const taken = () => this.driver.executeScript(`const counted = arguments[0];
      window.unitmenuTestKeyups ??= (addEventListener("keyup", (event) => ++window.unitmenuTestKeyups[(${kind})(event.key)],
        { capture: true }), { key: 0, modifier: 0 });
      return window.unitmenuTestKeyups[counted];`, counted);
    const wanted = (await taken()) + chords.length;
    await promisify(execFile)("xdotool", ["key", "--delay", "12", ...chords], { env: { ...process.env, DISPLAY: display } });
    const deadline = Date.now() + 10000;
    for (let seen; (seen = await taken()) < wanted; await sleep(5))
      if (Date.now() > deadline) throw new Error(`the page had ${seen - wanted + chords.length} of the ${chords.length} keys ${chords.join(" ")} in 10 s`);
  }

  // The window made as large as it must be for the page to have this viewport: its frame's size
  // taken from the window as it opened, and the page's size waited for (the X server may answer
  // late on a busy machine).
  async fitWindow({ width, height }) {
    const inner = () => this.driver.executeScript("return [innerWidth, innerHeight]");
    const [openWidth, openHeight] = await inner();
    const open = await this.driver.manage().window().getRect();
    const wanted = { width: open.width - openWidth + width, height: open.height - openHeight + height };
    const deadline = Date.now() + 20000;
    for (let asked = 0; Date.now() < deadline; await sleep(50)) {
      const [innerWidth, innerHeight] = await inner();
      if (innerWidth === width && innerHeight === height) return;
      if (Date.now() - asked > 2000) {
        await this.driver.manage().window().setRect(wanted);
        asked = Date.now();
      }
    }
    throw new Error(`the window does not take a viewport of ${width} x ${height}`);
  }

  on(event, handler) {
    this.handlers[event].push(handler);
  }

  // The errors the page's recorder kept since the last time, handed to the handlers.
  async flushErrors() {
    const kept = await this.driver.executeScript(`const kept = JSON.parse(sessionStorage.getItem("${errorsKey}") ?? "[]");
      sessionStorage.removeItem("${errorsKey}");
      return kept;`);
    for (const { kind, text } of kept) {
      for (const handler of this.handlers[kind]) handler(kind === "console" ? { type: () => "error", text: () => text } : new Error(text));
    }
  }

  goto(url) {
    return this.driver.get(url);
  }
  reload() {
    return this.driver.navigate().refresh();
  }
  addInitScript() {
    throw new Error("WebKitGTK's WebDriver runs no script before a page loads");
  }
  evaluate(fn, arg) {
    return this.driver.executeScript(inPage(fn), arg);
  }
  // Polled in the page by a watcher that stays there between the driver's calls (so that a state
  // that comes and goes between two of them, a notice of 700 ms on a busy machine, is not missed),
  // and asked a second at a time, so that a page that goes (a reload) is waited past with a new
  // watcher, as is one whose scripts have not run yet (the driver may hand it over before they
  // have, on a busy machine): an error in the test is thrown only once the time is up.
  async waitForFunction(fn, arg, { timeout = 30000, polling = "raf" } = {}) {
    const deadline = Date.now() + timeout;
    const id = `wait-${++this.waits}`;
    const poll = `const [id, arg, polling, round] = arguments[0];
      const waits = (window.unitmenuTestWaits ??= {});
      const watch = (waits[id] ??= (() => {
        const watcher = { met: false, error: null };
        const test = ${fn};
        const go = async () => {
          try {
            if (await test(arg)) {
              watcher.met = true;
              return;
            }
          } catch (error) {
            watcher.error = String(error);
          }
          polling === "raf" ? requestAnimationFrame(go) : setTimeout(go, polling);
        };
        go();
        return watcher;
      })());
      const until = performance.now() + round;
      return new Promise((resolve) => {
        const check = () => {
          if (watch.met) delete waits[id];
          if (watch.met || performance.now() > until) resolve({ met: watch.met, error: watch.error });
          else setTimeout(check, 5);
        };
        check();
      });`;
    let last = null;
    while (Date.now() < deadline) {
      try {
        const { met, error } = await this.driver.executeScript(poll, [id, arg, polling, Math.min(1000, deadline - Date.now())]);
        if (met) return;
        last = error ?? null;
      } catch (error) {
        last = error.message;
        await sleep(50);
      }
    }
    throw new Error(`waitForFunction: ${timeout} ms passed${last ? ` (${last})` : ""}: ${fn}`);
  }
  waitForTimeout(milliseconds) {
    return sleep(milliseconds);
  }
  // The window as it stands after two frames more (so that the last change is drawn).
  async windowPicture(animations) {
    const still = animations === "disabled";
    await this.driver.executeScript(`return new Promise((resolve) => {
      if (arguments[0]) {
        const style = document.createElement("style");
        style.id = "unitmenu-test-still";
        style.textContent = ${JSON.stringify(stillStyle)};
        document.head.appendChild(style);
      }
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)));
      setTimeout(() => resolve(false), 10000);
    });`, still).then((drawn) => {
      if (!drawn) throw new Error("WebKit drew no frame in 10 s");
    });
    try {
      return decodePng(Buffer.from(await this.driver.takeScreenshot(), "base64"));
    } finally {
      if (still) await this.driver.executeScript(`document.getElementById("unitmenu-test-still")?.remove();`);
    }
  }
  async screenshot({ clip, path, animations = "allow" } = {}) {
    const picture = await this.windowPicture(animations);
    const png = encodePng(picture, clip);
    if (path) await writeFile(path, png);
    return png;
  }
  locator(selector) {
    return new WebKitLocator(this, `document.querySelector(${JSON.stringify(selector)})`);
  }
  // Buttons by their text, as Playwright's getByRole("button", { name }) finds them.
  getByRole(role, { name, exact = false }) {
    if (role !== "button") throw new Error(`getByRole(${role}): only buttons here`);
    return new WebKitLocator(this, `[...document.querySelectorAll("button")].find((button) => {
      const text = button.textContent.trim();
      return ${exact} ? text === ${JSON.stringify(name)} : text.toLowerCase().includes(${JSON.stringify(name.toLowerCase())});
    })`);
  }
}

class WebKitLocator {
  constructor(page, finder) {
    this.page = page;
    this.finder = finder;
  }
  // fn(element, arg) in the page; an element that is not there is an error, as in Playwright.
  evaluate(fn, arg) {
    return this.page.driver.executeScript(`const element = ${this.finder};
      if (!element) throw new Error("no such element");
      ${inPage(`(arg) => (${fn})(element, arg)`)}`, arg);
  }
  async element() {
    const element = await this.page.driver.executeScript(`return ${this.finder};`);
    if (!element) throw new Error("no such element");
    return element;
  }
  async boundingBox() {
    return this.evaluate((element) => {
      const { x, y, width, height } = element.getBoundingClientRect();
      return { x, y, width, height };
    });
  }
  async isVisible() {
    return this.page.driver.executeScript(`const element = ${this.finder};
      if (!element) return false;
      const box = element.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(element).visibility !== "hidden";`);
  }
  textContent() {
    return this.evaluate((element) => element.textContent);
  }
  async click() {
    await (await this.element()).click();
  }
  tap() {
    throw new Error("WebKitGTK's WebDriver makes no touch screen");
  }
  async screenshot({ path, animations = "allow" } = {}) {
    const box = await this.boundingBox();
    const clip = { x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width), height: Math.round(box.height) };
    return this.page.screenshot({ clip, path, animations });
  }
}
