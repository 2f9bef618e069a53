// The tones through WebAudio: the program's square wave on the audio thread (tones-worklet.js
// running tones.wasm). The graph is made with the page, so that the first alert is as prompt
// as the rest; the browser lets it sound from the user's first key or touch.
export const audio = { context: null, node: null, waiting: [] };

const available = typeof AudioContext !== "undefined";

export function startAudio() {
  if (!available || audio.context) return;
  const context = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
  audio.context = context;
  const wasm = fetch("tones.wasm").then((response) => response.arrayBuffer());
  Promise.all([wasm, context.audioWorklet.addModule("tones-worklet.js")])
    .then(([wasm]) => {
      const node = new AudioWorkletNode(context, "tones", {
        numberOfInputs: 0,
        outputChannelCount: [1],
        processorOptions: { wasm },
      });
      // Silent a while, the audio thread is stopped, until the next tone.
      node.port.onmessage = (message) => {
        if (message.data === "idle" && audio.waiting.length === 0) context.suspend();
      };
      node.connect(context.destination);
      audio.node = node;
      const waiting = audio.waiting;
      audio.waiting = [];
      waiting.forEach(send);
    })
    .catch((error) => console.warn("unitmenu: no sound:", error));
}

// In the handler of the user's key or touch, which is what lets the page sound.
export function userGesture() {
  if (audio.context && audio.context.state !== "running") audio.context.resume();
}

function send(change) {
  if (audio.context.state !== "running") audio.context.resume();
  audio.node.port.postMessage(change);
}

// A tone from that time on the program's clock (0 Hz: silence).
export function tone(hertz, milliseconds) {
  if (!available) return;
  const change = { hertz, milliseconds };
  if (audio.node) send(change);
  else audio.waiting.push(change);
}
