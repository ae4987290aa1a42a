// The page's words: every message the page shows is a code of the
// catalogues that the programs share (messages/en.json, messages/ja.json,
// served by the studio at /messages/LANGUAGE.json), worded here in the
// page's language. The messages are in a small part of ICU's MessageFormat
// (messages/message_format.h says which), read here as the programs read
// them: {name}, and {name, plural, =N {...} one {...} other {...}} with #
// for the count, whose category comes from Intl.PluralRules.
//
// The language: ?lang= in the page's address, else the one chosen in the
// header (kept in localStorage), else the first of the browser's languages
// that the catalogues have, else English. qps, the pseudo-language, is
// English in brackets and 40 % longer, so that a test sees any text that
// does not come from here and any box too small for longer words.

/// The languages the page can be in, as the header's switch offers them.
export const kLanguages = ['en', 'ja'];
const kStorageKey = 'mugstudio.language';

/// Parses a message into nodes: strings, {name}, {plural}, and '#'.
function parse(text) {
  let at = 0;
  const name = () => {
    const match = /^[a-z][a-z0-9_]*/.exec(text.slice(at));
    if (!match) return '';
    at += match[0].length;
    return match[0];
  };
  const spaces = () => {
    while (text[at] === ' ') at++;
  };
  const nodes = (inBranch) => {
    const out = [];
    let run = '';
    const flush = () => {
      if (run) out.push(run);
      run = '';
    };
    while (at < text.length) {
      const c = text[at];
      if (c === '}') {
        if (!inBranch) throw new Error('a closing brace with no opening one');
        at++;
        flush();
        return out;
      }
      if (c === '#' && inBranch) {
        at++;
        flush();
        out.push({ count: true });
        continue;
      }
      if (c !== '{') {
        run += c;
        at++;
        continue;
      }
      flush();
      at++;
      spaces();
      const key = name();
      if (!key) throw new Error('a brace with no name');
      spaces();
      if (text[at] === '}') {
        at++;
        out.push({ name: key });
        continue;
      }
      if (text[at] !== ',') throw new Error(`{${key} not closed`);
      at++;
      spaces();
      if (name() !== 'plural') throw new Error(`{${key}, ...} is not a plural`);
      spaces();
      if (text[at] !== ',') throw new Error('a plural with no branches');
      at++;
      const branches = new Map();
      for (;;) {
        spaces();
        if (at >= text.length) throw new Error('a plural not closed');
        if (text[at] === '}') {
          at++;
          break;
        }
        let branch;
        if (text[at] === '=') {
          const match = /^=\d+/.exec(text.slice(at));
          if (!match) throw new Error('an exact branch with no number');
          branch = match[0];
          at += branch.length;
        } else {
          branch = name();
        }
        spaces();
        if (text[at] !== '{') throw new Error('a branch with no text');
        at++;
        branches.set(branch, nodes(true));
      }
      if (!branches.has('other')) throw new Error('a plural with no "other" branch');
      out.push({ plural: key, branches });
    }
    if (inBranch) throw new Error('a branch not closed');
    flush();
    return out;
  };
  return nodes(false);
}

/// The parameters a message names ({name}, and the counts of its plurals),
/// each once.
export function messageParameters(text) {
  const names = new Set();
  const walk = (nodes) => {
    for (const node of nodes) {
      if (node.name) names.add(node.name);
      if (node.plural) {
        names.add(node.plural);
        for (const branch of node.branches.values()) walk(branch);
      }
    }
  };
  walk(parse(text));
  return [...names];
}

/// The message with its parameters put in, the plural categories of the
/// language's rules; a parameter not given stays as {name}.
export function formatMessage(text, values, language) {
  let tree;
  try {
    tree = parse(text);
  } catch {
    return text;
  }
  const rules = new Intl.PluralRules(language === 'qps' ? 'en' : language);
  const put = (nodes, count) => nodes.map((node) => {
    if (typeof node === 'string') return node;
    if (node.count) return count === undefined ? '' : String(count);
    if (node.name) return node.name in values ? String(values[node.name]) : `{${node.name}}`;
    const n = Number(values[node.plural] ?? 0);
    const branch = node.branches.get(`=${n}`) ?? node.branches.get(rules.select(n)) ?? node.branches.get('other');
    return put(branch, n);
  }).join('');
  const worded = put(tree, undefined);
  return language === 'qps' ? pseudo(worded) : worded;
}

/// The pseudo-language's form of a text: each line in brackets, 40 % longer.
export function pseudo(text) {
  return text.split('\n').map((line) => {
    if (!line) return line;
    const characters = [...line].length;
    return `[${line} ${'~'.repeat(Math.floor((characters * 2 + 4) / 5))}]`;
  }).join('\n');
}

/// The language the page is in, from its address, the header's choice or
/// the browser's languages.
export function chosenLanguage(location = globalThis.location, storage = globalThis.localStorage, navigatorLanguages = globalThis.navigator?.languages ?? []) {
  const asked = location ? new URL(location.href).searchParams.get('lang') : null;
  if (asked === 'qps' || kLanguages.includes(asked)) return asked;
  const kept = storage?.getItem(kStorageKey);
  if (kLanguages.includes(kept)) return kept;
  for (const tag of navigatorLanguages) {
    const first = tag.toLowerCase().split(/[-_]/)[0];
    if (kLanguages.includes(first)) return first;
  }
  return 'en';
}

/// Keeps the header's choice for the next time.
export function keepLanguage(language, storage = globalThis.localStorage) {
  storage?.setItem(kStorageKey, language);
}

let current = { language: 'en', catalogue: {} };

/// Takes a language's catalogue (code to message) for t() to word from.
export function useCatalogue(language, catalogue) {
  current = { language, catalogue };
}

/// Fetches the catalogue of the language (English's for qps) from the studio.
export async function loadLanguage(language) {
  const file = language === 'qps' ? 'en' : language;
  const response = await fetch(`/messages/${file}.json`);
  if (!response.ok) throw new Error(`the messages of ${file} could not be loaded (${response.status})`);
  useCatalogue(language, await response.json());
  document.documentElement.lang = language === 'qps' ? 'en' : language;
}

/// The message of a code in the page's language.
export function t(code, values = {}) {
  const text = current.catalogue[code];
  if (text === undefined) return code;
  return formatMessage(text, values, current.language);
}

/// The language the page is in now.
export function pageLanguage() {
  return current.language;
}

// The bank's colours by the names that the studio gives them.
const kColourCodes = {
  black: 'page_colour_black',
  blue: 'page_colour_blue',
  red: 'page_colour_red',
  magenta: 'page_colour_magenta',
  green: 'page_colour_green',
  cyan: 'page_colour_cyan',
  yellow: 'page_colour_yellow',
  white: 'page_colour_white',
};

/// A colour of the bank by its name, in the page's language.
export const colourName = (name) => (kColourCodes[name] ? t(kColourCodes[name]) : name);

/// A list of values as the language lists them, with the catalogue's list
/// messages, as the programs list: "2", "2 and 5", "2, 5 and 7".
export function listText(items) {
  if (items.length < 2) return items.map(String).join('');
  const rest = items.slice(0, -1).map(String).join(t('list_separator'));
  return t('list_last', { rest, last: items.at(-1) });
}

/// A parameter's value as a message of the studio's shows it: a list
/// worded as the language lists, a message (a reason) worded first.
function wireValue(value) {
  if (Array.isArray(value)) return listText(value.map(wireValue));
  if (value !== null && typeof value === 'object') return wireText(value);
  return value;
}

/// A message that the studio sends (the message of a refusal, the notes of
/// a journal), {code, params}, in the page's language: each param a
/// number, a text, a list of them or such a message, worded in turn; a
/// list of messages one sentence after another. A code that the catalogue
/// lacks (a studio of another version) shows as its code, and a text (an
/// older studio's words) as it came.
export function wireText(message) {
  if (message === null || message === undefined) return '';
  if (Array.isArray(message)) return message.map(wireText).filter(Boolean).join(' ');
  if (typeof message !== 'object') return String(message);
  const values = {};
  for (const [name, value] of Object.entries(message.params ?? {})) values[name] = wireValue(value);
  return t(String(message.code), values);
}

/// Words the page's own elements under root from their codes: data-msg
/// (the text), data-msg-title (the title), data-msg-aria (aria-label),
/// data-msg-alt (a picture's alt).
export function wordPage(root = document) {
  for (const element of root.querySelectorAll('[data-msg]')) element.textContent = t(element.dataset.msg);
  for (const element of root.querySelectorAll('[data-msg-title]')) element.title = t(element.dataset.msgTitle);
  for (const element of root.querySelectorAll('[data-msg-aria]')) element.setAttribute('aria-label', t(element.dataset.msgAria));
  for (const element of root.querySelectorAll('[data-msg-alt]')) element.alt = t(element.dataset.msgAlt);
}

const listeners = [];

/// Calls listener() each time the page changes its language.
export function onLanguage(listener) {
  listeners.push(listener);
}

/// The page in another language: its catalogue loaded, the elements
/// worded again, and every listener told.
export async function switchLanguage(language) {
  await loadLanguage(language);
  wordPage(document);
  for (const listener of listeners) listener();
}
