// The studio's page in its languages (Debian's chromium, headless): in the
// pseudo-language every word it shows is in brackets, so that a word that
// does not come from the catalogue stands out, and no button or label's
// words, 40 % longer, run out of its box or onto a second line; in
// Japanese, its words, the header's switch and the choice kept across a
// reload, and a layout that holds at a laptop's window sizes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { dropFile, faceRect, launchBrowser, randomBank, removeFolder, scratchFolder, startStudio, stopStudio } from './studio.mjs';

let browser, folder, studio, locked;

before(async () => {
  folder = scratchFolder('language');
  writeFileSync(path.join(folder, 'mugstore.s5'), randomBank(1357));
  writeFileSync(path.join(folder, 'other.s5'), randomBank(2468));
  execFileSync('convert', ['-seed', '5', '-size', '300x360', 'plasma:yellow-blue', path.join(folder, 'photo.png')]);
  execFileSync('convert', ['wizard:', path.join(folder, 'wizard 30.png')]);
  studio = await startStudio(path.join(folder, 'mugstore.s5'));
  // A bank that cannot be written: its header says so as well.
  mkdirSync(path.join(folder, 'locked'));
  writeFileSync(path.join(folder, 'locked/mugstore.s5'), randomBank(97));
  chmodSync(path.join(folder, 'locked/mugstore.s5'), 0o444);
  locked = await startStudio(path.join(folder, 'locked/mugstore.s5'));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  if (studio) await stopStudio(studio);
  if (locked) await stopStudio(locked);
  removeFolder(folder);
});

/// The studio's page at a window's size, its address asking for a
/// language (none: the page's own choice), its grid drawn.
async function openIn(language, viewport, of = studio) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(language ? of.url.replace('/#', `/?lang=${language}#`) : of.url);
  await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
  return page;
}

/// Every text that the window shows and that is not in brackets, line by
/// line, but for those allowed: numbers, the bank's own path and names,
/// the programs' names, mugconvert's line, and the keys' caps in the help.
function unbracketed(page, allowed) {
  return page.evaluate((allowed) => {
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const element = node.parentElement;
      if (!node.textContent.trim() || element.closest('script, style, option, template, #convert-line, .review-line code')) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const shown = [...range.getClientRects()].some((r) => r.width > 0 && r.height > 0 && r.right > 0 && r.bottom > 0 && r.left < innerWidth && r.top < innerHeight);
      if (!shown || getComputedStyle(element).visibility !== 'visible') continue;
      const keyCap = element.closest('#help-list th') !== null;
      for (const line of node.textContent.split('\n').map((l) => l.trim()).filter(Boolean)) {
        if (/^\[.*\]$/.test(line) || /^[\d\s.,:·×~%°…−-]+$/.test(line) || allowed.includes(line)) continue;
        if (keyCap && /^((Ctrl|Shift|Alt)\+)*\S{1,6}$/.test(line)) continue;
        found.push(`${element.id || element.tagName.toLowerCase()}: ${line}`);
      }
    }
    return found;
  }, allowed);
}

/// Every button and label shown (and select) whose words run out of its
/// box, or onto a second line; and, with whole, every one not wholly in
/// the window or cut off by a box around it.
function badBoxes(page, whole = false) {
  return page.evaluate((whole) => {
    const bad = [];
    for (const element of document.querySelectorAll('button, label, select')) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || element.closest('[hidden], dialog:not([open])')) continue;
      const name = `${element.id || element.tagName.toLowerCase()} "${element.textContent.trim().slice(0, 30)}"`;
      if (element.scrollWidth > element.clientWidth + 1) bad.push(`${name}: its words are wider than it`);
      if (element.tagName === 'BUTTON' && !element.textContent.trim() && !element.getAttribute('aria-label')) bad.push(`${name}: no words`);
      for (const node of element.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE || !node.textContent.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const rects = [...range.getClientRects()].filter((r) => r.width > 0);
        if (new Set(rects.map((r) => Math.round(r.top))).size > 1) bad.push(`${name}: on ${rects.length} lines`);
        if (rects.some((r) => r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1)) bad.push(`${name}: out of its box`);
      }
      if (!whole) continue;
      if (box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight) bad.push(`${name}: not wholly in the window`);
      for (let around = element.parentElement; around && around !== document.body; around = around.parentElement) {
        if (getComputedStyle(around).overflow === 'visible') continue;
        const clip = around.getBoundingClientRect();
        if (box.left < clip.left - 1 || box.right > clip.right + 1 || box.top < clip.top - 1 || box.bottom > clip.bottom + 1) bad.push(`${name}: cut off by ${around.id || around.className || around.tagName}`);
      }
    }
    return bad;
  }, whole);
}

/// Every element of the header, the editor's side and an open dialog that
/// is not within the window's width, or that a box around it cuts off (one
/// that hides what overflows it; a box that scrolls may hold more than it
/// shows); every such box whose content is wider or taller than it, but
/// for words cut short with an ellipsis; and every text of a button, a
/// label or a line of the header on more than one line.
function cutOff(page) {
  return page.evaluate(() => {
    const bad = [];
    const nameOf = (e) => `${e.id || e.className || e.tagName.toLowerCase()} "${e.textContent.trim().slice(0, 30)}"`;
    const hides = (e) => ['hidden', 'clip'].includes(getComputedStyle(e).overflowX) || ['hidden', 'clip'].includes(getComputedStyle(e).overflowY);
    const overflows = (e) => getComputedStyle(e).overflowX !== 'visible' || getComputedStyle(e).overflowY !== 'visible';
    for (const element of document.querySelectorAll('header, header *, .editor-side, .editor-side *, dialog[open], dialog[open] *')) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || element.closest('[hidden], option, select')) continue;
      const name = nameOf(element);
      if (box.left < -0.5 || box.right > innerWidth + 0.5) bad.push(`${name}: from ${Math.round(box.left)} to ${Math.round(box.right)} in a window ${innerWidth} wide`);
      let around = element.parentElement;
      while (around && around !== document.body && !overflows(around)) around = around.parentElement;
      if (around && around !== document.body && hides(around)) {
        const clip = around.getBoundingClientRect();
        if (box.left < clip.left - 1 || box.right > clip.right + 1 || box.top < clip.top - 1 || box.bottom > clip.bottom + 1) bad.push(`${name}: cut off by ${nameOf(around)}`);
      }
      // Only the review's pictures and the zoomed face scroll sideways.
      if (overflows(element) && getComputedStyle(element).textOverflow !== 'ellipsis' && !element.matches('select, input, .review-list, .stage')) {
        if (element.scrollWidth > element.clientWidth + 1) bad.push(`${name}: ${element.scrollWidth} px of content in ${element.clientWidth}`);
        if (hides(element) && element.scrollHeight > element.clientHeight + 1) bad.push(`${name}: ${element.scrollHeight} px of content tall in ${element.clientHeight}`);
      }
      if (element.matches('button, label, header > *, nav > *')) {
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (!node.textContent.trim() || node.parentElement.closest('option')) continue;
          const range = document.createRange();
          range.selectNodeContents(node);
          const rects = [...range.getClientRects()].filter((r) => r.width > 0);
          if (new Set(rects.map((r) => Math.round(r.top))).size > 1) bad.push(`${name}: "${node.textContent.trim().slice(0, 20)}" on ${rects.length} lines`);
        }
      }
    }
    return bad;
  });
}

/// Every line of the Japanese text of the elements selected that begins
/// with what must not begin one (kinsoku, as line-break: strict has it):
/// closing brackets and punctuation, small kana, the long vowel mark; or
/// that cuts a word in two (回|転, ダウン|ロード: inside a word of
/// Intl.Segmenter's).
function badBreaks(page, selector) {
  return page.evaluate((selector) => {
    const bad = [];
    const kNoStart = /^[、。，．・：；？！ー〜～）」』】〕〉》ゝゞ々ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ]/u;
    for (const element of document.querySelectorAll(selector)) {
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent;
        if (!/\p{Script=Han}|\p{Script=Hiragana}|\p{Script=Katakana}/u.test(text)) continue;
        // Where each line of the node begins: the first character whose box
        // is below the one before it.
        const starts = new Set([...new Intl.Segmenter('ja', { granularity: 'word' }).segment(text)].map((s) => s.index));
        const range = document.createRange();
        let top = null;
        for (let i = 0; i < text.length; i++) {
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const rect = [...range.getClientRects()].find((r) => r.width > 0);
          if (!rect) continue;
          const where = () => `${element.id || element.className}: "${text.slice(Math.max(0, i - 8), i)}|${text.slice(i, i + 8)}"`;
          if (top !== null && rect.top > top + 2) {
            if (kNoStart.test(text.slice(i))) bad.push(`${where()}: a line begins with ${text[i]}`);
            else if (!starts.has(i)) bad.push(`${where()}: a word cut in two`);
          }
          top = rect.top;
        }
      }
    }
    return bad;
  }, selector);
}

/// Whether the elements selected lie in one row: their middles at one
/// height, give or take a pixel.
async function oneRow(page, selector) {
  const middles = await page.$$eval(selector, (list) => list.map((e) => e.getBoundingClientRect()).filter((r) => r.height > 0).map((r) => r.top + r.height / 2));
  return middles.length > 1 && Math.max(...middles) - Math.min(...middles) <= 1.5;
}

describe('the pseudo-language at 1280 × 640', () => {
  test('every word the page shows comes from the catalogue, and fits its button or label', async () => {
    const page = await openIn('qps', { width: 1280, height: 640 });
    const bankPath = await page.$eval('#bank-name', (e) => e.textContent);
    const allowed = [bankPath, 'mugstore.s5', 'other.s5', 'photo.png', 'wizard 30.png', 'notes.txt', 'mugstudio'];
    const check = async (what) => {
      assert.deepEqual(await unbracketed(page, allowed), [], `unbracketed words: ${what}`);
      assert.deepEqual(await badBoxes(page), [], `words out of their boxes: ${what}`);
      assert.deepEqual(await cutOff(page), [], `out of the window or cut off: ${what}`);
    };
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.match(await page.$eval('#save', (e) => e.textContent), /^\[Save ~+\]$/);
    await page.focus('#grid');
    await page.keyboard.press('Enter');
    await check('the grid and a face in the editor');
    // The pointer over the face: its pixel and colour.
    const canvas = await page.$eval('#canvas', (e) => JSON.parse(JSON.stringify(e.getBoundingClientRect())));
    await page.mouse.move(canvas.x + 20, canvas.y + 20);
    await page.waitForFunction(() => document.getElementById('pointer-pixel').textContent !== '');
    await check('the pointer over the face');

    await page.click('#help');
    await page.waitForSelector('#help-dialog[open]');
    await check('the help');
    await page.click('#help-dialog button[value="close"]');

    await page.click('#save-as');
    await page.waitForSelector('#save-as-dialog[open]');
    await check('Save as');
    await page.click('#save-as-dialog button[value="cancel"]');

    await (await page.$('#choose-picture')).uploadFile(path.join(folder, 'photo.png'));
    await page.waitForSelector('#picture-dialog[open]');
    await page.waitForSelector('#preview-new[data-ready]', { timeout: 60_000 });
    await check('the picture dialog');
    await page.click('#picture-dialog button[value="cancel"]');
    await page.waitForSelector('#picture-dialog:not([open])');

    // Three pictures dropped on the grid, one of them no picture: the review.
    writeFileSync(path.join(folder, 'notes.txt'), 'no picture');
    const cell = await faceRect(page, 20);
    await dropFile(page, ['photo.png', 'wizard 30.png', 'notes.txt'].map((name) => path.join(folder, name)), cell.x + 10, cell.y + 10);
    await page.waitForSelector('#review-dialog[open][data-ready]', { timeout: 60_000 });
    await page.click('.review-item[data-face="30"] [data-part="skip"]');
    await check('the review');
    await page.click('#review-dialog button[value="close"]');
    await page.waitForSelector('#review-dialog:not([open])');

    await (await page.$('#open-other')).uploadFile(path.join(folder, 'other.s5'));
    await page.waitForSelector('#other-pane:not([hidden])');
    await page.waitForFunction(() => document.getElementById('differ-count').textContent !== '');
    await check('another bank beside this one');
    await page.click('#close-other');
    await page.waitForSelector('#other-pane[hidden]');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('Japanese', () => {
  test('the page in Japanese holds at a laptop\'s sizes: the header one row, the editor in view, no words out of their boxes, the dialogs\' lines broken where Japanese breaks them', async () => {
    for (const viewport of [{ width: 1280, height: 640 }, { width: 1366, height: 660 }, { width: 1536, height: 730 }]) {
      const page = await openIn('ja', viewport);
      const what = `${viewport.width} × ${viewport.height}`;
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja', what);
      await page.focus('#grid');
      await page.keyboard.press('Enter');
      const words = await page.evaluate(() => ['save', 'save-as', 'undo', 'revert', 'quit'].map((id) => document.getElementById(id).textContent));
      assert.deepEqual(words, ['保存', '名前を付けて保存…', '元に戻す', '最初に戻す', '終了'], what);
      assert.deepEqual(await page.$$eval('#tools .tool', (list) => list.map((e) => e.textContent)),
        ['鉛筆', '消しゴム', '直線', '矩形', '塗りつぶし矩形', '塗りつぶし', 'ディザ', 'パターン塗り', '選択範囲', 'スポイト'], what);
      assert.equal(await page.$eval('#message', (e) => e.textContent), '783 個の顔を読み込みました。', what);
      // One row: every control of the header at one height, within it.
      assert.ok(await oneRow(page, 'header > *:not([hidden]), header nav > *'), `${what}: the header in more than one row`);
      assert.deepEqual(await badBoxes(page, true), [], what);
      assert.deepEqual(await cutOff(page), [], what);
      // The dialogs: within the window, their words broken where Japanese
      // breaks them.
      const dialogs = [
        ['the help', '#help-dialog', () => page.click('#help')],
        ['Save as', '#save-as-dialog', () => page.click('#save-as')],
        // The wizard's picture has a face, turned: the longest of the
        // lines under the previews, on two.
        ['the picture dialog', '#picture-dialog', async () => {
          await (await page.$('#choose-picture')).uploadFile(path.join(folder, 'wizard 30.png'));
          await page.waitForSelector('#preview-new[data-ready]', { timeout: 60_000 });
          await page.waitForFunction(() => document.getElementById('face-found').textContent !== '');
        }],
      ];
      for (const [dialog, id, show] of dialogs) {
        await show();
        await page.waitForSelector(`${id}[open]`);
        assert.deepEqual(await cutOff(page), [], `${what}, ${dialog}`);
        assert.deepEqual(await badBoxes(page), [], `${what}, ${dialog}`);
        assert.deepEqual(await badBreaks(page, id), [], `${what}, ${dialog}`);
        await page.$eval(id, (e) => e.close());
        await page.waitForSelector(`${id}:not([open])`);
      }
      const scrolled = await page.evaluate(() => [...document.querySelectorAll('.editor-side, .editor-side *')].filter((e) => e.scrollTop !== 0).map((e) => e.className));
      assert.deepEqual(scrolled, [], `${what}: the editor's side scrolled`);
      // The face as large as in English, alone and beside another bank.
      const english = await openIn('en', viewport);
      for (const beside of [false, true]) {
        if (beside) {
          // Each page in front while it draws: a page behind another gets no frames.
          await page.bringToFront();
          await (await page.$('#open-other')).uploadFile(path.join(folder, 'other.s5'));
          await page.waitForSelector('#other-pane:not([hidden])');
          await english.bringToFront();
          await english.reload();
          await english.waitForSelector('#other-pane:not([hidden])', { timeout: 60_000 });
        }
        const zooms = await Promise.all([page, english].map((p) => p.$eval('#canvas', (e) => e.width / 64)));
        assert.equal(zooms[0], zooms[1], `${what}${beside ? ', beside another bank' : ''}: the face's zoom in Japanese and in English`);
        if (beside) {
          assert.deepEqual(await badBoxes(page, true), [], `${what}, beside another bank`);
          assert.deepEqual(await cutOff(page), [], `${what}, beside another bank`);
        }
      }
      await page.bringToFront();
      await page.click('#close-other');
      await page.waitForSelector('#other-pane[hidden]');
      await english.close();
      await page.close();

      // A read-only bank: the header's badge beside every control, in either
      // language, still one row; in Japanese with a face changed too. (The
      // English page comes first: at 1280 × 640 its header has no room for
      // the badge and a count of changed faces together.)
      for (const language of ['en', 'ja']) {
        const lockedPage = await openIn(language, viewport, locked);
        if (language === 'ja') {
          // A face of its own at each size, flipped once.
          await lockedPage.evaluate((n) => globalThis.mugstudio.grid.select(n), viewport.width % 783);
          await lockedPage.waitForFunction((n) => document.getElementById('face-number').textContent === String(n), {}, viewport.width % 783);
          await lockedPage.focus('#canvas');
          await lockedPage.keyboard.down('Shift');
          await lockedPage.keyboard.press('H');
          await lockedPage.keyboard.up('Shift');
          await lockedPage.waitForFunction(() => document.getElementById('unsaved').textContent !== '');
        }
        assert.equal(await lockedPage.$eval('#read-only', (e) => e.hidden), false);
        const where = `${what}, ${language}, a read-only bank`;
        assert.deepEqual(await badBoxes(lockedPage, true), [], where);
        assert.deepEqual(await cutOff(lockedPage), [], where);
        assert.ok(await oneRow(lockedPage, 'header > *:not([hidden]), header nav > *'), `${where}: the header in more than one row`);
        await lockedPage.close();
      }
    }
  });

  test('the switch in the header changes the words at once, and the choice is kept for the next time', async () => {
    const page = await openIn(null, { width: 1280, height: 640 });
    assert.equal(await page.$eval('#save', (e) => e.textContent), 'Save', 'English, as the browser asks');
    assert.equal(await page.$eval('#language', (e) => e.value), 'en');
    await page.select('#language', 'ja');
    await page.waitForFunction(() => document.getElementById('save').textContent === '保存');
    assert.equal(await page.$eval('#message', (e) => e.textContent), '783 個の顔を読み込みました。', 'the message line worded again');
    assert.equal(await page.$eval('#pen', (e) => e.textContent), 'ペン 1');
    assert.equal(await page.$eval('#tools .tool', (e) => [e.textContent, e.title].join(' | ')), '鉛筆 | 鉛筆（P または B）：ペンで描きます');
    assert.equal(await page.$eval('#grid', (e) => e.getAttribute('aria-label')), 'バンクの顔');
    // Faces copied in the grid: a count in Japanese.
    await page.evaluate(() => {
      globalThis.mugstudio.grid.select(4);
      globalThis.mugstudio.grid.extendTo(6);
    });
    await page.focus('#grid');
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => document.getElementById('message').textContent === '3 個の顔をコピーしました。');

    await page.reload();
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    assert.equal(await page.$eval('#save', (e) => e.textContent), '保存', 'kept across a reload');
    assert.equal(await page.$eval('#language', (e) => e.value), 'ja');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja');

    // ?lang= asks for one page alone; the choice kept stays.
    const english = await openIn('en', { width: 1280, height: 640 });
    assert.equal(await english.$eval('#save', (e) => e.textContent), 'Save');
    await english.close();
    await page.reload();
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    assert.equal(await page.$eval('#save', (e) => e.textContent), '保存');

    await page.select('#language', 'en');
    await page.waitForFunction(() => document.getElementById('save').textContent === 'Save');
    assert.equal(await page.$eval('#message', (e) => e.textContent), '783 faces.');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("the studio's refusal is worded in the page's language, and again at a switch", async () => {
    // Save as the name of a file that is there: the studio refuses it with
    // a code and the name, which the page words.
    const refusedIn = async (page) => {
      await page.click('#save-as');
      await page.$eval('#save-as-name', (e) => { e.value = 'other.s5'; });
      await page.click('#save-as-dialog button[value="save"]');
      await page.waitForFunction(() => document.getElementById('message').textContent.includes('other.s5'));
      return page.$eval('#message', (e) => e.textContent);
    };
    const japanese = await openIn('ja', { width: 1280, height: 640 });
    assert.equal(await refusedIn(japanese), '"other.s5" はすでにあります。別の名前を選んでください');
    await japanese.select('#language', 'en');
    await japanese.waitForFunction(() => document.getElementById('save').textContent === 'Save');
    assert.equal(await japanese.$eval('#message', (e) => e.textContent), '"other.s5" is there already; choose another name');
    assert.deepEqual(japanese.errors, []);
    await japanese.close();

    const pseudo = await openIn('qps', { width: 1280, height: 640 });
    assert.match(await refusedIn(pseudo), /^\["other\.s5" is there already; choose another name ~+\]$/);
    assert.deepEqual(pseudo.errors, []);
    await pseudo.close();
  });
});
