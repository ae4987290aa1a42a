// The order of a drop's pictures, which mugconvert --face N follows too:
// the names of tests/name_order.inc come out in its order, whatever order
// they are dropped in.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import './fixtures.js';
import { assignFaces, nameOrder } from './review.js';

const names = readFileSync(new URL('../../tests/name_order.inc', import.meta.url), 'utf8')
  .split('\n')
  .filter((line) => line.startsWith('"'))
  .map((line) => JSON.parse(line.replace(/,$/, '')));

test('names sort in the order mugconvert numbers them', () => {
  assert.ok(names.length > 50, `${names.length} names read`);
  const half = Math.floor(names.length / 2);
  const given = [[...names].reverse(), [...names.slice(half), ...names.slice(0, half)]];
  for (const order of given) assert.deepEqual([...order].sort(nameOrder), names);
});

test('a drop of pictures without numbers takes the faces on in that order', () => {
  const unnumbered = names.filter((name) => !/\d/.test(name));
  assert.ok(unnumbered.length > 10, `${unnumbered.length} names without digits`);
  const files = [...unnumbered].reverse().map((name) => ({ name }));
  const { items, notes } = assignFaces(files, 100);
  assert.deepEqual(notes, []);
  assert.deepEqual(
    items.map(({ n, file }) => [n, file.name]),
    unnumbered.map((name, i) => [100 + i, name]),
  );
});
