// The studio's requests. The session's token comes with the address that
// the studio opens (after "#token="), is kept for this tab, and goes with
// every request in the header X-Mug-Token.

const kTokenKey = 'mugstudio-token';

function takeToken() {
  const match = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  if (match) {
    sessionStorage.setItem(kTokenKey, match[1]);
    // Out of the address bar, the history and any copied link.
    history.replaceState(null, '', location.pathname);
  }
  return sessionStorage.getItem(kTokenKey) || '';
}

const token = takeToken();

/// A request that the studio refused, with its message.
export class StudioError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

async function request(method, path, body, type, more = {}) {
  const headers = { 'X-Mug-Token': token, ...more };
  if (type) headers['Content-Type'] = type;
  let response;
  try {
    response = await fetch(path, { method, headers, body });
  } catch {
    throw new StudioError(0, 'the studio does not answer: has it stopped?');
  }
  if (!response.ok) {
    let message = `the studio answered ${response.status}`;
    try {
      message = (await response.json()).error || message;
    } catch {
      // not JSON: keep the status
    }
    throw new StudioError(response.status, message);
  }
  return response;
}

export const hasToken = () => token !== '';

export async function getJson(path) {
  return (await request('GET', path)).json();
}

export async function getBytes(path) {
  return new Uint8Array(await (await request('GET', path)).arrayBuffer());
}

export async function getBlob(path) {
  return (await request('GET', path)).blob();
}

export async function postJson(path, value) {
  const body = value === undefined ? undefined : JSON.stringify(value);
  return (await request('POST', path, body, 'application/json')).json();
}

export async function postBytes(path, bytes) {
  return request('POST', path, bytes, 'application/octet-stream');
}

/// PUT of bytes; headers: more header fields.
export async function putBytes(path, bytes, headers = {}) {
  return (await request('PUT', path, bytes, 'application/octet-stream', headers)).json();
}

/// The response itself, for its header fields.
export async function getResponse(path) {
  return request('GET', path);
}
