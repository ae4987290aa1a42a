// picture_dump PICTURE OUT.pam: decodes a picture as mugconvert does
// (DecodePicture: the platform's codecs or our BMP reader, the Exif
// orientation applied) and writes its RGBA pixels as a PAM file, so that a
// test compares what the Linux and the Windows builds decode. On a fault it
// prints the reason and ends with status 1; 2 for a wrong command line.
#include <cstdio>
#include <string>
#include <vector>

#include "picture/face_picture.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: picture_dump PICTURE OUT.pam\n", stderr);
    return 2;
  }
  std::FILE* in = platform::OpenForReading(argv[1]);
  if (in == nullptr) {
    std::fprintf(stderr, "picture_dump: %s: cannot be read\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(in);

  RgbaImage image;
  messages::Message reason;
  if (!DecodePicture(bytes.data(), bytes.size(), PixelLimit{}, &image, &reason)) {
    std::fprintf(stderr, "picture_dump: %s: %s\n", argv[1], messages::Text(reason).c_str());
    return 1;
  }
  std::string pam = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " +
                    std::to_string(image.height) +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  pam.append(image.rgba.begin(), image.rgba.end());
  if (!platform::WriteFileAtomically(argv[2], reinterpret_cast<const uint8_t*>(pam.data()),
                                     pam.size())) {
    std::fprintf(stderr, "picture_dump: %s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
