// The package's interface around one engine (lib/engine.js): the same for
// the browser's module, which loads its engine asynchronously, and Node's,
// which compiles its engine as it loads.
import { Translation } from './engine.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function bytesOf(chunk) {
  if (typeof chunk === 'string') return encoder.encode(chunk);
  if (chunk instanceof Uint8Array) return chunk;
  if (ArrayBuffer.isView(chunk)) return new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength);
  if (chunk instanceof ArrayBuffer) return new Uint8Array(chunk);
  throw new TypeError('verlix: text must be a string, an ArrayBuffer, or a view of one (any typed array, ' +
    `such as a Uint8Array or a Buffer, or a DataView), got ${chunk === null ? 'null' : typeof chunk}`);
}

// The options, checked: a mistyped one would otherwise pass unnoticed and
// give the text under other rules than those asked for. Each option is read
// once, as `options.crlf` reads it (own or inherited, enumerable or not, a
// getter called once), and the value checked is the value used. Names that
// are not options are looked for among the object's own enumerable names,
// where a misspelt literal puts them.
const optionNames = ['crlf', 'dos'];
function rulesOf(options) {
  if (options === undefined) return { crlf: false, dos: false };
  if (typeof options !== 'object' || options === null || Array.isArray(options))
    throw new TypeError('verlix: options must be an object such as { crlf: true } or { dos: true }');
  for (const name of Object.keys(options)) {
    if (!optionNames.includes(name))
      throw new TypeError(`verlix: there is no option ${name} (the options are crlf and dos)`);
  }
  const rules = {};
  for (const name of optionNames) {
    const value = options[name];
    if (value !== undefined && typeof value !== 'boolean')
      throw new TypeError(`verlix: option ${name} must be true or false`);
    rules[name] = value === true;
  }
  return rules;
}

const kindOf = (chunk) => (typeof chunk === 'string' ? 'a string' : 'bytes');

export function library(engine) {
  // Translates a whole text: a string gives a string, bytes give bytes.
  function translate(text, options) {
    const rules = rulesOf(options);
    const out = new Translation(engine, rules).push(bytesOf(text));
    return typeof text === 'string' ? decoder.decode(out) : out;
  }

  // Translates a text that comes in pieces: each push gives the translation
  // of its piece, and the pieces' translations joined are the whole text's.
  // As with translate, a string gives a string and bytes give bytes, and
  // the first piece settles which: a piece of the other kind is a TypeError.
  // A string is a whole number of characters, and so is its translation: a
  // suffix goes in before a boundary, never inside a character.
  class Translator {
    #translation;
    #kind;
    constructor(options) {
      this.#translation = new Translation(engine, rulesOf(options));
    }
    push(chunk) {
      const bytes = bytesOf(chunk);
      const kind = kindOf(chunk);
      if (this.#kind !== undefined && kind !== this.#kind)
        throw new TypeError(`verlix: a piece must be ${this.#kind} like the pieces before it, not ${kind}`);
      this.#kind = kind;
      const out = this.#translation.push(bytes);
      return typeof chunk === 'string' ? decoder.decode(out) : out;
    }
    // Under the program's rules, whether a Ctrl-Z has ended the text: what
    // is pushed after it gives nothing.
    get ended() {
      return this.#translation.ended;
    }
  }

  // The same as a stream: bytes (or strings, taken as UTF-8) in, bytes out.
  class TranslateStream extends TransformStream {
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
  function implementation() {
    return engine.implementation;
  }

  return { translate, Translator, TranslateStream, implementation, version: engine.version };
}
