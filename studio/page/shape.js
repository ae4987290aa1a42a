// The bank as the studio describes it (GET /api/bank): how many faces, their
// width and height, and the bank's colours. Every module of the page reads
// these bindings, set once by describeBank before the modules that hold
// faces run (bank.js waits for the description), or before node's tests
// run (fixtures.js); they do not change after.

export let kFaces = 0;
export let kWidth = 0;
export let kHeight = 0;
/// The pixels of one face.
export let kPixels = 0;
/// Each colour index's colour, [r, g, b], and its name.
export let kColours = [];
export let kColourNames = [];
/// The colours as a canvas's 32-bit pixels (RGBA in memory order).
export let kPixelWords = new Uint32Array(0);

const isCount = (value) => Number.isInteger(value) && value > 0;

/// Takes the bank's description ({faces, width, height, colours:
/// [{name, rgb}]}, as /api/bank sends it). A face's rows are whole groups
/// of 8 pixels in the slot format, and every colour index has its colour.
export function describeBank({ faces, width, height, colours }) {
  if (!isCount(faces) || !isCount(width) || width % 8 !== 0 || !isCount(height) || !Array.isArray(colours) || colours.length !== 8) {
    // Before the page has its words: the code, which the page words when it shows it.
    throw Object.assign(new Error('the studio describes a bank that this page cannot show'), { code: 'page_bank_not_shown', values: {} });
  }
  kFaces = faces;
  kWidth = width;
  kHeight = height;
  kPixels = width * height;
  kColours = colours.map(({ rgb }) => [...rgb]);
  kColourNames = colours.map(({ name }) => name);
  kPixelWords = new Uint32Array(new Uint8Array(kColours.flatMap((c) => [...c, 255])).buffer);
}
