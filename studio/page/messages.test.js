// The page's wording of the catalogues' messages, on the cases that the
// programs' own test reads too, and the choice of the page's language.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { chosenLanguage, formatMessage, pseudo, useCatalogue, wireText } from './messages.js';

const cases = JSON.parse(readFileSync(new URL('../../messages/format_cases.json', import.meta.url)));
const catalogue = (language) => JSON.parse(readFileSync(new URL(`../../messages/${language}.json`, import.meta.url)));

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

test("the studio's messages are worded in the page's language, their reasons and lists first", () => {
  const refused = {
    code: 'studio_picture_refused',
    params: { reason: { code: 'picture_corrupt_file', params: { format: 'PNG' } } },
  };
  const damaged = { code: 'studio_journal_damaged', params: { count: 3, records: [2, 5, 7], file: '"a.s5.studio"' } };
  const cases = [
    ['en', refused, 'this picture cannot be used: truncated or corrupt PNG file'],
    ['ja', refused, 'この画像は使えません：PNG ファイルが途中で切れているか、壊れています'],
    ['en', damaged, 'Records 2, 5 and 7 of the journal are damaged; their faces could not be restored (the journal as it was is kept in "a.s5.studio").'],
    ['ja', damaged, 'ジャーナルの記録 2、5、7 が壊れているため、その顔を復元できませんでした（元のジャーナルは "a.s5.studio" に残してあります）。'],
    ['en', [{ code: 'studio_journal_restored', params: { count: 1 } }, { code: 'studio_journal_damaged_left_out', params: { count: 1, records: [4] } }],
      '1 changed face from the last time is back; Save keeps it. Record 4 of it, damaged, was left out.'],
    // A studio of another version: a code the page lacks, and old words.
    ['ja', { code: 'studio_no_such_thing', params: { n: 1 } }, 'studio_no_such_thing'],
    ['ja', 'the studio\'s own words', 'the studio\'s own words'],
    ['en', null, ''],
  ];
  for (const [language, message, expected] of cases) {
    useCatalogue(language, catalogue(language));
    assert.equal(wireText(message), expected, language);
  }
  useCatalogue('qps', catalogue('en'));
  assert.match(wireText(refused), /^\[this picture cannot be used: \[truncated or corrupt PNG file ~+\] ~+\]$/);
});
