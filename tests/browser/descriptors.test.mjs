// Out of descriptors, not locked out: a studio that may open 40 files,
// held open by hundreds of idle connections, still answers the page,
// takes a change and saves it, and waits for room instead of spinning.
// Linux only (the limit is ulimit's); no browser.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { randomBank, readBank, removeFolder, scratchFolder, slotPixel, startStudio, stopStudio } from './studio.mjs';

let folder, bankPath, studio;
const held = [];

before(async () => {
  folder = scratchFolder('descriptors');
  bankPath = path.join(folder, 'mugstore.s5');
  writeFileSync(bankPath, randomBank(41));
  studio = await startStudio(bankPath, { fileLimit: 40 });
});
after(async () => {
  for (const socket of held) socket.destroy();
  if (studio) await stopStudio(studio);
  removeFolder(folder);
});

/// A request of the page; a studio that locks it out fails it at 20 s.
function api(method, target, body) {
  return fetch(`http://127.0.0.1:${studio.port}${target}`, {
    method,
    body,
    headers: { 'X-Mug-Token': studio.token },
    signal: AbortSignal.timeout(20_000),
  });
}

function holdConnections(count) {
  for (let i = 0; i < count; ++i) held.push(net.connect(studio.port, '127.0.0.1').on('error', () => {}));
  return new Promise((resolve) => setTimeout(resolve, 300));
}

/// The studio's processor time so far, in seconds (its /proc stat).
function cpuSeconds() {
  const fields = readFileSync(`/proc/${studio.process.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

test('with every descriptor taken by idle connections, the page is answered and a change saved', async () => {
  await holdConnections(200);
  // Far sooner than any of the server's timeouts (30 s for a header): the
  // idle connections were closed to make room.
  const started = Date.now();
  const bank = await api('GET', '/api/bank');
  assert.equal(bank.status, 200);
  assert.ok(Date.now() - started < 10_000, `answered after ${Date.now() - started} ms`);
  assert.ok(held.filter((socket) => socket.readyState !== 'open').length > 100, 'idle connections closed');

  await holdConnections(200);
  const face = new Uint8Array(5120).fill(5);
  const put = await api('PUT', '/api/faces/9', face);
  assert.equal(put.status, 200, await put.text());
  const saved = await api('POST', '/api/save');
  assert.equal(saved.status, 200, await saved.text());
  const written = readBank(bankPath);
  for (const [x, y] of [[0, 0], [33, 40], [63, 79]]) assert.equal(slotPixel(written, 9, x, y), 5);
});

test('held connections that cannot be accepted do not keep the studio busy', async () => {
  await holdConnections(300);
  const before = cpuSeconds();
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const used = cpuSeconds() - before;
  // A loop that tried to accept again at once would take the whole 2 s.
  assert.ok(used < 0.5, `${used} s of processor time in 2 s`);
  assert.equal((await api('GET', '/api/bank')).status, 200);
});
