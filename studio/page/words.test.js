// Every word of the page comes from the catalogue: each code that the
// page's scripts and index.html name is one of messages/en.json, and each
// call of t() gives the parameters that its English message uses, no more
// and no fewer (so that a misspelt code or parameter fails here, not in
// front of a user).
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { test } from 'node:test';

import { messageParameters } from './messages.js';

const folder = new URL('./', import.meta.url);
const english = JSON.parse(readFileSync(new URL('../../messages/en.json', import.meta.url), 'utf8'));
const scripts = readdirSync(folder)
  .filter((name) => name.endsWith('.js') && !name.endsWith('.test.js') && name !== 'fixtures.js')
  .map((name) => ({ name, text: readFileSync(new URL(name, folder), 'utf8') }));
const html = readFileSync(new URL('index.html', folder), 'utf8');

/// The text from at (an opening bracket) to its closing one, the
/// brackets and any strings in it taken into account.
function balanced(text, at) {
  const open = text[at], close = { '(': ')', '{': '}', '[': ']' }[open];
  let depth = 0;
  for (let i = at; i < text.length; i++) {
    const c = text[i];
    if (c === "'" || c === '"' || c === '`') {
      i = text.indexOf(c, i + 1);
      continue;
    }
    if (c === '(' || c === '{' || c === '[') depth++;
    if (c === ')' || c === '}' || c === ']') depth--;
    if (depth === 0) {
      if (c !== close) throw new Error(`${open} closed by ${c}`);
      return text.slice(at + 1, i);
    }
  }
  throw new Error(`${open} not closed`);
}

/// The names of an object literal's properties: "a: 1, b, c: f(x, y)".
function keysOf(body) {
  const keys = [];
  let depth = 0, part = '';
  for (const c of `${body},`) {
    if ('({['.includes(c)) depth++;
    if (')}]'.includes(c)) depth--;
    if (c === ',' && depth === 0) {
      const key = /^\s*([A-Za-z_$][\w$]*)\s*(?::|$)/.exec(part);
      if (part.trim()) keys.push(key ? key[1] : `(not a plain property: ${part.trim()})`);
      part = '';
    } else {
      part += c;
    }
  }
  return keys;
}

/// Every call t('code') or t('code', {...}) of a script: [{code, keys}]
/// (keys null for a call with no object).
function calls(text) {
  const found = [];
  for (const match of text.matchAll(/(?<![\w$.])t\(\s*'([^']*)'\s*(,)?/g)) {
    let keys = [];
    if (match[2]) {
      const at = text.indexOf('{', match.index + match[0].length);
      assert.match(text.slice(match.index + match[0].length, at), /^\s*$/, `t('${match[1]}', ...) with values that are no object literal`);
      keys = keysOf(balanced(text, at));
    }
    found.push({ code: match[1], keys });
  }
  return found;
}

test('the page calls t() with codes of the catalogue and the parameters of their English', () => {
  let count = 0;
  for (const { name, text } of scripts) {
    for (const { code, keys } of calls(text)) {
      count++;
      assert.ok(code in english, `${name}: t('${code}') is no code of messages/en.json`);
      assert.deepEqual([...keys].sort(), messageParameters(english[code]).sort(), `${name}: t('${code}', ...) against "${english[code]}"`);
    }
  }
  assert.ok(count > 50, `${count} calls of t() found`);
});

test("every code the page's scripts name is in the catalogue", () => {
  for (const { name, text } of scripts) {
    for (const [, code] of text.matchAll(/'(page_[a-z0-9_]*)'/g)) assert.ok(code in english, `${name}: '${code}' is no code of messages/en.json`);
  }
});

test("index.html's words are codes of the catalogue that take no parameters", () => {
  const codes = [...html.matchAll(/\sdata-msg(?:-title|-aria|-alt)?="([^"]*)"/g)].map((match) => match[1]);
  assert.ok(codes.length > 50, `${codes.length} codes in index.html`);
  for (const code of codes) {
    assert.ok(code in english, `index.html: "${code}" is no code of messages/en.json`);
    assert.deepEqual(messageParameters(english[code]), [], `index.html: ${code} needs parameters`);
  }
});

test("every code of the page's in the catalogue is used", () => {
  const everything = scripts.map(({ text }) => text).join('\n') + html;
  for (const code of Object.keys(english).filter((c) => c.startsWith('page_'))) {
    assert.ok(everything.includes(`'${code}'`) || everything.includes(`"${code}"`), `${code} is used nowhere in the page`);
  }
});
