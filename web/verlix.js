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

// The options, checked: a mistyped one would otherwise pass unnoticed and
// give the text under other rules than those asked for.
const optionNames = ['crlf', 'dos'];
function rulesOf(options) {
  if (options === undefined) return {};
  if (typeof options !== 'object' || options === null || Array.isArray(options))
    throw new TypeError('verlix: options must be an object such as { crlf: true } or { dos: true }');
  for (const name of Object.keys(options)) {
    if (!optionNames.includes(name))
      throw new TypeError(`verlix: there is no option ${name} (the options are crlf and dos)`);
    if (options[name] !== undefined && typeof options[name] !== 'boolean')
      throw new TypeError(`verlix: option ${name} must be true or false`);
  }
  return options;
}

// Translates a whole text: a string gives a string, bytes give bytes.
export function translate(text, options) {
  const rules = rulesOf(options);
  const out = new Translation(engine, rules).push(bytesOf(text));
  return typeof text === 'string' ? decoder.decode(out) : out;
}

// Translates a text that comes in pieces: each push gives the translation
// of its piece, and the pieces' translations joined are the whole text's.
// As with translate, a string gives a string and bytes give bytes. A
// string is a whole number of characters, and so is its translation: a
// suffix goes in before a boundary, never inside a character.
export class Translator {
  #translation;
  constructor(options) {
    this.#translation = new Translation(engine, rulesOf(options));
  }
  push(chunk) {
    const out = this.#translation.push(bytesOf(chunk));
    return typeof chunk === 'string' ? decoder.decode(out) : out;
  }
  // Under the program's rules, whether a Ctrl-Z has ended the text: what is
  // pushed after it gives nothing.
  get ended() {
    return this.#translation.ended;
  }
}

// The same as a stream: bytes (or strings, taken as UTF-8) in, bytes out.
export class TranslateStream extends TransformStream {
  constructor(options) {
    const translation = new Translation(engine, rulesOf(options));
    super({
      transform(chunk, controller) {
        const out = translation.push(bytesOf(chunk));
        if (out.length > 0) controller.enqueue(out);
      },
    });
  }
}

// The version of the translation in use: "simd128" or "reference".
export function implementation() {
  return engine.implementation;
}
