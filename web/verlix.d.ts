// verlix: English text rewritten in one comic style, as WebAssembly. In
// Node, require('verlix') and import give the same module, ready at once;
// in a browser the module awaits its WebAssembly before it is ready.

/**
 * A text: a string (taken as UTF-8), an ArrayBuffer, or a view of one (any
 * typed array, such as a Uint8Array or a Buffer, or a DataView), whose
 * bytes are read. Anything else throws a TypeError that says so.
 */
export type Text = string | Uint8Array | ArrayBufferView | ArrayBuffer;

/**
 * The rules. Anything else (options that are not an object, a name other
 * than these two, a value other than true, false or undefined) throws a
 * TypeError, as a text of the wrong type does. Each option is read once,
 * as `options.crlf` reads it: inherited or own, enumerable or not, a getter
 * called once; the value checked is the value used, so
 * `Object.create({ dos: 'no' })` and
 * `Object.defineProperty({}, 'crlf', { value: 1 })` both throw. Names that
 * are not options are looked for among the object's own enumerable names.
 */
export interface TranslateOptions {
  /** Write each newline (LF) as CR LF. */
  crlf?: boolean | undefined;
  /**
   * The verlix program's own text rules: every carriage return is removed,
   * the first Ctrl-Z (26) ends the text (it and all after it are dropped),
   * and each newline is written as CR LF.
   */
  dos?: boolean | undefined;
}

/**
 * Translates a whole text. A string gives a string; bytes give bytes (a
 * Uint8Array, which may be a view of a larger buffer). Every byte
 * 0x80-0xFF is a word boundary and passes through, so valid UTF-8 stays
 * valid. A word at the very end of the text, with nothing after it, gets
 * no suffix.
 *
 * One call takes a text of at most 1 GiB (1073741824 bytes; a string
 * counts its UTF-8 bytes), since the output's room is reserved at its most:
 * a longer one throws a RangeError. Push a longer text in pieces through a
 * Translator, or pipe it through a TranslateStream.
 */
export function translate(text: string, options?: TranslateOptions): string;
export function translate(text: Uint8Array | ArrayBufferView | ArrayBuffer, options?: TranslateOptions): Uint8Array;
export function translate(text: Text, options?: TranslateOptions): string | Uint8Array;

/**
 * A text translated in pieces: each push returns the translation of its
 * piece, and the pieces' translations joined are the whole text's, however
 * the text was cut. As with translate, a string gives a string and bytes
 * give bytes. One Translator takes one kind of text: the first piece
 * settles which, and a piece of the other kind (bytes after a string, or a
 * string after bytes) throws a TypeError naming both. One piece, as one
 * call of translate, is at most 1 GiB.
 */
export class Translator {
  constructor(options?: TranslateOptions);
  push(piece: string): string;
  push(piece: Uint8Array | ArrayBufferView | ArrayBuffer): Uint8Array;
  push(piece: Text): string | Uint8Array;
  /** Under the dos rules, whether a Ctrl-Z has ended the text: what is pushed after it gives nothing. */
  readonly ended: boolean;
}

/** The same as a stream: bytes (or strings, as UTF-8) in, bytes out. */
export class TranslateStream extends TransformStream<Text, Uint8Array> {
  constructor(options?: TranslateOptions);
}

/** The translation in use: "simd128" where the engine has WebAssembly SIMD, else "reference". */
export function implementation(): 'simd128' | 'reference';

/** The package's version, "MAJOR.MINOR.PATCH": the library's (verlix_version() in C), which the package's own is. */
export const version: string;
