// The page's first script, a classic one that runs as soon as the head is
// read, long before the modules have come: it takes the session's token out
// of the address (it goes with every request in the header X-Mug-Token) and
// asks the studio for the bank and its faces at once, so that they arrive
// while the modules load. api.js takes the token and these answers
// ({status, body}) from globalThis.mugstudioStart.
'use strict';
{
  const kTokenKey = 'mugstudio-token';
  const match = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  if (match) {
    sessionStorage.setItem(kTokenKey, match[1]);
    // Out of the address bar, the history and any copied link; the query
    // (?lang=, the page's language) stays.
    history.replaceState(null, '', location.pathname + location.search);
  }
  const token = sessionStorage.getItem(kTokenKey) || '';
  const asked = new Map();
  if (token) {
    for (const path of ['/api/bank', '/api/slots?of=working']) {
      // Read whole as it comes, between the page's other work, rather than
      // once a module asks for it.
      const answer = fetch(path, { headers: { 'X-Mug-Token': token } }).then(async (response) => ({
        status: response.status,
        body: await response.arrayBuffer(),
      }));
      // Taken later by api.js, which reports a failure; not unhandled meanwhile.
      answer.catch(() => {});
      asked.set(path, answer);
    }
  }
  globalThis.mugstudioStart = { token, asked };
}
