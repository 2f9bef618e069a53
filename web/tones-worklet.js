// The tones on the audio thread: the program's square wave (tones.wasm, the synth that the
// terminal's speaker uses too) rendered block by block, on this file's schedule. Each change
// comes with its time on the program's clock; the first after silence starts a little ahead of
// the stream, and the rest keep their distance from it to the sample.
"use strict";

const lead = 0.06; // seconds: more than a late timer and a message's way to this thread
const idleSeconds = 0.5; // silent this long, the page may stop the audio thread

class Tones extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.wasm);
    const stubs = new Proxy({}, { get: () => () => 0 });
    const instance = new WebAssembly.Instance(module, new Proxy({}, { get: () => stubs }));
    this.tones = instance.exports;
    if (this.tones._initialize) this.tones._initialize();
    this.memory = this.tones.memory;
    this.block = this.tones.tones_block();
    this.anchor = null; // { frame, milliseconds }: where the program's clock meets the stream
    this.saidIdle = false;
    this.port.onmessage = (message) => this.schedule(message.data);
  }

  schedule({ hertz, milliseconds }) {
    if (this.anchor === null || this.tones.tones_idle_frames() > 0) {
      this.anchor = { frame: this.tones.tones_rendered() + Math.round(lead * sampleRate), milliseconds };
    }
    const frame = this.anchor.frame + Math.round((milliseconds - this.anchor.milliseconds) * sampleRate / 1000);
    this.tones.tones_schedule(frame, hertz);
    this.saidIdle = false;
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const frames = channels[0].length;
    this.tones.tones_render(frames);
    const samples = new Int16Array(this.memory.buffer, this.block, frames);
    for (const channel of channels) {
      for (let i = 0; i < frames; ++i) channel[i] = samples[i] / 32768;
    }
    if (!this.saidIdle && this.tones.tones_idle_frames() > idleSeconds * sampleRate) {
      this.saidIdle = true;
      this.port.postMessage("idle");
    }
    return true;
  }
}

registerProcessor("tones", Tones);
