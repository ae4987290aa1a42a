// A grey picture from a binary PGM file (P5, maxval 255, as ImageMagick
// writes it): the pictures that the face finder's tests and benchmark scan
// (faces/make_face_pictures.cmake makes them at build time).
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

#include "faces/face_finder.h"

/// The picture of the file at path; false with what is wrong with it.
inline bool ReadPgmFile(const std::string& path, GreyImage* grey, std::string* fault) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();  // the one white space after the header
  if (!in || magic != "P5" || maxval != 255 || width <= 0 || height <= 0) {
    *fault = "cannot read " + path;
    return false;
  }
  grey->width = width;
  grey->height = height;
  grey->pixels.resize(static_cast<std::size_t>(width) * height);
  in.read(reinterpret_cast<char*>(grey->pixels.data()),
          static_cast<std::streamsize>(grey->pixels.size()));
  if (!in) {
    *fault = path + " is cut short";
    return false;
  }
  return true;
}
