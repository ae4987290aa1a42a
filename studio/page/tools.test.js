// The table of keys: the names that key events get, that no key means two
// things in one place, and that the README lists the keys as the table has
// them.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { kKeys, kTools, keyBindings, keyName, keysMarkdown } from './tools.js';

test('key events are named as the table names keys', () => {
  const cases = [
    [{ key: 'l' }, 'L'],
    [{ key: 'R', shiftKey: true }, 'Shift+R'],
    [{ key: 'z', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+Z'],
    [{ key: 'c', metaKey: true }, 'Ctrl+C'],
    [{ key: '?', shiftKey: true }, '?'],
    [{ key: '[' }, '['],
    [{ key: 'ArrowLeft', shiftKey: true }, 'Shift+ArrowLeft'],
    [{ key: 'Delete' }, 'Delete'],
    [{ key: '7' }, '7'],
  ];
  for (const [event, name] of cases) {
    assert.equal(keyName({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...event }), name, JSON.stringify(event));
  }
});

test('each key does one thing in each place, and each tool has its key', () => {
  for (const [name, rows] of keyBindings()) {
    const places = rows.map((row) => row.where);
    assert.equal(new Set(places).size, places.length, `${name} twice in one place`);
  }
  for (const tool of kTools) {
    assert.ok(kKeys.some((row) => row.action === 'tool' && row.value === tool.id && row.key === tool.key), tool.id);
  }
});

test("the README's list of keys is the table's (scripts/page-keys --write)", () => {
  const readme = readFileSync(new URL('../../README.md', import.meta.url), 'utf8');
  const begin = '<!-- keys: scripts/page-keys --write -->\n';
  const from = readme.indexOf(begin) + begin.length;
  assert.equal(readme.slice(from, readme.indexOf("<!-- end of keys -->")), keysMarkdown());
});
