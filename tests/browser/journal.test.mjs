// No edit lost: changes outlive a studio killed in the middle (its journal
// beside the bank brings them back at the next start), a journal of
// another state of the bank is kept aside and never applied, a change the
// studio refused is not taken for saved, and two pages that change one
// face do not overwrite each other unseen.
import assert from 'node:assert/strict';
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import {
  kSlotSize,
  launchBrowser,
  openStudio,
  randomBank,
  readBank,
  removeFolder,
  scratchFolder,
  slotPixel,
  startStudio,
  stopStudio,
} from './studio.mjs';

let browser;
let folder, bankPath, bank;
const studios = [];

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

beforeEach(() => {
  folder = scratchFolder('journal');
  bankPath = path.join(folder, 'mugstore.s5');
  bank = randomBank(777);
  writeFileSync(bankPath, bank);
});
afterEach(async () => {
  for (const studio of studios.splice(0)) await stopStudio(studio);
  removeFolder(folder);
});

async function start() {
  const studio = await startStudio(bankPath);
  studios.push(studio);
  return studio;
}

function api(studio, method, target, body, headers = {}) {
  return fetch(`http://127.0.0.1:${studio.port}${target}`, { method, body, headers: { 'X-Mug-Token': studio.token, ...headers } });
}

/// Kills the studio as a crash or a closed window would: no Quit.
async function kill(studio) {
  const ended = new Promise((resolve) => studio.process.once('exit', resolve));
  studio.process.kill('SIGKILL');
  await ended;
  studios.splice(studios.indexOf(studio), 1);
}

/// The console's lines once the studio prints the address.
const lines = (studio) => studio.output().split(/\r?\n/);

const journal = () => path.join(folder, 'mugstore.s5.studio');

describe('the journal', () => {
  test('brings back the changes of a killed studio, and Save keeps them', async () => {
    const first = await start();
    assert.equal((await api(first, 'PUT', '/api/faces/3', Buffer.alloc(5120, 1))).status, 200);
    assert.equal((await api(first, 'PUT', '/api/faces/700', Buffer.alloc(5120, 2))).status, 200);
    assert.ok(existsSync(journal()));
    await kill(first);
    assert.deepEqual(readBank(bankPath), bank, 'nothing written to the bank');

    const second = await start();
    assert.ok(lines(second).includes('2 changed faces from the last time are back; Save keeps them.'), second.output());
    const page = await openStudio(browser, second);
    assert.equal(await page.$eval('#message', (e) => e.textContent), '2 changed faces from the last time are back; Save keeps them.');
    assert.equal(await page.$eval('#unsaved', (e) => e.textContent), '2 faces not saved');
    await page.click('#save');
    await page.waitForFunction(() => /^Saved /.test(document.getElementById('message').textContent));
    const saved = readBank(bankPath);
    assert.equal(slotPixel(saved, 3, 10, 10), 1);
    assert.equal(slotPixel(saved, 700, 63, 79), 2);
    assert.deepEqual(saved.subarray(kSlotSize * 3, kSlotSize * 699), bank.subarray(kSlotSize * 3, kSlotSize * 699));
    assert.ok(!existsSync(journal()), 'no journal once everything is saved');
    await page.close();
  });

  test('after a kill at any moment of a Save, nothing is lost and nothing is set aside', async () => {
    // Each round changes one more face, asks for a Save and kills the
    // studio a little later each time: before, during or after the write.
    const rounds = 24;
    let studio = await start();
    for (let round = 1; round <= rounds; round++) {
      assert.equal((await api(studio, 'PUT', `/api/faces/${round}`, Buffer.alloc(5120, round % 7 + 1))).status, 200);
      const saving = api(studio, 'POST', '/api/save').then(
        (response) => response.status,
        () => 0,
      );
      await new Promise((resolve) => setTimeout(resolve, round % 12));
      await kill(studio);
      const saved = await saving;
      studio = await start();
      const said = lines(studio).join('\n');
      assert.ok(!said.includes('not applied') && !said.includes('could not be read'), `round ${round} (Save ${saved}): ${said}`);
      // Every face changed so far is there: in the bank, or back from the journal.
      const working = Buffer.from(await (await api(studio, 'GET', '/api/slots?of=working')).arrayBuffer());
      for (let n = 1; n <= round; n++) assert.equal(slotPixel(working, n, 3, 3), n % 7 + 1, `round ${round}, face ${n}`);
      // What a kill may leave: the bank, its journal, a save's temporary file.
      const left = readdirSync(folder).filter((name) => name !== 'mugstore.s5' && name !== 'mugstore.s5.studio');
      assert.ok(left.every((name) => /^mugstore\.s5\.tmp\d+-\d+$/.test(name)), `round ${round}: ${left.join(' ')}`);
    }
    // A Save that is not cut short takes everything, and removes what was left.
    assert.equal((await api(studio, 'POST', '/api/save')).status, 200);
    await stopStudio(studio);
    const saved = readBank(bankPath);
    for (let n = 1; n <= rounds; n++) assert.equal(slotPixel(saved, n, 3, 3), n % 7 + 1, `face ${n}`);
    assert.deepEqual(readdirSync(folder), ['mugstore.s5']);
  });

  test('of a bank that changed since is kept aside, offered as the other bank, and not applied', async () => {
    const first = await start();
    assert.equal((await api(first, 'PUT', '/api/faces/9', Buffer.alloc(5120, 4))).status, 200);
    await kill(first);
    const changed = Buffer.from(bank);
    changed[kSlotSize * 100] ^= 0xff;  // another program wrote the bank meanwhile
    writeFileSync(bankPath, changed);

    const second = await start();
    const aside = readdirSync(folder).find((name) => name.startsWith('mugstore.s5.studio-'));
    assert.ok(aside, readdirSync(folder).join(' '));
    assert.ok(lines(second).some((line) => line.includes('not applied') && line.includes(aside)), second.output());
    const described = await (await api(second, 'GET', '/api/bank')).json();
    assert.deepEqual(described.unsaved, []);
    assert.equal(described.other.name, aside);
    const other = Buffer.from(await (await api(second, 'GET', '/api/slots?of=other')).arrayBuffer());
    assert.equal(slotPixel(other, 9, 0, 0), 4);
    assert.deepEqual(other.subarray(kSlotSize * 99, kSlotSize * 100), changed.subarray(kSlotSize * 99, kSlotSize * 100));
    assert.deepEqual(readBank(bankPath), changed);
  });
});

describe('a link at the journal\'s name', () => {
  /// Every entry of the folder and below, a link as where it points.
  const entries = (dir, prefix = '') =>
    readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
      const name = prefix + entry.name;
      if (entry.isSymbolicLink()) return [`${name} -> link`];
      return entry.isDirectory() ? [`${name}/`, ...entries(path.join(dir, entry.name), `${name}/`)] : [name];
    });

  test('planted while the studio runs is never written through, moved or removed', async () => {
    mkdirSync(path.join(folder, 'elsewhere'));
    const target = path.join(folder, 'elsewhere', 'target');
    writeFileSync(target, 'theirs');
    const first = await start();
    assert.equal((await api(first, 'PUT', '/api/faces/3', Buffer.alloc(5120, 1))).status, 200);
    rmSync(journal());
    symlinkSync(path.join('elsewhere', 'target'), journal());
    const answer = await (await api(first, 'PUT', '/api/faces/4', Buffer.alloc(5120, 2))).json();
    assert.equal(answer.journaled, false);
    assert.equal(answer.journalProblem.code, 'studio_journal_problem_link');
    assert.match(answer.journalProblem.params.file, /studio"$/);
    assert.equal((await api(first, 'POST', '/api/save')).status, 200);
    assert.equal(slotPixel(readBank(bankPath), 4, 0, 0), 2);
    assert.equal((await api(first, 'PUT', '/api/faces/5', Buffer.alloc(5120, 3))).status, 200);
    await kill(first);

    // At the next start, and at a stop with nothing unsaved, it is left as it is.
    const second = await start();
    assert.ok(lines(second).some((line) => line.includes('is a link, not the studio\'s journal')), second.output());
    await stopStudio(second);
    assert.ok(lstatSync(journal()).isSymbolicLink());
    assert.equal(readFileSync(target, 'utf8'), 'theirs');
    assert.deepEqual(entries(folder), ['elsewhere/', 'elsewhere/target', 'mugstore.s5', 'mugstore.s5.studio -> link']);
  });

  test('to the bank itself moves nothing away', async () => {
    symlinkSync('mugstore.s5', journal());
    const studio = await start();
    assert.equal((await api(studio, 'PUT', '/api/faces/6', Buffer.alloc(5120, 5))).status, 200);
    assert.equal((await api(studio, 'POST', '/api/save')).status, 200);
    await stopStudio(studio);
    const saved = readBank(bankPath);
    assert.equal(saved.length, bank.length);
    assert.equal(slotPixel(saved, 6, 1, 1), 5);
    assert.deepEqual(entries(folder), ['mugstore.s5', 'mugstore.s5.studio -> link']);
  });
});

describe('changes sent to the studio', () => {
  /// Draws one pixel of face n in the editor with the pencil.
  async function draw(page, n, x, y, colour) {
    await page.bringToFront();  // a page behind another draws no frames
    await page.evaluate((n) => globalThis.mugstudio.editor.open(n), n);
    await page.click(`.swatch[data-colour="${colour}"]`);
    const box = await (await page.$('#canvas')).boundingBox();
    await page.mouse.click(box.x + 1 + (x + 0.5) * 7, box.y + 1 + (y + 0.5) * 7);
  }

  test('a change the studio refused is sent again, and is not taken for saved until it is', async () => {
    const studio = await start();
    const page = await openStudio(browser, studio);
    let refuse = true;
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (refuse && request.method() === 'PUT' && request.url().endsWith('/api/faces/12')) request.abort();
      else request.continue();
    });
    const colour = (slotPixel(bank, 12, 5, 5) + 1) % 8;
    await draw(page, 12, 5, 5, colour);
    await page.click('#save');
    await page.waitForFunction(() => /^Saved /.test(document.getElementById('message').textContent));
    assert.match(await page.$eval('#message', (e) => e.textContent), /but for face 12, which the studio did not take/);
    assert.equal(await page.$eval('#unsaved', (e) => e.textContent), '1 face not saved');
    assert.equal(slotPixel(readBank(bankPath), 12, 5, 5), slotPixel(bank, 12, 5, 5));

    refuse = false;
    await page.click('#save');
    await page.waitForFunction(() => document.getElementById('message').textContent === 'Saved mugstore.s5.');
    assert.equal(slotPixel(readBank(bankPath), 12, 5, 5), colour);
    assert.equal(await page.$eval('#unsaved', (e) => e.textContent), '');
    await page.close();
  });

  test('two pages that change one face: the later change, made from the older face, is refused and the face shown as it is', async () => {
    const studio = await start();
    const first = await openStudio(browser, studio);
    const second = await openStudio(browser, studio);
    await draw(first, 20, 1, 1, 7);
    await first.waitForFunction(() => document.getElementById('unsaved').textContent === '1 face not saved');
    await draw(second, 20, 2, 2, 3);
    await second.waitForFunction(() => /changed meanwhile/.test(document.getElementById('message').textContent));
    const pixels = Buffer.from(await (await api(studio, 'GET', '/api/faces/20')).arrayBuffer());
    assert.equal(pixels[1 * 64 + 1], 7);
    assert.equal(pixels[2 * 64 + 2], slotPixel(bank, 20, 2, 2));
    // The second page shows the face as the first made it.
    await second.bringToFront();
    await second.waitForFunction(
      (expected) => {
        const canvas = document.getElementById('view-1x');
        const [r, g, b] = canvas.getContext('2d').getImageData(2, 2, 1, 1).data;
        return r === expected[0] && g === expected[1] && b === expected[2];
      },
      {},
      [slotPixel(bank, 20, 2, 2) & 2 ? 255 : 0, slotPixel(bank, 20, 2, 2) & 4 ? 255 : 0, slotPixel(bank, 20, 2, 2) & 1 ? 255 : 0],
    );
    await first.close();
    await second.close();
  });
});
