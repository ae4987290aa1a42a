// The bank's eight colours in linear light, and the mapping of a 64 x 80
// picture in linear RGB to colour indices.
//
// The bank's colours are the corners of the RGB cube (the layout of their
// index bits is bank/bank_format.h's), so in
// linear light each channel can be dithered on its own between 0 and 1.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/face_types.h"
#include "picture/linear_light.h"

/// Bank colour `index` (0 to 7) in linear RGB: each channel 0 or 1.
void BankColourLinear(int index, float rgb[3]);

/// The bank colours a face is made of.
enum class Palette {
  kFull,           // all eight
  kBlackAndWhite,  // black (0) and white (7): for a grey picture, which colour dots would spoil
};

/// The colour indices (top row first) of a face given in linear RGB (top
/// row first, 3 floats a pixel, each 0 to 1):
/// - kSearch: kDiffusion's face improved by SearchBankColours
///   (picture/dither_search.h) for the zooms `view` (FaceSettings::view;
///   empty: the search's defaults);
/// - kDiffusion: serpentine Floyd-Steinberg error diffusion, each channel
///   on its own, with the diffused values clamped to -0.5 to 1.5 so that
///   errors cannot run away;
/// - kOrdered: an 8 x 8 Bayer threshold pattern;
/// - kNone: the bank colour nearest in CIELAB (D65).
/// A pixel that is exactly a bank colour, in a picture of nothing else, is
/// that colour in every mode.
///
/// In black and white (kBlackAndWhite) each pixel is first taken as the
/// grey of its luminance, all three channels alike, so that the diffusion
/// and the pattern set the three together (their bits cannot differ);
/// the nearest colour is black or white, and the search tries no other.
/// Every index is then 0 or 7, whatever the picture.
void MapToBankColours(const float linear[kFacePixels * 3], DitherMode mode,
                      uint8_t indices[kFacePixels], const std::vector<double>& view = {},
                      Palette palette = Palette::kFull);

/// A linear RGB colour in CIELAB (D65 white), for the nearest-colour choice
/// and for tests that measure how near two colours are.
void LinearToLab(const float rgb[3], float lab[3]);
