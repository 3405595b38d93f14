// One WebAssembly build of the library, loaded and wrapped: the text is
// copied into the module's memory a piece at a time, translated there, and
// copied out. Two builds exist, one with the WebAssembly SIMD path and one
// without; simd128Supported() tells which of them this engine can run.

// A module with one SIMD instruction (i8x16.splat), which only an engine
// that has them accepts.
const simdProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // header
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,       // type: () -> v128
  0x03, 0x02, 0x01, 0x00,                         // one function of it
  0x0a, 0x08, 0x01, 0x06, 0x00,                   // its body:
  0x41, 0x00, 0xfd, 0x0f, 0x0b,                   // i32.const 0, i8x16.splat, end
]);

export function simd128Supported() {
  return WebAssembly.validate(simdProbe);
}

// The build to load: the SIMD one where the engine can run it.
export function fastestBuild() {
  return simd128Supported() ? 'simd128' : 'plain';
}

// The zero-terminated bytes at a place in the module's memory.
const cBytes = (heap, at) => heap.slice(at, heap.indexOf(0, at));
const cString = (heap, at) => String.fromCharCode(...cBytes(heap, at));

export class Engine {
  constructor(module) {
    this.module = module;
    this.input = module._verlix_js_input();
    this.output = module._verlix_js_output();
    this.state = module._verlix_js_state();
    this.pieceSize = module._verlix_js_piece_size();
    const heap = module.HEAPU8;
    this.implementation = cString(heap, module._verlix_implementation());
    this.version = cString(heap, module._verlix_version());
    this.largestInput = module._verlix_js_largest_input() >>> 0;
    // The program's title and usage, in the bytes it writes them as.
    this.banner = cBytes(heap, module._verlix_js_banner());
    // Its reason for refusing input that is the file it writes.
    this.sameFileReason = cString(heap, module._verlix_js_same_file_reason());
    this.paths = [];
    for (let p = 0; p < module._verlix_js_path_count(); p++)
      this.paths.push(cString(heap, module._verlix_js_path_name(p)));
  }

  // Translates bytes with the rules and state of a Translation (below) and
  // returns the output. path: -1 for the chosen path, or an index into paths.
  translate(t, bytes) {
    const m = this.module;
    const heap = m.HEAPU8;
    const n = bytes.length;
    if (n > this.largestInput) {
      const largest = `${this.largestInput} bytes (${this.largestInput / 2 ** 30} GiB)`;
      throw new RangeError(`verlix: one call takes at most ${largest}, and this text has ${n}: ` +
        'push it in pieces through a Translator, or pipe it through a TranslateStream');
    }
    const out = new Uint8Array(m._verlix_js_most_output(n, t.crlf, t.dos) >>> 0);
    let written = 0;
    for (let at = 0; at < n && !t.ended; at += this.pieceSize) {
      const piece = bytes.subarray(at, Math.min(n, at + this.pieceSize));
      heap.set(piece, this.input);
      let count = piece.length;
      if (t.dos) {
        count = m._verlix_js_input_rules(count);
        t.ended = m._verlix_js_ended() !== 0;
      }
      heap[this.state] = t.beforeLast;
      heap[this.state + 1] = t.last;
      const made = m._verlix_js_translate(count, t.crlf, t.dos, t.path);
      t.beforeLast = heap[this.state];
      t.last = heap[this.state + 1];
      out.set(heap.subarray(this.output, this.output + made), written);
      written += made;
    }
    // A view of the part written: the rest of the buffer was never touched,
    // so it takes no memory, and copying the text out again would cost
    // about as much as translating it.
    return out.subarray(0, written);
  }

  // The program's line, in its bytes, for a failure to read its input or
  // (writeOutput) to write its output, for the reason given (in ASCII).
  failure(writeOutput, reason) {
    const heap = this.module.HEAPU8;
    const text = Uint8Array.from(reason.slice(0, 200), (c) => c.charCodeAt(0) & 0xff);
    heap.set(text, this.input);
    heap[this.input + text.length] = 0;
    return cBytes(heap, this.module._verlix_js_failure(writeOutput));
  }
}

// The state of one text being translated: its rules, the last two bytes
// seen, and whether a Ctrl-Z has ended it (under the program's rules).
export class Translation {
  constructor(engine, { crlf = false, dos = false } = {}, path = -1) {
    this.engine = engine;
    this.dos = Boolean(dos);
    this.crlf = Boolean(crlf);
    this.path = path;
    this.beforeLast = 0;
    this.last = 0;
    this.ended = false;
  }

  push(bytes) {
    return this.engine.translate(this, bytes);
  }
}

export async function loadEngine(build = fastestBuild()) {
  const { default: create } =
    build === 'simd128' ? await import('../dist/verlix_simd128.js') : await import('../dist/verlix_plain.js');
  return new Engine(await create());
}
