// A user's TypeScript, against the installed package and its typings.
import { translate, Translator } from 'verlix';
import type { Text, TranslateOptions } from 'verlix';

function translated(text: Text, options?: TranslateOptions): string {
  const out = translate(text, options); // a Text, as it is: no overload needed for each kind
  return typeof out === 'string' ? out : new TextDecoder().decode(out);
}

const inputs: Text[] = ['hand\n', new TextEncoder().encode('hand\n'), new TextEncoder().encode('hand\n').buffer];
for (const input of inputs) {
  if (translated(input, { crlf: true }) !== 'handee\r\n') throw new Error(`wrong for ${String(input)}`);
}
// An option that may be undefined, as one passed on is: as good as left out.
function underRules(text: string, dos?: boolean): string {
  return translate(text, { dos });
}
if (underRules('hand\n') !== 'handee\n' || underRules('hand\n', true) !== 'handee\r\n') throw new Error('undefined option');
const t = new Translator({ dos: true });
const piece: string = t.push('the ba');
const rest: string = t.push('nd\x1a after');
if (piece + rest !== 'the band' || !t.ended) throw new Error(`pieces: ${piece + rest}`);
console.log('typescript: ok');
