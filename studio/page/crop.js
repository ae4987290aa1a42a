// The crop box's geometry, apart from the page (node's tests take it as
// it is). A crop is {x, y, width, height, rotate}: a rect of the face's 4:5
// shape in the upright picture's pixels, whole numbers inside the picture,
// and the degrees it is turned clockwise about its centre as the screen
// shows it (y down), -45 to 45 in tenths: the region that mugconvert's
// --crop X,Y,W,H --rotate A reads the picture through. The turned corners
// may leave the picture; the face has the background there.

/// The most the crop box turns either way, in degrees, as --rotate takes it.
export const kMaxTurn = 45;

/// A turn in degrees within ±kMaxTurn, to the tenth that --rotate keeps.
export function limitedTurn(degrees) {
  const tenths = Math.round(Math.min(kMaxTurn, Math.max(-kMaxTurn, Number(degrees) || 0)) * 10);
  return tenths / 10 || 0;  // never -0
}

/// A turn as --rotate takes it: "12.5", "-3", "0".
export const turnText = (degrees) => String(limitedTurn(degrees));

/// The rect as --crop takes it.
export const cropText = (crop) => `${crop.x},${crop.y},${crop.width},${crop.height}`;

/// The crop's part of the studio's choices: its rect and its turn.
export const cropChoices = (crop) => ({ crop: cropText(crop), rotate: turnText(crop.rotate ?? 0) });

/// A 4:5 crop of height h, made to fit the picture, at 0,0.
function sizedCrop(h, width, height) {
  h = Math.max(5, Math.min(h, height, Math.floor((width * 5) / 4)));
  return { x: 0, y: 0, width: Math.max(1, Math.min(width, Math.round((h * 4) / 5))), height: h };
}

/// The crop's rect moved inside the picture.
function clampCrop(crop, width, height) {
  const x = Math.min(Math.max(0, crop.x), width - crop.width);
  const y = Math.min(Math.max(0, crop.y), height - crop.height);
  return { ...crop, x, y };
}

/// The largest 4:5 crop, centred and not turned: what the cover fit takes
/// of the picture.
export function largestCrop(width, height) {
  const crop = sizedCrop(height, width, height);
  crop.x = Math.floor((width - crop.width) / 2);
  crop.y = Math.floor((height - crop.height) / 2);
  return { ...crop, rotate: 0 };
}

/// Where the crop box starts for a picture as the studio describes it
/// ({width, height, face}): on the region framed by the face found, turned
/// as the studio turned it, else the largest 4:5 region at the centre.
export function startCrop(picture) {
  const { width, height } = picture;
  const found = picture.face;
  if (!found || !(found.width > 0 && found.height > 0)) return largestCrop(width, height);
  const sized = sizedCrop(found.height, width, height);
  sized.x = Math.round(found.x + (found.width - sized.width) / 2);
  sized.y = Math.round(found.y + (found.height - sized.height) / 2);
  return { ...clampCrop(sized, width, height), rotate: limitedTurn(found.rotate ?? 0) };
}

export const centreOf = (crop) => ({ x: crop.x + crop.width / 2, y: crop.y + crop.height / 2 });

/// Point p turned by the crop's turn about centre c, as the screen shows it.
function turned(crop, c, p) {
  const radians = ((crop.rotate ?? 0) * Math.PI) / 180;
  const cos = Math.cos(radians), sin = Math.sin(radians);
  const dx = p.x - c.x, dy = p.y - c.y;
  return { x: c.x + dx * cos - dy * sin, y: c.y + dx * sin + dy * cos };
}

/// The crop's corners as the screen shows them, turned: {nw, ne, sw, se}.
export function cornersOf(crop) {
  const c = centreOf(crop);
  const at = (x, y) => turned(crop, c, { x, y });
  const right = crop.x + crop.width, bottom = crop.y + crop.height;
  return { nw: at(crop.x, crop.y), ne: at(right, crop.y), sw: at(crop.x, bottom), se: at(right, bottom) };
}

/// The direction from centre to point, in degrees clockwise from up.
export const angleAbout = (centre, point) => (Math.atan2(point.x - centre.x, centre.y - point.y) * 180) / Math.PI;

/// The crop, pressed at from, turned as far as the pointer, now at to, has
/// gone round its centre.
export function cropTurned(crop, from, to) {
  const centre = centreOf(crop);
  const by = angleAbout(centre, to) - angleAbout(centre, from);
  return { ...crop, rotate: limitedTurn(crop.rotate + (((by + 540) % 360) - 180)) };
}

/// The crop, pressed at from, moved with the pointer to to, its rect kept
/// inside the picture (width x height).
export function cropMoved(crop, from, to, width, height) {
  return clampCrop({ ...crop, x: Math.round(crop.x + to.x - from.x), y: Math.round(crop.y + to.y - from.y) }, width, height);
}

/// The crop made factor times as high about its centre (the wheel).
export function cropScaled(crop, factor, width, height) {
  const centre = centreOf(crop);
  const sized = sizedCrop(Math.round(crop.height * factor), width, height);
  sized.x = Math.round(centre.x - sized.width / 2);
  sized.y = Math.round(centre.y - sized.height / 2);
  return { ...clampCrop(sized, width, height), rotate: crop.rotate };
}

/// The crop sized by dragging its corner ('nw', 'ne', 'sw' or 'se') to the
/// point to, in the frame of the box as it is turned: the opposite corner
/// stays where it is on the screen, and the box is as large as the pointer
/// asks while its rect fits in the picture (where the corner that stays
/// lies outside the picture, the rect is moved inside).
export function cornerDragged(crop, corner, to, width, height) {
  const radians = ((crop.rotate ?? 0) * Math.PI) / 180;
  const cos = Math.cos(radians), sin = Math.sin(radians);
  // Which way the box goes from the corner that stays: +1 east or south.
  const sx = corner.includes('w') ? -1 : 1, sy = corner.includes('n') ? -1 : 1;
  const anchor = cornersOf(crop)[`${sy > 0 ? 'n' : 's'}${sx > 0 ? 'w' : 'e'}`];
  // The pointer in the box's own frame.
  const dx = to.x - anchor.x, dy = to.y - anchor.y;
  const along = dx * cos + dy * sin, down = -dx * sin + dy * cos;
  let h = Math.max(Math.abs(down), (Math.abs(along) * 5) / 4);
  // A box of height h from the anchor has its centre at anchor + h·(cx, cy),
  // its rect's edges 0.4h and 0.5h about it: each edge kept in the picture
  // (rate·h at most room) bounds h.
  const cx = 0.4 * sx * cos - 0.5 * sy * sin, cy = 0.4 * sx * sin + 0.5 * sy * cos;
  const limits = [
    [0.4 - cx, anchor.x], [cx + 0.4, width - anchor.x],
    [0.5 - cy, anchor.y], [cy + 0.5, height - anchor.y],
  ];
  for (const [rate, room] of limits) if (rate > 0) h = Math.min(h, Math.max(0, room / rate));
  const sized = sizedCrop(Math.round(h), width, height);
  const [ox, oy] = [(sx * sized.width) / 2, (sy * sized.height) / 2];
  sized.x = Math.round(anchor.x + ox * cos - oy * sin - sized.width / 2);
  sized.y = Math.round(anchor.y + ox * sin + oy * cos - sized.height / 2);
  return { ...clampCrop(sized, width, height), rotate: crop.rotate };
}
