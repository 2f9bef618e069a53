// The alert in a real browser: the samples that the page's audio graph puts out, recorded by a
// node behind the tones' node, are 2500 Hz then 1500 Hz, 200 ms each.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, openProgram, waitForText, isWebKit } from "./screen.mjs";
import { startRecording, soundAfterKey } from "./recorder.mjs";

let session;
before(async () => { session = await launch(); });
after(() => session.close());

// The sound's stretches: where each tone starts and ends, and its frequency from the rising
// edges in between.
function tones(samples, rate) {
  const rising = [];
  for (let i = 1; i < samples.length; ++i) if (samples[i - 1] <= 0 && samples[i] > 0) rising.push(i);
  const audible = samples.map((s) => Math.abs(s) > 0.01);
  const first = audible.indexOf(true), last = audible.lastIndexOf(true);
  const periods = [];
  for (let i = 1; i < rising.length; ++i) periods.push({ at: rising[i - 1], length: rising[i] - rising[i - 1] });
  // The change: the first period much longer than the first tone's.
  const change = periods.find((p) => p.length > 26);
  const frequency = (from, to) => {
    const inside = rising.filter((r) => r >= from && r <= to);
    return ((inside.length - 1) * rate) / (inside[inside.length - 1] - inside[0]);
  };
  return {
    first: { start: first, end: change.at, hertz: frequency(first + 480, change.at - 480) },
    second: { start: change.at, end: last, hertz: frequency(change.at + 480, last - 480) },
  };
}

// The recording's two tones: 2500 Hz then 1500 Hz, 200 ms each, at the synth's level.
function assertAlert(samples, rate) {
  assert.equal(rate, 48000);
  const found = tones(samples, rate);
  const ms = (frames) => (frames * 1000) / rate;
  assert.ok(Math.abs(found.first.hertz - 2500) < 5, `first tone ${found.first.hertz} Hz`);
  assert.ok(Math.abs(found.second.hertz - 1500) < 5, `second tone ${found.second.hertz} Hz`);
  // Each tone to within a period and the fades (4 ms) of 200 ms: the program's times, exactly.
  const firstLength = ms(found.first.end - found.first.start);
  const secondLength = ms(found.second.end - found.second.start);
  assert.ok(Math.abs(firstLength - 200) < 3, `first tone ${firstLength} ms`);
  assert.ok(Math.abs(secondLength - 200) < 5, `second tone ${secondLength} ms`);
  const peak = Math.max(...samples.map(Math.abs));
  assert.ok(peak > 0.2 && peak < 0.3, `peak ${peak}`);
}

const recording = (page) => page.evaluate(() => ({ samples: window.recorded, rate: window.unitmenu.audio.context.sampleRate }));

// A known fault, reported until mended: on a busy machine (two cores, both kept busy) WebKit's
// audio thread takes a change of tone later than the 60 ms it is sent ahead (the page sends it
// within 4 ms of its time), and the first tone comes out 260-340 ms long.
const lateInWebKit = { todo: isWebKit && "on a busy machine WebKit may take the change of tone late" };

test("an invalid choice sounds 2500 Hz, then 1500 Hz, 200 ms each", lateInWebKit, async () => {
  const program = await openProgram(session);
  const { page } = program;
  try {
    await waitForText(page, 19, 25, "PLEASE");
    // A touch on the screen lets the page sound, as a key would; the recording starts before
    // the key that sounds.
    await page.locator("#screen").click();
    await startRecording(page);
    await page.keyboard.press("5");
    await waitForText(page, 25, 20, "THAT'S NOT ON THE MENU");
    await page.waitForTimeout(1200);
    const { samples, rate } = await recording(page);
    assertAlert(samples, rate);
    await page.flushErrors?.();
    assert.deepEqual(program.errors, []);
  } finally {
    await program.close();
  }
});

// The tones' graph is made with the page: the first key, which is also what lets the page sound,
// only has to resume it. (How soon the sound follows the key is the benchmark's to measure.)
test("the first key of all sounds the whole alert, the graph ready before it", lateInWebKit, async (t) => {
  const program = await openProgram(session);
  const { page } = program;
  try {
    await waitForText(page, 19, 25, "PLEASE");
    await startRecording(page);
    await page.keyboard.press("5");
    t.diagnostic(`first alert heard ${(await soundAfterKey(page)).toFixed(1)} ms after its key`);
    await waitForText(page, 25, 20, "THAT'S NOT ON THE MENU");
    await page.waitForTimeout(1200);
    const { samples, rate } = await recording(page);
    assertAlert(samples, rate);
    await page.flushErrors?.();
    assert.deepEqual(program.errors, []);
  } finally {
    await program.close();
  }
});
