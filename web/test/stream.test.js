// Text in pieces, from each of the package's modules: the Translator and
// the TranslateStream carry the last two bytes from one piece to the next,
// so every cut gives the whole text's result; under the program's rules a
// Ctrl-Z ends the text for good.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as model from './model.js';
import { packageModules, prose, random, randomText, sameBytes } from './helpers.js';

function cut(text, next, most) {
  const pieces = [];
  for (let at = 0; at < text.length;) {
    const take = Math.min(text.length - at, Math.floor(next() * most));
    pieces.push(text.subarray(at, at + take));
    at += take;
  }
  return pieces;
}

function joined(parts) {
  return Buffer.concat(parts.map((p) => Buffer.from(p.buffer, p.byteOffset, p.byteLength)));
}

for (const [module, { Translator, TranslateStream, translate }] of packageModules) {
  test(`${module}: every cut of a short text into two or three pieces`, () => {
    const text = Buffer.from('Pull the rolling rock around. AND the BAND, hand\r\nworld nd\x1a ld ', 'latin1');
    for (const options of [{}, { crlf: true }, { dos: true }]) {
      const whole = model.translate(text, options);
      for (let c1 = 0; c1 <= text.length; c1++) {
        for (let c2 = c1; c2 <= text.length; c2++) {
          const t = new Translator(options);
          const out = joined([t.push(text.subarray(0, c1)), t.push(text.subarray(c1, c2)), t.push(text.subarray(c2))]);
          sameBytes(out, whole, `${JSON.stringify(options)}, cuts at ${c1} and ${c2}`);
        }
      }
    }
  });

  test(`${module}: random cuts of random text`, () => {
    for (let seed = 1; seed <= 40; seed++) {
      const next = random(seed);
      const text = randomText(next, 5000);
      for (const options of [{}, { crlf: true }, { dos: true }]) {
        const t = new Translator(options);
        const out = joined(cut(text, next, 40).map((p) => t.push(p)));
        sameBytes(out, model.translate(text, options), `${JSON.stringify(options)}, seed ${seed}`);
      }
    }
  });

  async function throughStream(pieces, options) {
    const source = new ReadableStream({
      start(controller) {
        for (const p of pieces) controller.enqueue(p);
        controller.close();
      },
    });
    const parts = [];
    for await (const chunk of source.pipeThrough(new TranslateStream(options))) {
      assert.ok(chunk instanceof Uint8Array);
      parts.push(chunk);
    }
    return joined(parts);
  }

  test(`${module}: TranslateStream: random cuts, large text, each set of rules`, async () => {
    const next = random(7);
    const text = prose(3 << 20);
    text[(2 << 20) + 17] = 26; // a Ctrl-Z two megabytes in
    for (const options of [{}, { crlf: true }, { dos: true }]) {
      const pieces = cut(text, next, 300000);
      sameBytes(await throughStream(pieces, options), model.translate(text, options), JSON.stringify(options));
    }
  });

  test(`${module}: TranslateStream takes strings as UTF-8`, async () => {
    const out = await throughStream(['hello wor', 'ld and', ' the b', 'and\n'], {});
    assert.equal(out.toString('utf8'), 'herro wolrdee andee the bandee\n');
  });

  test(`${module}: UTF-8 stays valid and round-trips`, () => {
    const strict = new TextDecoder('utf-8', { fatal: true });
    const samples = ['naïve and café world\n', 'Straße, Ärger und Öl\n', '日本語 and 中文 world\n',
      'emoji 🎸 band 🙂 rock\n', 'ñd ńd nd\u00a0ld\u2028rl\n'];
    for (const s of samples) {
      const encoded = new TextEncoder().encode(s);
      const out = translate(encoded);
      sameBytes(out, model.translate(encoded), s);
      assert.equal(translate(s), strict.decode(out), s);
      // Cut at every byte, even inside a character: the bytes are the same.
      for (let c = 0; c <= encoded.length; c++) {
        const t = new Translator();
        sameBytes(joined([t.push(encoded.subarray(0, c)), t.push(encoded.subarray(c))]), out, `${s} cut at ${c}`);
      }
    }
  });

  test(`${module}: a translator after a Ctrl-Z gives nothing more`, () => {
    const t = new Translator({ dos: true });
    assert.equal(Buffer.from(t.push('hand\x1a')).toString(), 'hand');
    assert.equal(t.push('more text\n').length, 0);
  });

  test(`${module}: a pushed string gives a string, pushed bytes give bytes`, () => {
    const t = new Translator();
    const pieces = ['the ba', 'nd pla', 'yed on: naï', 've ', 'café w', 'orld ', '🎸 rock\n'];
    const out = pieces.map((p) => t.push(p));
    for (const o of out) assert.equal(typeof o, 'string');
    assert.equal(out.join(''), translate(pieces.join('')));
    assert.equal(out[1], 'ndee pra');
    const b = new Translator();
    const bytesOut = [b.push(new TextEncoder().encode('the ba')), b.push(new TextEncoder().encode('nd '))];
    for (const o of bytesOut) assert.ok(o instanceof Uint8Array);
    assert.equal(Buffer.from(joined(bytesOut)).toString(), 'the bandee ');
  });

  test(`${module}: strings cut anywhere between characters give the whole text\'s string`, () => {
    const text = 'Pull the rolling rock around. naïve café, 日本語 and 🎸 world\r\nhand\x1a ld ';
    const characters = [...text];
    for (const options of [{}, { crlf: true }, { dos: true }]) {
      const whole = translate(text, options);
      for (let c = 0; c <= characters.length; c++) {
        const t = new Translator(options);
        const got = t.push(characters.slice(0, c).join('')) + t.push(characters.slice(c).join(''));
        assert.equal(got, whole, `${JSON.stringify(options)}, cut at character ${c}`);
      }
    }
  });

  test(`${module}: ended tells when a Ctrl-Z has ended the text`, () => {
    const t = new Translator({ dos: true });
    t.push('hand');
    assert.equal(t.ended, false);
    t.push('\x1a');
    assert.equal(t.ended, true);
    assert.equal(new Translator().push('\x1a') + new Translator().ended, '\x1afalse');
  });

  // One Translator takes one kind of text: the first piece settles which,
  // and a piece of the other kind is refused, naming both.
  test(`${module}: a Translator refuses a second kind of text`, () => {
    const bytes = new TextEncoder().encode('nd ');
    for (const [first, second, message] of [
      ['the ba', bytes, /^verlix: a piece must be a string like the pieces before it, not bytes$/],
      ['', bytes, /^verlix: a piece must be a string like the pieces before it, not bytes$/],
      [bytes, 'nd ', /^verlix: a piece must be bytes like the pieces before it, not a string$/],
      [new ArrayBuffer(0), 'nd ', /^verlix: a piece must be bytes like the pieces before it, not a string$/],
    ]) {
      const t = new Translator();
      t.push(first);
      assert.throws(() => t.push(second), (e) => e instanceof TypeError && message.test(e.message), message.source);
      // Refused, it has changed nothing: the kind of the first piece goes on.
      assert.equal(typeof t.push(first), typeof first === 'string' ? 'string' : 'object');
    }
    // Every kind of bytes is one kind, and a value that is no text settles none.
    const t = new Translator();
    assert.throws(() => t.push(42), { name: 'TypeError', message: /^verlix: text must be/ });
    t.push(new Uint8Array([104, 97]));
    t.push(new DataView(new ArrayBuffer(1)));
    assert.equal(Buffer.from(t.push(new TextEncoder().encode('nd ').buffer)).toString(), 'ndee ');
    assert.equal(new Translator().push('hand '), 'handee ');
  });
}
