// A picture made into a face: the studio decodes it and shows it upright,
// as mugconvert turns it; the user places a crop box of the face's 4:5
// shape on it (drag it, size it with the wheel or its corners) and picks
// mugconvert's choices. Every change asks the studio for the face, made by
// mugconvert's own code, and shows it beside the face as it is now. Apply
// makes the face so, as one step of the history.
import { getBlob, postBytes } from './api.js';
import { bank, drawFace, face, kColourNames, kHeight, kWidth } from './bank.js';
import { change } from './history.js';

const $ = (id) => document.getElementById(id);

export class PictureDialog {
  constructor({ onMessage }) {
    this.onMessage = onMessage;
    this.dialog = $('picture-dialog');
    this.view = $('picture-view');
    this.box = $('crop-box');
    this.area = $('crop-area');
    this.picture = null;  // {id, width, height}
    this.crop = null;  // {x, y, width, height} in the upright picture's pixels
    this.result = null;  // the face's pixels of the last preview
    this.inFlight = false;
    this.again = false;
    const background = $('background');
    kColourNames.forEach((name, index) => background.add(new Option(name, index, index === 7, index === 7)));
    for (const id of ['fit', 'dither', 'background', 'use-crop']) {
      $(id).addEventListener('change', () => {
        this.area.classList.toggle('whole', !$('use-crop').checked);
        this.update();
      });
    }
    this.dialog.addEventListener('close', () => this.closed());
    this.box.addEventListener('pointerdown', (event) => this.press(event));
    this.box.addEventListener('pointermove', (event) => this.drag(event));
    this.box.addEventListener('pointerup', () => (this.dragging = null));
    this.area.addEventListener('wheel', (event) => this.wheel(event), { passive: false });
    new ResizeObserver(() => this.place()).observe(this.view);
  }

  /// Sends file to the studio and, when it is a picture that can be used,
  /// opens the dialog for face n. A file that is no such picture gets its
  /// message, and nothing changes.
  async open(n, file) {
    if (file.size > bank.info.maxUpload) {
      this.onMessage(`${file.name}: the file is larger than ${bank.info.maxUpload >> 20} MB`, true);
      return;
    }
    this.onMessage(`Reading ${file.name}…`);
    let picture;
    try {
      picture = await (await postBytes('/api/picture', file)).json();
    } catch (error) {
      this.onMessage(`${file.name}: ${error.message}`, true);
      return;
    }
    this.n = n;
    this.picture = picture;
    this.result = null;
    $('apply').disabled = true;
    $('picture-face').textContent = n;
    $('picture-message').textContent = '';
    drawFace($('preview-now').getContext('2d'), face(n));
    $('preview-new').getContext('2d').clearRect(0, 0, kWidth, kHeight);
    delete $('preview-new').dataset.ready;
    delete $('preview-new').dataset.quick;
    this.crop = largestCrop(picture.width, picture.height);
    this.onMessage(`${file.name}: ${picture.width} × ${picture.height} pixels`);
    // The face is asked for first: it comes while the picture is on its way.
    this.view.removeAttribute('src');
    this.box.hidden = true;
    if (!this.dialog.open) this.dialog.showModal();
    this.update();
    const url = URL.createObjectURL(await getBlob(`/api/picture/view?id=${picture.id}`));
    await new Promise((resolve, reject) => {
      this.view.onload = resolve;
      this.view.onerror = reject;
      this.view.src = url;
    });
    URL.revokeObjectURL(url);
    this.place();
  }

  closed() {
    if (this.dialog.returnValue === 'apply' && this.result) {
      const n = this.n;
      change(new Map([[n, this.result]]))
        .then(() => this.onMessage(`The picture is face ${n} now (not saved yet).`))
        .catch((error) => this.onMessage(error.message, true));
    }
    this.dialog.returnValue = '';
  }

  /// Screen pixels per picture pixel.
  scale() {
    return this.view.clientWidth / this.picture.width;
  }

  place() {
    if (!this.crop || !this.picture) return;
    $('crop-values').textContent = $('use-crop').checked ? `--crop ${cropText(this.crop)}` : '';
    if (!this.view.complete || this.view.naturalWidth === 0) return;
    this.box.hidden = false;
    const s = this.scale();
    Object.assign(this.box.style, {
      left: `${this.crop.x * s}px`,
      top: `${this.crop.y * s}px`,
      width: `${this.crop.width * s}px`,
      height: `${this.crop.height * s}px`,
    });
  }

  settings() {
    const settings = {
      id: this.picture.id,
      fit: $('fit').value,
      dither: $('dither').value,
      background: Number($('background').value),
    };
    if ($('use-crop').checked) settings.crop = { ...this.crop };
    return settings;
  }

  /// Asks for the face of the current choices; while one request is on its
  /// way, only the latest choices wait for it. The search (the default
  /// dithering) takes longer than a preview should, so its face is preceded
  /// by the diffusion's, shown at once; Apply waits for the search's.
  update() {
    this.place();
    if (this.inFlight) {
      this.again = true;
      return;
    }
    this.inFlight = true;
    const settings = this.settings();
    const key = JSON.stringify(settings);
    const draw = (pixels) => drawFace($('preview-new').getContext('2d'), pixels);
    const ask = (choices) =>
      postBytes('/api/preview', JSON.stringify(choices)).then(
        async (response) => new Uint8Array(await response.arrayBuffer()));
    const first = settings.dither === 'search'
      ? ask({ ...settings, dither: 'diffusion' }).then((pixels) => {
        $('apply').disabled = true;
        delete $('preview-new').dataset.ready;
        $('preview-new').dataset.quick = key;
        draw(pixels);
      })
      : Promise.resolve();
    first
      .then(() => ask(settings))
      .then((pixels) => {
        this.result = pixels;
        draw(pixels);
        $('preview-new').dataset.ready = key;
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
    this.box.setPointerCapture(event.pointerId);
    this.dragging = { corner: event.target.dataset.corner, from: this.at(event), crop: { ...this.crop } };
  }

  drag(event) {
    if (!this.dragging) return;
    const { corner, from, crop } = this.dragging;
    const to = this.at(event);
    const { width, height } = this.picture;
    if (!corner) {
      this.crop = clampCrop({ ...crop, x: Math.round(crop.x + to.x - from.x), y: Math.round(crop.y + to.y - from.y) }, width, height);
    } else {
      // The opposite corner stays where it is.
      const west = corner.includes('w'), north = corner.includes('n');
      const anchor = { x: west ? crop.x + crop.width : crop.x, y: north ? crop.y + crop.height : crop.y };
      const roomX = west ? anchor.x : width - anchor.x;
      const roomY = north ? anchor.y : height - anchor.y;
      let h = Math.max(Math.abs(to.y - anchor.y), (Math.abs(to.x - anchor.x) * 5) / 4);
      h = Math.round(Math.min(h, roomY, (roomX * 5) / 4));
      const sized = sizedCrop(h, width, height);
      sized.x = west ? anchor.x - sized.width : anchor.x;
      sized.y = north ? anchor.y - sized.height : anchor.y;
      this.crop = clampCrop(sized, width, height);
    }
    this.update();
  }

  wheel(event) {
    if (!$('use-crop').checked) return;
    event.preventDefault();
    const { width, height } = this.picture;
    const factor = Math.pow(1.1, event.deltaY / 100);
    const centre = { x: this.crop.x + this.crop.width / 2, y: this.crop.y + this.crop.height / 2 };
    const sized = sizedCrop(Math.round(this.crop.height * factor), width, height);
    sized.x = Math.round(centre.x - sized.width / 2);
    sized.y = Math.round(centre.y - sized.height / 2);
    this.crop = clampCrop(sized, width, height);
    this.update();
  }
}

export const cropText = (crop) => `${crop.x},${crop.y},${crop.width},${crop.height}`;

/// A 4:5 crop of height h, made to fit the picture, at 0,0.
function sizedCrop(h, width, height) {
  h = Math.max(5, Math.min(h, height, Math.floor((width * 5) / 4)));
  return { x: 0, y: 0, width: Math.max(1, Math.min(width, Math.round((h * 4) / 5))), height: h };
}

/// The crop moved inside the picture.
function clampCrop(crop, width, height) {
  const x = Math.min(Math.max(0, crop.x), width - crop.width);
  const y = Math.min(Math.max(0, crop.y), height - crop.height);
  return { ...crop, x, y };
}

/// The largest 4:5 crop, centred: what the cover fit takes of the picture.
function largestCrop(width, height) {
  const crop = sizedCrop(height, width, height);
  crop.x = Math.floor((width - crop.width) / 2);
  crop.y = Math.floor((height - crop.height) / 2);
  return crop;
}
