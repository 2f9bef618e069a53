// The three engines the page's tests run in, Debian's own browsers (no browser is downloaded):
// chromium through Playwright, firefox-esr through Puppeteer over WebDriver BiDi, WebKitGTK
// through Selenium over its WebDriver (webkit.mjs). UNITMENU_ENGINE says which (chromium unless
// told). Firefox's and WebKit's pages are wrapped in the part of Playwright's page that the tests
// use, so that one test reads the same in each.
import { chromium } from "playwright-core";
import puppeteer from "puppeteer-core";
import { execFileSync } from "node:child_process";
import { errorRecorder, launchWebKit } from "./webkit.mjs";

export const engineName = process.env.UNITMENU_ENGINE ?? "chromium";
if (!["chromium", "firefox", "webkit"].includes(engineName)) throw new Error(`UNITMENU_ENGINE=${engineName}: chromium, firefox or webkit`);
export const isChromium = engineName === "chromium";
export const isWebKit = engineName === "webkit";

// What the engine's driver cannot do, as the reason a test that needs it skips; false where it can.
const driverName = isWebKit ? "WebKitGTK's WebDriver" : "firefox's WebDriver BiDi";
export const cannot = {
  touch: !isChromium && `${driverName} emulates no touch screen`,
  deviceScale: isWebKit && `${driverName} sets no device scale factor`,
  scriptBeforeLoad: isWebKit && `${driverName} runs no script before a page loads`,
  noJavaScript: !isChromium && `${driverName} cannot turn JavaScript off for a page`,
  accessibilityTree: !isChromium && "chromium's accessibility tree",
  installability: !isChromium && "chromium's installability check",
};

// What the test server puts into every page, for a driver that cannot see the page's console.
export const pageScript = isWebKit ? errorRecorder : "";

const systemBrowser = (names) =>
  execFileSync("sh", ["-c", names.map((name) => `command -v ${name}`).join(" || ")], { encoding: "utf8" }).trim();

// The system's chromium, whatever its path.
export const chromiumPath = () => systemBrowser(["chromium", "chromium-browser"]);

// A browser: newContext(options) gives { newPage(), close() }, as Playwright's does.
export async function launchBrowser() {
  if (isWebKit) return launchWebKit();
  if (isChromium) {
    return chromium.launch({
      executablePath: chromiumPath(),
      args: ["--no-sandbox", "--autoplay-policy=user-gesture-required"],
    });
  }
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: systemBrowser(["firefox-esr", "firefox"]),
    headless: true,
    protocol: "webDriverBiDi",
    // No sound card here: firefox's stand-in output runs the audio graph at the real rate, so
    // that the tones can be recorded as in chromium (whose headless output is a stand-in too).
    extraPrefsFirefox: { "media.cubeb.force_mock_context": true },
  });
  return {
    async newContext({ viewport = { width: 800, height: 600 }, deviceScaleFactor = 1, hasTouch = false, isMobile = false } = {}) {
      const context = await browser.createBrowserContext();
      return {
        async newPage() {
          const page = await context.newPage();
          await page.setViewport({ ...viewport, deviceScaleFactor, hasTouch, isMobile });
          return new FirefoxPage(page);
        },
        setOffline: async (offline) => {
          for (const page of await context.pages()) await page.setOfflineMode(offline);
        },
        close: () => context.close(),
      };
    },
    version: () => browser.version(),
    close: () => browser.close(),
  };
}

// What the tests take of a Playwright page, on a Puppeteer one.
class FirefoxPage {
  constructor(page) {
    this.page = page;
    this.keyboard = {
      // "Alt+n": the modifiers held around the key.
      press: async (combination) => {
        const keys = combination.split("+").map((key) => (key === "" ? "+" : key));
        const key = keys.pop();
        for (const held of keys) await page.keyboard.down(held);
        await page.keyboard.press(key);
        for (const held of keys.reverse()) await page.keyboard.up(held);
      },
      type: (text) => page.keyboard.type(text),
    };
  }

  on(event, handler) {
    if (event === "console") this.page.on("console", (message) => handler({ type: () => message.type(), text: () => message.text() }));
    else this.page.on(event, handler);
  }

  goto(url) {
    return this.page.goto(url);
  }
  reload() {
    return this.page.reload();
  }
  addInitScript(script) {
    return this.page.evaluateOnNewDocument(script);
  }
  evaluate(fn, arg) {
    return this.page.evaluate(fn, arg);
  }
  // In rounds of a second, each in the page that stands then: Puppeteer's wait over BiDi stays
  // with a page that a reload has replaced when the reload comes after the wait began (as the
  // page's own "Run it again" does on a busy machine), and would never see the new one.
  async waitForFunction(fn, arg, { timeout = 30000, polling = "raf" } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const round = Math.max(Math.min(1000, deadline - Date.now()), 1);
      try {
        return await this.page.waitForFunction(fn, { timeout: round, polling }, arg);
      } catch (error) {
        if (Date.now() >= deadline) throw error.name === "TimeoutError" ? new Error(`waitForFunction: ${timeout} ms passed: ${fn}`) : error;
        if (error.name !== "TimeoutError") await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
  }
  waitForTimeout(milliseconds) {
    return new Promise((resolve) => setTimeout(resolve, milliseconds));
  }
  async screenshot({ clip, animations = "allow" } = {}) {
    const style = animations === "disabled" ? await this.page.addStyleTag({ content: stillStyle }) : null;
    try {
      return Buffer.from(await this.page.screenshot(clip ? { clip } : {}));
    } finally {
      if (style) await style.evaluate((node) => node.remove());
    }
  }
  locator(selector) {
    return new FirefoxLocator(this.page, () => this.page.$(selector));
  }
  // Buttons by their text, as Playwright's getByRole("button", { name }) finds them.
  getByRole(role, { name, exact = false }) {
    if (role !== "button") throw new Error(`getByRole(${role}): only buttons here`);
    return new FirefoxLocator(this.page, () => this.page.evaluateHandle(([name, exact]) =>
      [...document.querySelectorAll("button")].find((button) => {
        const text = button.textContent.trim();
        return exact ? text === name : text.toLowerCase().includes(name.toLowerCase());
      }) ?? null, [name, exact]).then((handle) => handle.asElement()));
  }
}

// Playwright's "disabled" animations: none run while the picture is taken (the cursor lit).
const stillStyle = "*, *::before, *::after { animation: none !important; }";

class FirefoxLocator {
  constructor(page, find) {
    this.page = page;
    this.find = find;
  }
  async element() {
    const element = await this.find();
    if (!element) throw new Error("no such element");
    return element;
  }
  async screenshot({ path, animations = "allow" } = {}) {
    const element = await this.element();
    const style = animations === "disabled" ? await this.page.addStyleTag({ content: stillStyle }) : null;
    try {
      return Buffer.from(await element.screenshot(path ? { path } : {}));
    } finally {
      if (style) await style.evaluate((node) => node.remove());
    }
  }
  async boundingBox() {
    return (await this.element()).boundingBox();
  }
  async isVisible() {
    const element = await this.find();
    return element ? element.isVisible() : false;
  }
  async textContent() {
    return (await this.element()).evaluate((node) => node.textContent);
  }
  async click() {
    return (await this.element()).click();
  }
  async tap() {
    return (await this.element()).tap();
  }
  async evaluate(fn, arg) {
    return (await this.element()).evaluate(fn, arg);
  }
}
