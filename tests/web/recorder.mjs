// The page's sound as it leaves the audio graph: a node behind the tones' node hands every block
// to the page, and the page notes when the first sound after a key reaches the output.
const recorder = `
registerProcessor("recorder", class extends AudioWorkletProcessor {
  process(inputs) {
    const channel = inputs[0][0];
    if (channel) this.port.postMessage({ frame: currentFrame, samples: channel.slice() });
    return true;
  }
});`;

// Once the page's tones' node is there (made with the page, before any key).
export async function startRecording(page) {
  await page.evaluate(async (source) => {
    const { audio } = window.unitmenu;
    while (!audio.node) await new Promise((resolve) => setTimeout(resolve, 10));
    const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    await audio.context.audioWorklet.addModule(url);
    const node = new AudioWorkletNode(audio.context, "recorder");
    window.recorded = [];
    window.soundAt = null; // the page's time when the first sound since the last key is heard
    window.keyAt = null;
    document.addEventListener("keydown", (event) => { window.keyAt = event.timeStamp; window.soundAt = null; }, true);
    node.port.onmessage = ({ data: { frame, samples } }) => {
      window.recorded.push(...samples);
      const first = samples.findIndex((s) => Math.abs(s) > 0.01);
      if (window.keyAt === null || window.soundAt !== null || first < 0) return;
      const { contextTime, performanceTime } = audio.context.getOutputTimestamp();
      window.soundAt = performanceTime + ((frame + first) / audio.context.sampleRate - contextTime) * 1000;
    };
    audio.node.connect(node);
    node.connect(audio.context.destination);
  }, recorder);
}

// Milliseconds from the last key to its sound reaching the output.
export async function soundAfterKey(page) {
  await page.waitForFunction(() => window.soundAt !== null, null, { timeout: 5000, polling: 10 });
  return page.evaluate(() => window.soundAt - window.keyAt);
}
