// The typings as a user's TypeScript sees them: these calls must check, and
// the lines marked @ts-expect-error must not.
import { translate, Translator, TranslateStream, implementation } from 'verlix';

const text: string = translate('hello world\n', { crlf: true });
const bytes: Uint8Array = translate(new Uint8Array([104, 10]), { dos: true });
const piece: Uint8Array = new Translator({ dos: true }).push('band ');
const stream: TransformStream<string | Uint8Array | ArrayBufferView | ArrayBuffer, Uint8Array> =
  new TranslateStream();
const path: 'simd128' | 'reference' = implementation();

// @ts-expect-error a string gives a string, not bytes
const wrong: Uint8Array = translate('hand');
// @ts-expect-error no such option
translate('hand', { crfl: true });
// @ts-expect-error numbers are no text
translate(42);

export { text, bytes, piece, stream, path, wrong };
