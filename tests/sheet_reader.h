// What the contact sheet must look like, written down here independently of
// the exporter's drawing: where face n lies, its colours, and how its label
// reads.
//
// 29 columns x 27 rows of cells, 2 pixels of gap around every cell; a cell
// is the 64 x 80 face over a 14-pixel label strip whose number is drawn in
// a 3 x 5 font at 2 x 2 pixels a font pixel, dark on light.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png_reader.h"

namespace testsheet {

inline constexpr int kColumns = 29, kRows = 27, kGap = 2;
inline constexpr int kFaceWidth = 64, kFaceHeight = 80, kLabelHeight = 14, kScale = 2;
inline constexpr int kWidth = kColumns * (kFaceWidth + kGap) + kGap;
inline constexpr int kHeight = kRows * (kFaceHeight + kLabelHeight + kGap) + kGap;

struct Point {
  int x;
  int y;
};

/// Top-left pixel of face n's picture.
inline Point FaceOrigin(int n) {
  return {kGap + (n - 1) % kColumns * (kFaceWidth + kGap),
          kGap + (n - 1) / kColumns * (kFaceHeight + kLabelHeight + kGap)};
}

/// The default colour of index i: blue for bit 0, red for bit 1, green for
/// bit 2, each at full intensity.
inline uint32_t Colour(int index) {
  return (index & 1 ? 0x0000FFu : 0u) | (index & 2 ? 0xFF0000u : 0u) | (index & 4 ? 0x00FF00u : 0u);
}

/// The colour index of pixel (x, y) of a slot, from the slot's layout.
inline int SlotIndex(const uint8_t* slot, int x, int y) {
  int index = 0;
  for (int p = 0; p < 3; ++p) index |= (slot[y * 24 + x / 8 * 3 + p] >> (7 - x % 8) & 1) << p;
  return index;
}

/// The digits as they must look, five rows of three.
inline const std::vector<std::string>& Font() {
  static const std::vector<std::string> font = {
      "###/#.#/#.#/#.#/###", ".#./##./.#./.#./###", "###/..#/###/#../###", "###/..#/###/..#/###",
      "#.#/#.#/###/..#/..#", "###/#../###/..#/###", "###/#../###/#.#/###", "###/..#/..#/..#/..#",
      "###/#.#/###/#.#/###", "###/#.#/###/..#/###",
  };
  return font;
}

/// Reads the number drawn in a strip of an image (left, top, width,
/// height) in the font at scale x scale pixels a font pixel: each glyph
/// found as a digit, or '?' when it is no digit of the font. Empty when
/// there is no ink.
inline std::string ReadNumber(const testpng::Image& image, int left, int top, int width, int height,
                              int scale) {
  auto ink = [&](int x, int y) {
    const uint32_t c = image.At(x, y);
    return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF) < 3 * 0x80;
  };
  auto column_has_ink = [&](int x) {
    for (int y = top; y < top + height; ++y) {
      if (ink(x, y)) return true;
    }
    return false;
  };
  int ink_top = -1;
  for (int y = top; y < top + height && ink_top < 0; ++y) {
    for (int x = left; x < left + width; ++x) {
      if (ink(x, y)) {
        ink_top = y;
        break;
      }
    }
  }
  std::string label;
  if (ink_top < 0) return label;
  for (int x = left; x < left + width; ++x) {
    if (!column_has_ink(x)) continue;
    int right = x;
    while (right + 1 < left + width && column_has_ink(right + 1)) ++right;
    std::string glyph;
    // Every pixel of a font pixel's square must agree.
    bool square = right - x + 1 == 3 * scale && ink_top + 5 * scale <= top + height;
    for (int row = 0; square && row < 5; ++row) {
      if (row > 0) glyph += '/';
      for (int column = 0; column < 3; ++column) {
        const int gx = x + column * scale, gy = ink_top + row * scale;
        const bool on = ink(gx, gy);
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx) square = square && ink(gx + dx, gy + dy) == on;
        }
        glyph += on ? '#' : '.';
      }
    }
    char digit = '?';
    for (std::size_t d = 0; square && d < Font().size(); ++d) {
      if (Font()[d] == glyph) digit = static_cast<char>('0' + d);
    }
    label += digit;
    x = right;
  }
  return label;
}

/// Reads face n's label from the sheet.
inline std::string ReadLabel(const testpng::Image& sheet, int n) {
  const Point face = FaceOrigin(n);
  return ReadNumber(sheet, face.x, face.y + kFaceHeight, kFaceWidth, kLabelHeight, kScale);
}

}  // namespace testsheet
