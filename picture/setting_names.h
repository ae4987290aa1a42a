// The words that name a face's settings, the same in every program that
// takes them: mugconvert's --fit, --dither and --background, the studio's
// choices.
#pragma once

#include <array>
#include <utility>

#include "picture/face_picture.h"

/// The bank's colours by index.
inline constexpr std::array<const char*, 8> kColourNames = {
    "black", "blue", "red", "magenta", "green", "cyan", "yellow", "white",
};

/// The fit modes and the dither modes, the default first.
inline constexpr std::pair<const char*, FitMode> kFitModes[] = {
    {"cover", FitMode::kCover}, {"contain", FitMode::kContain}, {"stretch", FitMode::kStretch}};
inline constexpr std::pair<const char*, DitherMode> kDitherModes[] = {
    {"search", DitherMode::kSearch},
    {"diffusion", DitherMode::kDiffusion},
    {"ordered", DitherMode::kOrdered},
    {"none", DitherMode::kNone}};
