// The page's wording of the catalogues' messages, on the cases that the
// programs' own test reads too, and the choice of the page's language.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { chosenLanguage, formatMessage, pseudo } from './messages.js';

const cases = JSON.parse(readFileSync(new URL('../../messages/format_cases.json', import.meta.url)));

test('each form of a message is worded as the programs word it', () => {
  assert.ok(cases.length > 0);
  for (const c of cases) assert.equal(formatMessage(c.message, c.arguments, c.language), c.text, c.message);
});

test('the pseudo-language counts characters, not code units', () => {
  assert.equal(pseudo('顔'), '[顔 ~]');
  assert.equal(pseudo('😀😀😀😀😀'), '[😀😀😀😀😀 ~~]');
});

test('the language: the address, then the choice kept, then the browser, then English', () => {
  const at = (query) => ({ href: `http://127.0.0.1:8000/${query}` });
  const kept = (language) => ({ getItem: () => language });
  const cases = [
    [at('?lang=ja'), kept('en'), ['en-US'], 'ja'],
    [at('?lang=qps'), kept('ja'), ['ja'], 'qps'],
    [at('?lang=fr'), kept('ja'), ['en'], 'ja'],
    [at(''), kept(null), ['fr-FR', 'ja-JP', 'en'], 'ja'],
    [at(''), kept(null), ['de'], 'en'],
    [at(''), kept('xx'), [], 'en'],
  ];
  for (const [location, storage, languages, expected] of cases) {
    assert.equal(chosenLanguage(location, storage, languages), expected, `${location.href} ${languages}`);
  }
});
