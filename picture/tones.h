// The tones of a fitted face, set before it is mapped to the bank colours:
// brightness, contrast, saturation, the midtones (gamma), auto levels and
// the sharpening, and whether a face is grey (then it is made in black and
// white).
//
// The spaces. Brightness, contrast, the midtones and levels work on the
// sRGB-encoded values, where equal steps look equal, as in a paint
// program; all three channels go through the same curve. Saturation works
// in linear light, about each pixel's luminance, which it keeps.
//
// The curve, on an encoded value v (0 to 1), in this order:
// - levels (when on): the darkest and the lightest 5 per mille of the
//   face's luminance (as encoded values; 25 of its 5,120 pixels each) are
//   left out, and what lies between stretched to 0 to 1:
//   v = (v - lo) / (hi - lo). The same stretch for the three channels, so
//   that a colour's balance is kept. A face whose lo and hi are less than
//   8 levels (of 255) apart is flat, with nothing to stretch, and is left.
// - gamma: v = v^(1 / gamma), as the midtone of Levels in GIMP and in
//   Photoshop: above 1 lightens the midtones, below 1 darkens them; black
//   and white stay.
// - brightness b, as GIMP's Brightness-Contrast: below 0 v = v (1 + b),
//   towards black (-1: all black); above 0 v = v + (1 - v) b, towards
//   white (1: all white).
// - contrast c, as GIMP's Brightness-Contrast: the distance from mid-grey
//   (encoded 0.5, sRGB 128) times tan((c + 1) pi / 4): -1 is flat mid-grey,
//   0 leaves it, 1 is black and white about mid-grey.
// Saturation s, after the curve: each channel x = Y + s (x - Y), Y the
// pixel's luminance: 0 is grey (all three channels Y, bit for bit), 1
// leaves it, 2 doubles the colour's distance from its grey; above 1 a
// pixel goes no further than the edge of the colours there are (its
// factor is lowered until every channel is within 0 to 1), so that its hue
// and luminance are kept.
//
// Sharpening a, last: an unsharp mask in linear light, each channel
// x = x + a (x - blur(x)), blur a Gaussian of one face pixel (three pixels
// each way, the edges repeated), then limited to 0 to 1. It deepens the dark
// marks of the eyes, the brows and the mouth against the skin, which the
// bank colours' dots would otherwise break up. A grey face stays grey.
//
// A tone outside its range is taken as the nearest end of it, a NaN as its
// default. The curve is evaluated exactly at 257 points, even steps of the
// square root of the linear value (as picture/linear_light.h's tables)
// from levels' lo to hi, and interpolated between them: a value becomes
// the curve's value at one no further than a step away, which is at most
// 1.4 levels of 8-bit sRGB (near black; 0.9 near white).
#pragma once

#include "bank/bank_format.h"

struct Tones {
  double brightness = 0;  // -1 to 1
  double contrast = 0;    // -1 to 1
  double saturation = 1;  // 0 to 2; 0 is grey
  double gamma = 1;       // the midtones, 0.2 to 5
  bool levels = false;    // auto levels: the darkest and lightest few per mille to black and white
  double sharpen = 0;     // 0 to 2; 0 leaves the face as it is
  friend bool operator==(const Tones&, const Tones&) = default;
};

// (The faces' arrays are kFacePixels * 3 floats, as in picture/face_picture.h,
// whose settings hold the tones, so this header comes before it.)

/// Applies the tones to a fitted face in linear RGB (kFacePixels * 3
/// floats, each 0 to 1, top row first), in place. With the defaults it
/// changes nothing, not one bit: the curve is skipped when it changes
/// nothing (levels of a face that spans black to white, or of a flat face,
/// included), saturation when it is 1, the sharpening when it is 0. Every value comes out within 0
/// to 1.
void ApplyTones(const Tones& tones, float linear[kFaceWidth * kFaceHeight * 3]);

/// Where a fitted face's eyes lie, in its pixels: the point between them
/// and their distance.
struct FaceEyes {
  double x = 0, y = 0, distance = 0;
};

/// Which of the tones that ChooseFaceTones chooses were given (on a
/// command line, by name), and so stay as given even at their defaults:
/// --sharpen 0 keeps a face found unsharpened.
struct GivenTones {
  bool gamma = false, contrast = false, sharpen = false;
};

/// The tones that light a face to read (mugconvert's --tones face), chosen
/// from a fitted face: its skin, from a fifth to six fifths of an eye
/// distance below the eyes and half of one either side of their middle
/// (the cheeks, the nose and the mouth), given eyes with a distance of at
/// least 4 pixels; else the rows from 35 % to 75 % down and the middle
/// three eighths across, where a face framed by its eyes has them
/// (picture/face_frame.h). The midtones (gamma)
/// bring the skin's median, as an encoded luminance, to kFaceSkinTone; the
/// contrast is raised where the face's tones are narrow (its 10th and 90th
/// percentiles less than kFaceToneSpread apart). Each is a whole number of
/// the sliders' steps (0.05), so that its option, printed, is the value:
/// the gamma from 0.8 to 1.8, the contrast from 0 to 0.25. The sharpening is
/// kFaceSharpen. Only the tones that `given` leaves at their defaults, and
/// `kept` does not name, are chosen; the others, and every other tone, are
/// given's.
Tones ChooseFaceTones(const float linear[kFaceWidth * kFaceHeight * 3], const Tones& given,
                      const FaceEyes& eyes = {}, const GivenTones& kept = {});

/// The encoded luminance that ChooseFaceTones brings a face's skin to: a
/// light skin's midtone, where the eyes, the brows and the mouth stand out
/// from it as dark marks once the face is dithered (chosen by the likeness
/// benchmark, docs/quality.md).
inline constexpr double kFaceSkinTone = 0.7;
/// The sharpening that ChooseFaceTones gives a face: one face pixel's
/// unsharp mask at full strength, which keeps the features' marks through
/// the dithering with no halo that the eye sees at the face's size (chosen
/// by the likeness benchmark, docs/quality.md).
inline constexpr double kFaceSharpen = 1;

/// The spread of a face's tones (encoded, 10th to 90th percentile) below
/// which ChooseFaceTones raises the contrast, by half the shortfall.
inline constexpr double kFaceToneSpread = 0.8;

/// Whether a fitted face is grey: every pixel's three channels, as 8-bit
/// sRGB (rounded), at most 2 levels apart. A grey stored through YCbCr (a
/// JPEG) whose Cb or Cr was rounded one step off neutral decodes to channels
/// 2 levels apart (B - G = 1.772 + 0.344, R - G = 1.402 + 0.714), and
/// a colour that far from grey is under 1.8 in CIELAB, less than the eye
/// tells apart (about 2.3); a face of saturation 0 is grey exactly.
bool IsGreyFace(const float linear[kFaceWidth * kFaceHeight * 3]);
