// The benchmark's rows for the program in the browser (scripts/bench, through scripts/web
// --bench): the page load to the main menu drawn beside a static floor page, the bytes of the
// site, key to the screen changed, and the CPU of the whole browser while the page is idle.
// Prints a Markdown table. --quick takes fewer samples.
import { cp, mkdir, readFile, readdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "../../tests/web/node_modules/playwright-core/index.mjs";
import { chromiumPath, siteDir, waitForText } from "../../tests/web/screen.mjs";
import { serve } from "../../tests/web/server.mjs";
import { startRecording, soundAfterKey } from "../../tests/web/recorder.mjs";

const quick = process.argv.includes("--quick");
const here = dirname(fileURLToPath(import.meta.url));
const floorDir = resolve(siteDir, "../bench-floor");
const frameMs = 1000 / 60;

const rows = [];
const row = (measurement, figure, beside, ratio, target, verdict) =>
  rows.push([measurement, figure, beside, ratio, target, verdict]);

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
const median = (values) => quantile(values, 0.5);
const ms = (value) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

// The floor: the main menu as a static page, beside the program's own stylesheet and font.
async function makeFloor() {
  await mkdir(floorDir, { recursive: true });
  await cp(resolve(here, "floor.html"), resolve(floorDir, "index.html"));
  for (const file of ["page.css", "Px_IBM_VGA9.ttf"]) await cp(resolve(siteDir, file), resolve(floorDir, file));
}

// The main menu's prompt drawn in the loaded font, seen at an animation frame: ms since the
// navigation began.
const drawn = () =>
  document.querySelectorAll("#rows > div")[18]?.textContent.includes("PLEASE ENTER YOUR CHOICE") &&
  document.fonts.check('16px "PC VGA"');

// One load: when the main menu's first frame showed, when the program ran (the page takes
// keys from the start, and the program answers them from then), and the bytes that had come
// in by the first frame (the navigation and every resource finished by then), of which the
// frame itself needs the page, its stylesheet and the font.
async function loadOnce(browser, url) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const page = await context.newPage();
  await page.goto(url, { waitUntil: "commit" });
  await page.waitForFunction(drawn, null, { polling: "raf" });
  const first = await page.evaluate(() => {
    const at = performance.now();
    const entries = [...performance.getEntriesByType("navigation"), ...performance.getEntriesByType("resource")]
      .filter((entry) => entry.responseEnd > 0 && entry.responseEnd <= at);
    const needed = entries.filter((entry) => /(\/|\.html|\.css|\.ttf)$/.test(new URL(entry.name).pathname));
    const sum = (list, size) => list.reduce((total, entry) => total + entry[size], 0);
    return {
      at,
      sent: sum(entries, "encodedBodySize"),
      neededSent: sum(needed, "encodedBodySize"),
      neededUnpacked: sum(needed, "decodedBodySize"),
      files: entries.map((entry) => new URL(entry.name).pathname.slice(1) || "index.html"),
    };
  });
  // (The floor page has no program.)
  let running = null;
  if (await page.evaluate(() => window.unitmenu !== undefined)) {
    await page.waitForFunction(() => window.unitmenu.status() === "running", null, { polling: "raf" });
    running = await page.evaluate(() => performance.now());
  }
  await context.close();
  return { ...first, running };
}

async function pageLoad(browser, site, floor) {
  const runs = quick ? 5 : 21;
  // In turn, so that both meet the same machine.
  const program = [], static_ = [];
  for (let i = 0; i < runs; ++i) {
    program.push(await loadOnce(browser, site.url));
    static_.push(await loadOnce(browser, floor.url));
  }
  const firstFrame = program.map((load) => load.at), floorFrame = static_.map((load) => load.at);
  const ratio = median(firstFrame) / median(floorFrame);
  row(`web: page load to the main menu's first frame, 127.0.0.1, gzip, empty cache (median of ${runs})`,
    `${ms(median(firstFrame))} (p90 ${ms(quantile(firstFrame, 0.9))})`,
    `static floor page ${ms(median(floorFrame))}`, `${ratio.toFixed(2)}×`, "≤ 1.5× the floor",
    ratio <= 1.5 ? "met" : `missed by ${ms(median(firstFrame) - 1.5 * median(floorFrame))}`);
  const running = program.map((load) => load.running);
  row(`web: page load to the program running, keys answered (median of ${runs})`,
    `${ms(median(running))} (p90 ${ms(quantile(running, 0.9))})`,
    `the first frame ${ms(median(firstFrame))}`, `${(median(running) / median(floorFrame)).toFixed(2)}× the floor`,
    "(to watch: keys typed before are kept)", "");
  const last = program[program.length - 1], floorLast = static_[static_.length - 1];
  row("web: bytes the main menu's first frame needs (page, stylesheet, font)", `${kib(last.neededSent)} gzip, ${kib(last.neededUnpacked)} unpacked`,
    `static floor page ${kib(floorLast.neededSent)} gzip, ${kib(floorLast.neededUnpacked)} unpacked`,
    `in by then, the program streaming in beside them: ${kib(last.sent)} gzip (${last.files.join(", ")})`, "(to watch)", "");
}

// What the browser fetched for the page to load, as sent (gzip) and unpacked.
async function bytes(browser, site) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const fetched = [];
  page.on("requestfinished", async (request) => {
    const response = await request.response();
    const sizes = await request.sizes();
    fetched.push({ path: new URL(request.url()).pathname, sent: sizes.responseBodySize, body: (await response.body()).length });
  });
  await page.goto(site.url);
  await page.waitForFunction(drawn, null, { polling: "raf" });
  await page.waitForTimeout(300);
  await context.close();
  const groups = [
    ["WebAssembly (program, tones)", /\.wasm$/],
    ["scripts (program, page's modules, worklet)", /(?<!\/sw)\.js$/],
    ["font", /\.ttf$/],
    ["page and stylesheet", /(\/|\.html|\.css)$/],
    ["web app (manifest, icons, service worker)", /(\.webmanifest|\.svg|\.png|\/sw\.js)$/],
  ];
  let sent = 0, unpacked = 0;
  for (const [name, pattern] of groups) {
    const files = fetched.filter((f) => pattern.test(f.path));
    const s = files.reduce((t, f) => t + f.sent, 0), u = files.reduce((t, f) => t + f.body, 0);
    sent += s;
    unpacked += u;
    row(`web: bytes at load: ${name}`, `${kib(s)} gzip`, `${kib(u)} unpacked`,
      files.map((f) => f.path.slice(1) || "index.html").join(", "), "(to watch)", "");
  }
  row("web: bytes at load: all", `${kib(sent)} gzip`, `${kib(unpacked)} unpacked`,
    "the tones' worklet and module once the first page is out; the service worker's copy of the site after", "(to watch)", "");
}

// From the key event (its time stamp, when the browser took it) to the page's rows changed, and
// to the next animation frame, the one that paints the change.
async function keyToScreen(browser, site) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const page = await context.newPage();
  await page.goto(site.url);
  await page.waitForFunction(drawn, null, { polling: "raf" });
  await page.evaluate(() => {
    window.keyTimes = [];
    let pending = null;
    window.addEventListener("keydown", (event) => { pending = { key: event.timeStamp }; }, true);
    new MutationObserver(() => {
      if (!pending || pending.changed) return;
      const record = pending;
      record.changed = performance.now();
      requestAnimationFrame(() => {
        record.frame = performance.now();
        window.keyTimes.push(record);
        pending = null;
      });
    }).observe(document.getElementById("rows"), { subtree: true, childList: true, characterData: true });
  });
  const press = async (key) => {
    const count = await page.evaluate(() => window.keyTimes.length);
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.keyTimes.length > n, count, { polling: 5 });
    await page.waitForTimeout(10);
  };
  const menuKeys = quick ? 40 : 200, rounds = quick ? 1 : 3;
  for (let i = 0; i < menuKeys; ++i) await press(i % 2 === 0 ? "1" : "3");
  const menu = await page.evaluate(() => window.keyTimes.splice(0));
  const entry = [];
  for (let round = 0; round < rounds; ++round) {
    await press("1");
    await press("1");
    await page.evaluate(() => { window.keyTimes.length = 0; });
    for (let i = 0; i < 78; ++i) await press(String(i % 10));
    entry.push(...(await page.evaluate(() => window.keyTimes.splice(0))));
    await page.keyboard.press("Enter");
    await waitForText(page, 17, 26, "PLEASE ENTER YOUR CHOICE", 10000);
    await press("3");
  }
  await context.close();
  const report = (name, times) => {
    const changed = times.map((t) => t.changed - t.key), frame = times.map((t) => t.frame - t.key);
    const p99 = quantile(changed, 0.99);
    row(`web: key to the screen changed, ${name} (${times.length} keys)`,
      `rows changed: median ${ms(median(changed))}, p99 ${ms(quantile(changed, 0.99))}`,
      `next frame: median ${ms(median(frame))}, p99 ${ms(quantile(frame, 0.99))}`, `slowest change ${ms(Math.max(...changed))}`, "rows changed: p99 within one frame (16.7 ms)",
      p99 <= frameMs ? "met" : `missed by ${ms(p99 - frameMs)}`);
  };
  report("in a menu, '1' and '3' in turn", menu);
  report("in the number entry", entry);
}

// From a key refused to its alert reaching the audio output: the first alert of a fresh page
// (the tones' graph made with the page, resumed at the key), and later ones, after the audio
// thread has stopped for silence and while it still runs.
async function alertOnsets(browser, site) {
  const runs = quick ? 3 : 9;
  const first = [], afterPause = [], running = [];
  const noticeGone = (page) => page.waitForFunction(() => !document.querySelectorAll("#rows > div")[24].textContent.trim(), null, { polling: 10 });
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    const page = await context.newPage();
    await page.goto(site.url);
    await page.waitForFunction(drawn, null, { polling: "raf" });
    await startRecording(page);
    await page.keyboard.press("5");
    first.push(await soundAfterKey(page));
    await noticeGone(page);
    await page.waitForFunction(() => window.unitmenu.audio.context.state === "suspended", null, { timeout: 5000, polling: 20 });
    await page.keyboard.press("5");
    afterPause.push(await soundAfterKey(page));
    await noticeGone(page);
    await page.keyboard.press("5");
    running.push(await soundAfterKey(page));
    await context.close();
  }
  const later = Math.max(median(afterPause), median(running));
  row(`web: key to its alert heard, the first of a fresh page (median of ${runs})`,
    `${ms(median(first))} (slowest ${ms(Math.max(...first))})`,
    `later alerts: after the audio thread stopped ${ms(median(afterPause))}, while it runs ${ms(median(running))}`,
    `${(median(first) / later).toFixed(2)}× the later`, "the first as prompt as later ones (within one frame)",
    median(first) <= later + frameMs ? "met" : `missed by ${ms(median(first) - later - frameMs)}`);
}

// The CPU time of every process below this one (the browser's), from /proc.
async function browserCpuMs(rootPid) {
  const tick = 10; // ms: USER_HZ is 100 on Linux
  const parents = new Map(), cpu = new Map();
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(name), Number(fields[1]));
      cpu.set(Number(name), (Number(fields[11]) + Number(fields[12])) * tick);
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  for (const [pid, time] of cpu) {
    if (pid === rootPid) continue;
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
      if (p === rootPid) { total += time; break; }
    }
  }
  return total;
}

async function idle(browser, site, floor) {
  const seconds = quick ? 3 : 10;
  // The browser's processes are this one's children and theirs.
  const pid = process.pid;
  const measure = async (name, url, before) => {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(drawn, null, { polling: "raf" });
    if (before) await before(page);
    await page.waitForTimeout(1500);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
    const start = await metrics(), cpuStart = await browserCpuMs(pid);
    await page.waitForTimeout(seconds * 1000);
    const end = await metrics(), cpuEnd = await browserCpuMs(pid);
    await context.close();
    return {
      name,
      cpu: cpuEnd - cpuStart,
      layouts: end.LayoutCount - start.LayoutCount,
      script: (end.ScriptDuration - start.ScriptDuration) * 1000,
    };
  };
  const floorIdle = await measure("floor", floor.url);
  const menu = await measure("main menu", site.url);
  const alert = await measure("after an alert", site.url, async (page) => {
    await page.keyboard.press("5");
    await waitForText(page, 19, 25, "PLEASE ENTER YOUR CHOICE");
    await page.waitForFunction(() => !document.querySelectorAll("#rows > div")[24].textContent.trim(), null, { polling: 50 });
  });
  for (const m of [menu, alert]) {
    row(`web: CPU of the whole browser, idle ${seconds} s, ${m.name}`, `${m.cpu} ms CPU, script ${m.script.toFixed(1)} ms, ${m.layouts} layouts`,
      `static floor page (same blinking cursor) ${floorIdle.cpu} ms CPU, ${floorIdle.layouts} layouts`,
      `${(m.cpu / Math.max(floorIdle.cpu, 1)).toFixed(2)}× the floor`,
      "no script, no layout; CPU ≤ 1.25× floor + 10 ms a second (the whole browser's is noisy)",
      m.script < 1 && m.layouts === 0 && m.cpu <= 1.25 * floorIdle.cpu + 10 * seconds ? "met" : "missed");
  }
}

const started = Date.now();
await makeFloor();
const browser = await chromium.launch({ executablePath: chromiumPath(), args: ["--no-sandbox"] });
const site = await serve(siteDir, { compress: true });
const floor = await serve(floorDir, { compress: true });
try {
  await pageLoad(browser, site, floor);
  await bytes(browser, site);
  await keyToScreen(browser, site);
  await alertOnsets(browser, site);
  await idle(browser, site, floor);
} finally {
  await browser.close();
  await site.close();
  await floor.close();
}

const header = ["measurement", "unitmenu", "beside it", "figure", "target", "verdict"];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => String(r[i]).length)));
const line = (cells) => "| " + cells.map((c, i) => String(c).padEnd(widths[i])).join(" | ") + " |";
console.log(line(header));
console.log("|" + widths.map((w) => "-".repeat(w + 2)).join("|") + "|");
rows.forEach((r) => console.log(line(r)));
console.log(`\n- The web rows: headless chromium ${browser.version()}, ran in ${Math.round((Date.now() - started) / 1000)} s.`);
