// verlix: English text rewritten in one comic style. Words that end in one
// of eighteen two-letter endings (nd nk nt ll st th gh rl rt ht ck sh ff mp
// lf ld rk wn) get "ee" appended, or "EE" after capitals, and l and r trade
// places, as do L and R. The translation runs as WebAssembly, loaded here
// once, so everything below is ready as soon as the import is.
import { Translation, loadEngine, simd128Supported } from './lib/engine.js';

const engine = await loadEngine(simd128Supported() ? 'simd128' : 'plain');
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function bytesOf(chunk) {
  if (typeof chunk === 'string') return encoder.encode(chunk);
  if (chunk instanceof Uint8Array) return chunk;
  if (ArrayBuffer.isView(chunk)) return new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength);
  if (chunk instanceof ArrayBuffer) return new Uint8Array(chunk);
  throw new TypeError('verlix: text must be a string, a Uint8Array or an ArrayBuffer');
}

// Translates a whole text: a string gives a string, bytes give bytes.
export function translate(text, options = {}) {
  const out = new Translation(engine, options).push(bytesOf(text));
  return typeof text === 'string' ? decoder.decode(out) : out;
}

// Translates a text that comes in pieces: each push gives the translation
// of its piece, and the pieces' translations joined are the whole text's.
export class Translator {
  #translation;
  constructor(options = {}) {
    this.#translation = new Translation(engine, options);
  }
  push(chunk) {
    return this.#translation.push(bytesOf(chunk));
  }
}

// The same as a stream: bytes (or strings, taken as UTF-8) in, bytes out.
export class TranslateStream extends TransformStream {
  constructor(options = {}) {
    const translator = new Translator(options);
    super({
      transform(chunk, controller) {
        const out = translator.push(chunk);
        if (out.length > 0) controller.enqueue(out);
      },
    });
  }
}

// The version of the translation in use: "simd128" or "reference".
export function implementation() {
  return engine.implementation;
}
