// Every build and every path in it against the model: random text under
// each set of rules, and each place that needs work at every position
// relative to the vector blocks.
import { test } from 'node:test';
import { Translation } from '../lib/engine.js';
import * as model from './model.js';
import { everyPath, prose, random, randomText, sameBytes } from './helpers.js';

const paths = await everyPath();
const rules = [{}, { crlf: true }, { dos: true }];

function run(path, options, text) {
  return new Translation(path.engine, options, path.index).push(text);
}

test('random text', () => {
  for (let seed = 1; seed <= 60; seed++) {
    const next = random(seed);
    const text = randomText(next, Math.floor(next() * 3000));
    for (const options of rules) {
      const expected = model.translate(text, options);
      for (const path of paths)
        sameBytes(run(path, options, text), expected, `${path.name}, ${JSON.stringify(options)}, seed ${seed}`);
    }
  }
});

test('each kind of place at every position in a block', () => {
  const places = ['nd ', 'ND\n', 'ld\xe9', 'rl\n', 'nD ', '\n', 'll\r\n', 'x\x1ay'];
  for (const place of places) {
    for (let at = 0; at < 70; at++) {
      const text = Buffer.from('lorem ipsum dolor sit amet, consectetur adipiscing elit sed do eiusmod tempor '
        .slice(0, at) + place + ' and then some more words after it, world.\n', 'latin1');
      for (const options of rules) {
        const expected = model.translate(text, options);
        for (const path of paths)
          sameBytes(run(path, options, text), expected, `${path.name}: ${JSON.stringify(place)} at ${at}`);
      }
    }
  }
});

test('text larger than one piece of the module memory', () => {
  const text = prose(3 * paths[0].engine.pieceSize + 12345);
  for (const options of rules) {
    const expected = model.translate(text, options);
    for (const path of paths) sameBytes(run(path, options, text), expected, `${path.name}, ${JSON.stringify(options)}`);
  }
});
