// The typings as a user's TypeScript sees them: these calls must check, and
// the lines marked @ts-expect-error must not.
import { translate, Translator, TranslateStream, implementation, version } from 'verlix';
import type { Text, TranslateOptions } from 'verlix';

const text: string = translate('hello world\n', { crlf: true });
const bytes: Uint8Array = translate(new Uint8Array([104, 10]), { dos: true });
const translator = new Translator({ dos: true });
const piece: string = translator.push('band ');
const pieceBytes: Uint8Array = translator.push(new Uint8Array([104, 10]));
const ended: boolean = translator.ended;
const stream: TransformStream<string | Uint8Array | ArrayBufferView | ArrayBuffer, Uint8Array> =
  new TranslateStream();
const path: 'simd128' | 'reference' = implementation();
const release: string = version;

// A value of the exported Text type goes in, and either kind comes out.
declare const anyText: Text;
const options: TranslateOptions = { dos: true };
const either: string | Uint8Array = translate(anyText, options);
const eitherPiece: string | Uint8Array = new Translator().push(anyText);
// An option that may be undefined, as one passed on is, is as good as left
// out, under tsc --init's exactOptionalPropertyTypes too.
declare const maybe: boolean | undefined;
const passedOn: string = translate('hand', { crlf: maybe, dos: undefined });

// @ts-expect-error a string gives a string, not bytes
const wrong: Uint8Array = translate('hand');
// @ts-expect-error a pushed string gives a string, not bytes
const wrongPiece: Uint8Array = new Translator().push('hand');
// @ts-expect-error bytes give bytes, not a string
const wrongBytes: string = translate(new Uint8Array([104]));
// @ts-expect-error a Text may give bytes
const notOnlyString: string = translate(anyText);
// @ts-expect-error no such option
translate('hand', { crfl: true });
// @ts-expect-error options are an object
translate('hand', 'crlf');
// @ts-expect-error numbers are no text
translate(42);
// @ts-expect-error ended is read only
translator.ended = false;

export { text, bytes, piece, pieceBytes, ended, stream, path, either, eitherPiece, passedOn, wrong, wrongPiece, wrongBytes,
  notOnlyString };
// @ts-expect-error the version is a string, not a function
version();
