// The page's entry. The bank's description comes first (GET /api/bank,
// which boot.js asked for at once): the faces' count, their size and the
// bank's colours, of which the rest of the page is made. Only then are
// the page's other modules run (main.js and what it imports; the browser
// has fetched them meanwhile).
import { getJson, hasToken } from './api.js';
import { describeBank } from './shape.js';

function fail(text) {
  const message = document.getElementById('message');
  message.textContent = text;
  message.classList.add('error');
}

async function begin() {
  if (!hasToken()) {
    fail('This page needs the address that mugstudio printed (with its #token=…).');
    return;
  }
  const info = await getJson('/api/bank');
  describeBank(info);
  const { start } = await import('./main.js');
  await start(info);
}

begin().catch((error) => fail(error.message));
