// A user's JavaScript, against the installed package.
import assert from 'node:assert/strict';
import { translate, Translator, TranslateStream, implementation } from 'verlix';

assert.equal(translate('Pull the rolling rock around\n'), 'Purree the lorring lockee aloundee\n');
assert.equal(translate('hand\n', { crlf: true }), 'handee\r\n');
assert.equal(translate('ha\rnd\r\n\x1arest', { dos: true }), 'handee\r\n');
const bytes = translate(new TextEncoder().encode('hand '));
assert.ok(bytes instanceof Uint8Array);
assert.equal(new TextDecoder().decode(bytes), 'handee ');

// The README's example, as it reads.
const t = new Translator();
assert.deepEqual([t.push('the ba'), t.push('nd ')], ['the ba', 'ndee ']);
const b = new Translator();
assert.ok(b.push(new Uint8Array([104, 97])) instanceof Uint8Array);

for (const call of [() => translate('hand\n', 'crlf'), () => translate('hand\n', 1),
  () => translate('x', null), () => new Translator(null)])
  assert.throws(call, { name: 'TypeError', message: /^verlix: options must be an object/ });

const parts = [];
const source = new ReadableStream({ start(c) { c.enqueue('the ba'); c.enqueue('nd\n'); c.close(); } });
for await (const chunk of source.pipeThrough(new TranslateStream())) parts.push(...chunk);
assert.equal(Buffer.from(parts).toString(), 'the bandee\n');
assert.match(implementation(), /^(simd128|reference)$/);
console.log('javascript: ok');
