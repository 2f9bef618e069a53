// The site as a web app: its manifest and icons, installable; kept by its service worker for use
// offline, each build in a cache of its own; and the one line it shows where the browser runs
// no JavaScript or no WebAssembly.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { resolve } from "node:path";
import { launch, openProgram, siteDir, waitForText, cannot, palette } from "./screen.mjs";
import { serve } from "./server.mjs";

let session;
before(async () => { session = await launch(); });
after(() => session.close());

const hex = (colour) => "#" + colour.toString(16).padStart(6, "0").toUpperCase();

describe("the web app", () => {
  test("the manifest names the page, its start and its icons, each of the size it says", async () => {
    const manifest = JSON.parse(await readFile(resolve(siteDir, "manifest.webmanifest"), "utf8"));
    assert.equal(manifest.name, "unitmenu");
    assert.equal(manifest.display, "standalone");
    assert.equal(manifest.start_url, "./");
    const sizes = manifest.icons.map((icon) => icon.sizes).sort();
    assert.deepEqual(sizes, ["192x192", "512x512", "any"]);
    for (const icon of manifest.icons) {
      const bytes = await readFile(resolve(siteDir, icon.src));
      if (icon.type === "image/png") {
        assert.equal(bytes.toString("latin1", 1, 4), "PNG", icon.src);
        const [width, height] = [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
        assert.equal(`${width}x${height}`, icon.sizes, icon.src);
        // Its two colours, the main menu's: bright white on blue.
        const plte = bytes.indexOf("PLTE");
        const colours = [0, 1].map((i) => bytes.readUIntBE(plte + 4 + 3 * i, 3));
        assert.deepEqual(colours, [palette[1], palette[15]], icon.src);
      } else {
        const svg = bytes.toString("utf8");
        assert.match(svg, new RegExp(`fill="${hex(palette[1])}"`));
        assert.match(svg, new RegExp(`fill="${hex(palette[15])}"`));
      }
    }
  });

  test("chromium finds the page installable", { skip: cannot.installability }, async () => {
    const program = await openProgram(session);
    try {
      const { page } = program;
      await page.evaluate(() => navigator.serviceWorker.ready);
      const cdp = await page.context().newCDPSession(page);
      const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
      // The test's context is a private one, where nothing installs: that alone may stand.
      assert.deepEqual(installabilityErrors.filter((error) => error.errorId !== "in-incognito"), []);
      const { errors } = await cdp.send("Page.getAppManifest");
      assert.deepEqual(errors, []);
    } finally {
      await program.close();
    }
  });
});

// Once the service worker has the site and is in charge of the page.
const keptForOffline = (page) => page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 });

describe("offline", () => {
  // The network gone twice over: the context set offline, and the site's server closed (which
  // is all firefox's WebDriver BiDi can do).
  test("after one visit the page opens without a network", async () => {
    const site = await serve(siteDir);
    const context = await session.browser.newContext({ viewport: { width: 800, height: 600 } });
    try {
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (error) => errors.push(String(error)));
      await page.goto(site.url);
      await keptForOffline(page);
      await context.setOffline(true);
      await site.close();
      assert.equal(await page.evaluate(() => fetch("Px_IBM_VGA9.ttf?as-kept").then(() => "from the cache", () => "refused")), "from the cache");
      await page.reload();
      await page.waitForFunction(() => window.unitmenu.status() === "running");
      await waitForText(page, 19, 25, "PLEASE");
      await page.keyboard.press("1");
      await waitForText(page, 17, 26, "PLEASE ENTER YOUR CHOICE");
      await page.flushErrors?.();
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      await site.close();
    }
  });

  // Behind a server that lets browsers keep every file for a year, unasked: the next build's
  // worker fetches its files past the HTTP cache, says that it is ready while a conversion goes
  // on, which it leaves alone; the offer taken, the page is the new build's, and its cache the
  // only one.
  test("a new build is offered once kept, and reloading gives its files, past an HTTP cache that keeps the old", async () => {
    let build = 1;
    // The next build: another service worker, its cache named anew, and a page that says so.
    const nextBuild = (path, body) => {
      if (build === 1) return body;
      if (path === "/sw.js") return Buffer.from(body.toString("utf8").replace(/unitmenu-[0-9a-f]+/, "unitmenu-nextbuild"));
      if (path === "/" || path === "/index.html") return Buffer.from(body.toString("utf8").replace("<html lang=\"en\">", "<html lang=\"en\" data-build=\"2\">"));
      return body;
    };
    const site = await serve(siteDir, { rewrite: nextBuild, headers: { "Cache-Control": "public, max-age=31536000, immutable" } });
    const context = await session.browser.newContext({ viewport: { width: 800, height: 600 } });
    try {
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (error) => errors.push(String(error)));
      await page.goto(site.url);
      await keptForOffline(page);
      const first = await page.evaluate(() => caches.keys());
      assert.equal(first.length, 1);
      assert.match(first[0], /^unitmenu-[0-9a-f]{16}$/);
      build = 2;
      await page.reload();
      await page.waitForFunction(() => window.unitmenu?.status() === "running");
      await waitForText(page, 19, 25, "PLEASE");
      await page.keyboard.type("11");
      await waitForText(page, 12, 17, "PLEASE ENTER A VALUE IN DEGREES CELCIUS");
      await page.waitForFunction(() => document.getElementById("update").textContent !== "", null, { timeout: 10000 });
      assert.equal(await page.locator("#update").evaluate((offer) => offer.innerText.trim()), "A new version is ready — reload");
      assert.equal(await page.evaluate(() => document.documentElement.dataset.build ?? "1"), "1", "the page reloaded by itself");
      assert.equal(await page.evaluate(() => document.activeElement.id), "screen");
      await page.keyboard.type("100\r");
      await waitForText(page, 13, 17, "100.000");
      await page.getByRole("button", { name: "reload", exact: true }).click();
      await page.waitForFunction(() => document.documentElement.dataset.build === "2" && window.unitmenu?.status() === "running", null, { timeout: 10000 });
      await page.waitForFunction(async () => {
        const names = await caches.keys();
        return names.length === 1 && names[0] === "unitmenu-nextbuild";
      }, null, { timeout: 10000, polling: 50 });
      await page.flushErrors?.();
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      await site.close();
    }
  });
});

describe("where the program cannot run", () => {
  // What the page shows, as a reader sees it.
  const shown = (page) => page.locator("body").evaluate((body) => body.innerText.trim());

  test("without JavaScript: one line that says so, and nothing else", { skip: cannot.noJavaScript }, async () => {
    const context = await session.browser.newContext({ javaScriptEnabled: false });
    try {
      const page = await context.newPage();
      await page.goto(session.site.url);
      assert.equal(await page.locator("body").innerText(),
        "unitmenu runs in the page as WebAssembly, and that needs JavaScript, which is off here.");
    } finally {
      await context.close();
    }
  });

  test("without WebAssembly: one line that says so, and nothing else", { skip: cannot.scriptBeforeLoad }, async () => {
    const program = await openProgram(session, {
      running: false,
      before: (page) => page.addInitScript(() => { delete globalThis.WebAssembly; }),
    });
    try {
      const { page } = program;
      await page.waitForFunction(() => window.unitmenu.status() === "failed");
      assert.equal(await shown(page), "unitmenu runs in the page as WebAssembly, which this browser does not run or has turned off.");
      assert.deepEqual(program.errors, []);
    } finally {
      await program.close();
    }
  });
});
