// A picture made into a face: the studio decodes it and shows it upright,
// as mugconvert turns it, and finds the largest face in it; the user places
// a crop box of the face's 4:5 shape on it (it starts on the region framed
// by the face's eyes, turned so that they are level, else on the largest
// region at the centre; drag it, size it with the wheel or its corners,
// turn it with its knob) and picks mugconvert's choices (settings.js). Every
// change asks the studio for the face, made by mugconvert's own code, and
// shows it beside the face as it is now, with the mugconvert line that
// makes the same face. Apply makes the face so, as one step of the history.
import * as api from './api.js';
import { StudioError } from './api.js';
import { bank, drawFace, face } from './bank.js';
import { cornerDragged, cropChoices, cropMoved, cropScaled, cropTurned, largestCrop, limitedTurn, startCrop, turnText } from './crop.js';
import { change } from './history.js';
import { pageLanguage, t } from './messages.js';
import { defaults, loadSettings, SettingsForm } from './settings.js';
import { kHeight, kWidth } from './shape.js';

const $ = (id) => document.getElementById(id);

// The place of the picture in the dialog, in CSS pixels: at most this
// large, and no higher than leaves the dialog's heading, message and
// buttons room in the window (kDialogRoom of its height).
const kViewWidth = 640, kViewHeight = 560, kDialogRoom = 200;

/// Sends a picture file to the studio: {file, id, width, height, face}
/// (face: the region framed by the eyes of the largest face found, {x, y,
/// width, height, rotate}, or null). Refused with a StudioError, or an
/// Error for a file over the upload limit.
export async function upload(file) {
  if (file.size > bank.info.maxUpload) throw new Error(t('page_file_too_large', { megabytes: bank.info.maxUpload >> 20 }));
  const answer = await api.takePicture(file);
  return { file, ...answer };
}

/// fn(id) for the picture's id at the studio. The studio keeps only its
/// last pictures: one it let go (404) is sent again, once for all callers.
async function withPicture(picture, fn) {
  try {
    return await fn(picture.id);
  } catch (error) {
    if (!(error instanceof StudioError) || error.status !== 404) throw error;
    picture.again ??= upload(picture.file).finally(() => (picture.again = null));
    picture.id = (await picture.again).id;
    return fn(picture.id);
  }
}

/// The face that choices make of picture: {pixels, arguments}, arguments
/// being the mugconvert options that make it.
export function makeFace(picture, choices) {
  return withPicture(picture, (id) => api.preview({ ...choices, id }));
}

/// The picture upright, as the studio shows it: an object URL.
export async function viewOf(picture) {
  return URL.createObjectURL(await withPicture(picture, (id) => api.pictureView(id)));
}

// Who hears of the faces made from pictures (the editor, for its reference
// picture): listener(n, picture, region), region being the part of the
// picture ({x, y, width, height} in its pixels, and rotate: its turn) that
// face n was made from.
const madeListeners = [];

export function onMadeFromPicture(listener) {
  madeListeners.push(listener);
}

/// Face n was made from region of picture (as upload gives it).
export function madeFromPicture(n, picture, region) {
  for (const listener of madeListeners) listener(n, picture, { ...region });
}

/// A file name as a shell takes it.
export const quoted = (name) => (/^[\w.,+-]+$/.test(name) ? name : `"${name.replace(/(["\\$`])/g, '\\$1')}"`);

export class PictureDialog {
  /// onMessage(text, isError): what the dialog tells; onApplied(n): face n
  /// was made from a picture.
  constructor({ onMessage, onApplied = () => {} }) {
    this.onMessage = onMessage;
    this.onApplied = onApplied;
    this.dialog = $('picture-dialog');
    this.view = $('picture-view');
    this.box = $('crop-box');
    this.knob = $('crop-turn');
    this.area = $('crop-area');
    this.picture = null;  // as upload gives it
    this.crop = null;  // {x, y, width, height, rotate}, as startCrop gives it
    this.result = null;  // the face's pixels of the last preview
    this.inFlight = false;
    this.again = false;
    this.form = null;
    $('use-crop').addEventListener('change', () => {
      this.area.classList.toggle('whole', !$('use-crop').checked);
      $('crop-angle').hidden = !$('use-crop').checked;
      this.update();
    });
    this.dialog.addEventListener('close', () => this.closed());
    this.box.addEventListener('pointerdown', (event) => this.press(event));
    this.box.addEventListener('pointermove', (event) => this.drag(event));
    this.box.addEventListener('pointerup', () => (this.dragging = null));
    // The knob's double click, or 0 on it, takes the turn away; its arrow
    // keys turn the box a tenth of a degree (with Shift, a degree).
    this.box.addEventListener('dblclick', (event) => {
      if (event.target.closest('[data-turn]')) this.turn(0);
    });
    this.knob.addEventListener('keydown', (event) => {
      const step = event.shiftKey ? 1 : 0.1;
      const by = { ArrowRight: step, ArrowUp: step, ArrowLeft: -step, ArrowDown: -step }[event.key];
      if (by === undefined && event.key !== '0' && event.key !== 'Home') return;
      event.preventDefault();
      this.turn(by === undefined ? 0 : this.crop.rotate + by);
    });
    this.area.addEventListener('wheel', (event) => this.wheel(event), { passive: false });
    new ResizeObserver(() => this.place()).observe(this.view);
  }

  /// The controls, made from the studio's table the first time, and again
  /// in the page's language when it has changed since.
  async settingsForm() {
    if (!this.form || this.formLanguage !== pageLanguage()) {
      const rows = await loadSettings();
      if (this.form && this.formLanguage === pageLanguage()) return this.form;
      const values = this.form?.values;
      $('picture-settings').replaceChildren();
      this.form = new SettingsForm($('picture-settings'), rows, () => this.update());
      this.formLanguage = pageLanguage();
      if (values) this.form.values = values;
      this.defaults = defaults(rows);
    }
    return this.form;
  }

  /// Sends file to the studio and, when it is a picture that can be used,
  /// opens the dialog for face n; Apply makes the face so. A file that is
  /// no such picture gets its message, and nothing changes.
  async open(n, file) {
    this.onMessage(() => t('page_reading', { file: file.name }));
    let picture;
    try {
      picture = await upload(file);
      await this.settingsForm();
    } catch (error) {
      this.onMessage(t('page_file_failed', { file: file.name, reason: error.message }), true);
      return;
    }
    this.onMessage(() => t('page_picture_size', { file: file.name, width: picture.width, height: picture.height }));
    const applied = await this.show(n, picture);
    if (!applied) return;
    madeFromPicture(n, picture, applied.region);
    if (await change(new Map([[n, applied.pixels]]))) this.onMessage(() => t('page_picture_applied', { n }));
    this.onApplied(n);
  }

  /// Opens the dialog for face n on a picture that the studio has, with
  /// the given choices (values and crop, the defaults when absent).
  /// Resolves to {pixels, values, crop, region, arguments} when applied,
  /// null when cancelled; region is the part of the picture that the face
  /// was made from: the crop, or with Crop off the whole picture's largest
  /// 4:5 region at the centre, as the cover fit takes it.
  async show(n, picture, { values, crop } = {}) {
    await this.settingsForm();
    this.n = n;
    this.picture = picture;
    this.result = null;
    // The sliders start at the tones the studio chose from the face.
    this.form.values = { ...this.defaults, ...picture.face?.tones, ...values };
    this.crop = crop ? { rotate: 0, ...crop } : startCrop(picture);
    $('use-crop').checked = true;
    this.area.classList.remove('whole');
    $('crop-angle').hidden = false;
    $('apply').disabled = true;
    $('picture-title').textContent = t('page_picture_title', { n });
    $('picture-message').textContent = '';
    $('face-found').textContent = t(!picture.face ? 'page_no_face_found_centre' : picture.face.rotate ? 'page_face_found_turned' : 'page_face_found_on_it');
    $('face-found').classList.toggle('found', !!picture.face);
    $('convert-face').textContent = `--face ${n}`;
    $('convert-file').textContent = quoted(picture.file.name);
    $('convert-arguments').textContent = '';
    drawFace($('preview-now').getContext('2d'), face(n));
    $('preview-new').getContext('2d').clearRect(0, 0, kWidth, kHeight);
    delete $('preview-new').dataset.ready;
    delete $('preview-new').dataset.quick;
    const closed = new Promise((resolve) => (this.finish = resolve));
    // The face is asked for first: it comes while the picture is on its way.
    this.view.removeAttribute('src');
    this.box.hidden = true;
    // As large as its place, a small picture too.
    const viewHeight = Math.max(240, Math.min(kViewHeight, window.innerHeight - kDialogRoom));
    const fit = Math.min(kViewWidth / picture.width, viewHeight / picture.height);
    Object.assign(this.view.style, { width: `${Math.round(picture.width * fit)}px`, height: `${Math.round(picture.height * fit)}px` });
    if (!this.dialog.open) this.dialog.showModal();
    this.update();
    try {
      const url = await viewOf(picture);
      await new Promise((resolve, reject) => {
        this.view.onload = resolve;
        this.view.onerror = reject;
        this.view.src = url;
      });
      URL.revokeObjectURL(url);
      this.place();
    } catch (error) {
      $('picture-message').textContent = error.message || t('page_picture_not_shown');
    }
    return closed;
  }

  closed() {
    const applied = this.dialog.returnValue === 'apply' && this.result
      ? {
        pixels: this.result.pixels,
        arguments: this.result.arguments,
        values: this.form.values,
        crop: { ...this.crop },
        region: $('use-crop').checked ? { ...this.crop } : largestCrop(this.picture.width, this.picture.height),
      }
      : null;
    this.dialog.returnValue = '';
    this.finish?.(applied);
    this.finish = null;
  }

  /// Screen pixels per picture pixel.
  scale() {
    return this.view.clientWidth / this.picture.width;
  }

  /// The box over the picture: its rect, turned about its centre as the
  /// picture is read through it.
  place() {
    if (!this.crop || !this.picture) return;
    const turn = turnText(this.crop.rotate);
    this.knob.setAttribute('aria-valuenow', turn);
    this.knob.setAttribute('aria-valuetext', `${turn}°`);
    const { rotate } = this.crop;
    const degrees = Math.abs(rotate).toFixed(1);
    $('crop-angle').textContent = t(!rotate ? 'page_not_turned' : rotate > 0 ? 'page_turned_clockwise' : 'page_turned_anticlockwise', { degrees });
    if (!this.view.complete || this.view.naturalWidth === 0) return;
    this.box.hidden = false;
    const s = this.scale();
    Object.assign(this.box.style, {
      left: `${this.crop.x * s}px`,
      top: `${this.crop.y * s}px`,
      width: `${this.crop.width * s}px`,
      height: `${this.crop.height * s}px`,
      transform: `rotate(${turn}deg)`,
    });
  }

  /// The box turned to degrees (within ±45°, to a tenth), the face asked
  /// for when that changes it.
  turn(degrees) {
    const rotate = limitedTurn(degrees);
    if (rotate === this.crop.rotate) return;
    this.crop = { ...this.crop, rotate };
    this.update();
  }

  /// The choices as the studio takes them (the picture's id aside).
  choices() {
    const choices = this.form.values;
    if ($('use-crop').checked) Object.assign(choices, cropChoices(this.crop));
    return choices;
  }

  /// Asks for the face of the current choices; while one request is on its
  /// way, only the latest choices wait for it. The search (the default
  /// dithering) takes longer than a preview should, so its face is preceded
  /// by the diffusion's, shown at once; Apply waits for the search's.
  update() {
    this.place();
    const choices = this.choices();
    const key = JSON.stringify(choices);
    this.dialog.dataset.wanted = key;
    $('convert-line').classList.toggle('stale', $('preview-new').dataset.ready !== key);
    if (this.inFlight) {
      this.again = true;
      return;
    }
    this.inFlight = true;
    const picture = this.picture;
    const draw = (pixels) => drawFace($('preview-new').getContext('2d'), pixels);
    const first = choices.dither === 'search'
      ? makeFace(picture, { ...choices, dither: 'diffusion' }).then(({ pixels }) => {
        if (picture !== this.picture) return;
        $('apply').disabled = true;
        delete $('preview-new').dataset.ready;
        $('preview-new').dataset.quick = key;
        draw(pixels);
      })
      : Promise.resolve();
    first
      .then(() => makeFace(picture, choices))
      .then((made) => {
        if (picture !== this.picture) return;
        this.result = made;
        draw(made.pixels);
        $('preview-new').dataset.ready = key;
        showArguments($('convert-arguments'), made.arguments);
        $('convert-line').classList.toggle('stale', this.dialog.dataset.wanted !== key);
        $('picture-message').textContent = '';
        $('apply').disabled = false;
      })
      .catch((error) => {
        this.result = null;
        $('apply').disabled = true;
        $('picture-message').textContent = error.message;
      })
      .finally(() => {
        this.inFlight = false;
        if (this.again) {
          this.again = false;
          this.update();
        }
      });
  }

  /// The pointer in the picture's pixels.
  at(event) {
    const box = this.view.getBoundingClientRect();
    const s = this.scale();
    return { x: (event.clientX - box.left) / s, y: (event.clientY - box.top) / s };
  }

  press(event) {
    event.preventDefault();
    // Held by the part pressed, which then gets the clicks too.
    event.target.setPointerCapture(event.pointerId);
    const turning = !!event.target.closest('[data-turn]');
    if (turning) this.knob.focus();
    this.dragging = { corner: event.target.dataset.corner, turning, from: this.at(event), crop: { ...this.crop } };
  }

  drag(event) {
    if (!this.dragging) return;
    const { corner, turning, from, crop } = this.dragging;
    const to = this.at(event);
    const { width, height } = this.picture;
    if (turning) {
      this.turn(cropTurned(crop, from, to).rotate);
      return;
    }
    this.crop = corner ? cornerDragged(crop, corner, to, width, height) : cropMoved(crop, from, to, width, height);
    this.update();
  }

  wheel(event) {
    if (!$('use-crop').checked) return;
    event.preventDefault();
    this.crop = cropScaled(this.crop, Math.pow(1.1, event.deltaY / 100), this.picture.width, this.picture.height);
    this.update();
  }
}

/// The options of a mugconvert line, each kept whole where the line wraps;
/// the element's text stays the line as the studio sent it.
export function showArguments(element, text) {
  element.replaceChildren();
  text.split(/ (?=--)/).forEach((option, i) => {
    if (i > 0) element.append(' ');
    const span = document.createElement('span');
    span.className = 'option';
    span.textContent = option;
    element.append(span);
  });
}


