// The studio's requests. Each carries the session's token in the header
// X-Mug-Token: boot.js took it from the address that the studio opens
// (after "#token="), and asked for the first answers the page needs.

const start = globalThis.mugstudioStart ?? { token: '', asked: new Map() };
const token = start.token;

/// A request that the studio refused, with its message.
export class StudioError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const kNoAnswer = 'the studio does not answer: has it stopped?';

/// The studio's refusal of a request: its message, from its JSON body.
function refusal(status, text) {
  let message = `the studio answered ${status}`;
  try {
    message = JSON.parse(text).error || message;
  } catch {
    // not JSON: keep the status
  }
  return new StudioError(status, message);
}

async function request(method, path, body, type, more = {}) {
  const headers = { 'X-Mug-Token': token, ...more };
  if (type) headers['Content-Type'] = type;
  let response;
  try {
    response = await fetch(path, { method, headers, body });
  } catch {
    throw new StudioError(0, kNoAnswer);
  }
  if (!response.ok) throw refusal(response.status, await response.text().catch(() => ''));
  return response;
}

/// The body of a GET. The answers that boot.js asked for are taken as it
/// read them, the first time their path is asked for again: without
/// waiting for another turn of the browser, so that the grid can be drawn
/// before the page is first shown.
async function getBody(path) {
  const asked = start.asked.get(path);
  if (!asked) return (await request('GET', path)).arrayBuffer();
  start.asked.delete(path);
  let answer;
  try {
    answer = await asked;
  } catch {
    throw new StudioError(0, kNoAnswer);
  }
  if (answer.status < 200 || answer.status > 299) throw refusal(answer.status, new TextDecoder().decode(answer.body));
  return answer.body;
}

export const hasToken = () => token !== '';

export async function getJson(path) {
  return JSON.parse(new TextDecoder().decode(await getBody(path)));
}

export async function getBytes(path) {
  return new Uint8Array(await getBody(path));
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

export async function deleteJson(path) {
  return (await request('DELETE', path)).json();
}
