// The studio's requests: one function for each route of the studio's table
// (studio.cc), in its order, below the few that make the requests. Each
// carries the session's token in the header X-Mug-Token: boot.js took it
// from the address that the studio opens (after "#token="), and asked for
// the first answers the page needs.

import { t, wireText } from './messages.js';

const start = globalThis.mugstudioStart ?? { token: '', asked: new Map() };
const token = start.token;

/// A request that the studio refused, with its message: code and values,
/// the studio's (its params, as wireText takes them) or the page's, and
/// the message as it was worded when it came (an older studio's words,
/// which have no code).
export class StudioError extends Error {
  constructor(status, message, code = null, values = {}) {
    super(message);
    this.status = status;
    this.code = code;
    this.values = values;
  }
}

/// An error's words, in the page's language as it is now (an error made
/// before the page had its words has its code).
export const errorWords = (error) => (error.code ? wireText({ code: error.code, params: error.values }) : error.message);

const noAnswer = () => new StudioError(0, t('page_no_answer'), 'page_no_answer');

/// The studio's refusal of a request: its message, from its JSON body.
function refusal(status, text) {
  try {
    const error = JSON.parse(text).error;
    if (error) return new StudioError(status, wireText(error), error.code ?? null, error.params ?? {});
  } catch {
    // not JSON: the status alone
  }
  return new StudioError(status, t('page_studio_answered', { status }), 'page_studio_answered', { status });
}

async function request(method, path, body, type, more = {}) {
  const headers = { 'X-Mug-Token': token, ...more };
  if (type) headers['Content-Type'] = type;
  let response;
  try {
    response = await fetch(path, { method, headers, body });
  } catch {
    throw noAnswer();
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
    throw noAnswer();
  }
  if (answer.status < 200 || answer.status > 299) throw refusal(answer.status, new TextDecoder().decode(answer.body));
  return answer.body;
}

export const hasToken = () => token !== '';

async function getJson(path) {
  return JSON.parse(new TextDecoder().decode(await getBody(path)));
}

async function getBytes(path) {
  return new Uint8Array(await getBody(path));
}

async function getBlob(path) {
  return (await request('GET', path)).blob();
}

async function postJson(path, value) {
  const body = value === undefined ? undefined : JSON.stringify(value);
  return (await request('POST', path, body, 'application/json')).json();
}

async function deleteJson(path) {
  return (await request('DELETE', path)).json();
}

async function postBytes(path, bytes) {
  return request('POST', path, bytes, 'application/octet-stream');
}

/// GET /api/bank: the bank's description ({name, path, readOnly, unsaved,
/// versions, other, ...}).
export const bankInfo = () => getJson('/api/bank');

/// GET /api/settings: mugconvert's choices, as the picture dialog offers them.
export const settings = () => getJson('/api/settings');

/// GET /api/slots: every face's slot of one bank, of 'working', 'saved' or
/// 'other'.
export const slots = (of) => getBytes(`/api/slots?of=${of}`);

/// GET /api/faces.zip: the bitmaps of faces (a list as faces.js writes it),
/// in one ZIP file (a Blob).
export const facesZip = (list) => getBlob(`/api/faces.zip?faces=${list}`);

/// GET /api/faces/N: face n's pixels (colour indices) and their version.
export async function face(n) {
  const response = await request('GET', `/api/faces/${n}`);
  return { pixels: new Uint8Array(await response.arrayBuffer()), version: response.headers.get('X-Mug-Version') };
}

/// GET /api/faces/N.bmp: face n's bitmap (a Blob).
export const faceBitmap = (n) => getBlob(`/api/faces/${n}.bmp`);

/// PUT /api/faces/N: face n becomes pixels, made from its version (undefined:
/// whatever the studio has). Answers {version}; a face that changed
/// meanwhile is refused (409).
export async function putFace(n, pixels, version) {
  const headers = version === undefined ? {} : { 'X-Mug-Version': String(version) };
  return (await request('PUT', `/api/faces/${n}`, pixels, 'application/octet-stream', headers)).json();
}

/// GET /api/sheet.png: the contact sheet (a Blob).
export const sheet = () => getBlob('/api/sheet.png');

/// POST /api/other: a bank file (a File) becomes the other bank; answers {name}.
export async function takeOtherBank(file) {
  return (await postBytes(`/api/other?name=${encodeURIComponent(file.name)}`, file)).json();
}

/// DELETE /api/other: the other bank put away.
export async function dropOtherBank() {
  return (await request('DELETE', '/api/other')).json();
}

/// POST /api/picture: a picture file for the studio to keep; answers {id,
/// width, height, face}.
export async function takePicture(file) {
  return (await postBytes('/api/picture', file)).json();
}

/// GET /api/picture/view: a kept picture, upright (a Blob).
export const pictureView = (id) => getBlob(`/api/picture/view?id=${id}`);

/// POST /api/preview: the face that choices (with the picture's id) make:
/// {pixels, arguments}, arguments being the mugconvert options that make it.
export async function preview(choices) {
  const response = await postBytes('/api/preview', JSON.stringify(choices));
  return { pixels: new Uint8Array(await response.arrayBuffer()), arguments: response.headers.get('X-Mug-Arguments') ?? '' };
}

/// POST /api/save: the bank written in place; answers {saved}.
export const save = () => postJson('/api/save');

/// POST /api/save-as: the bank written to a new file beside it, which the
/// studio edits from then on; answers {saved}.
export const saveAs = (name) => postJson('/api/save-as', { name });

/// POST /api/reload: the bank read again, the changes not saved kept;
/// answers {changedOnDisk, keptYours}.
export const reload = () => postJson('/api/reload');

/// POST /api/quit: the studio stops.
export const quit = () => postJson('/api/quit');

/// DELETE /api/set-aside: removes a journal set aside beside the bank (one
/// of /api/bank's setAside); answers the ones left ({setAside}).
export const removeSetAside = (name) => deleteJson(`/api/set-aside?name=${encodeURIComponent(name)}`);
