// Any picture into a face: decoded (PNG and JPEG by the system's codecs,
// BMP by our own reader), turned upright by its Exif orientation, cropped,
// fitted to 64 x 80 in linear light, and mapped to the bank's eight colours.
// Every step works on memory, so that tests and the fuzzer drive it whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "intake/plane_codec.h"
#include "picture/face_types.h"
#include "platform/picture_codec.h"

using platform::PixelLimit;
using platform::RgbaImage;

/// PNG: the 8-byte signature; JPEG: FF D8 FF; BMP: "BM".
PictureFormat SniffPicture(const uint8_t* bytes, std::size_t size);

/// Decodes a picture file held in memory, whatever its format (told by its
/// first bytes, not its name), with its Exif orientation applied. Returns
/// false with a one-line reason (lower case, no full stop) on any fault:
/// not a PNG, JPEG or BMP ("not a PNG, JPEG or BMP picture"), truncated or
/// corrupt, empty ("empty file"), over the limit (refused from the header).
/// PNG and JPEG go to platform::DecodeCodecPicture, BMP to ReadBmp
/// (picture/bmp_reader.h); a JPEG is then turned by its Exif orientation.
/// image's buffer keeps its capacity, on success and on failure (then it is
/// empty), so that a caller that keeps one RgbaImage for many pictures does
/// not allocate for each.
bool DecodePicture(const uint8_t* bytes, std::size_t size, const PixelLimit& limit,
                   RgbaImage* image, messages::Message* reason);

/// Whether settings.background is a bank colour, 0 to 7; false with the
/// reason ("background colour 9 is not 0 to 7") when it is not.
bool BackgroundIsColour(const FaceSettings& settings, messages::Message* reason);

/// Makes the face of a decoded picture as settings say: cropped (the region
/// in the picture's own pixels), fitted to 64 x 80 in linear light over the
/// background, mapped to the bank colours. A picture of 64 x 80 (after the
/// crop) is never resampled; one whose pixels are all bank colours comes out
/// pixel for pixel in every dither mode. Returns false with a one-line
/// reason when it cannot: a crop region not inside the picture ("crop region
/// X,Y,W,H is not inside the picture of W x H pixels"), a background not 0
/// to 7, an empty image.
bool MakeFace(const RgbaImage& image, const FaceSettings& settings, FacePicture* face,
              messages::Message* reason);

/// How much a picture may be reduced on its way to the face, and the fit
/// that takes a picture's rows (picture/fit.h).
struct FitReduction;
class FaceFit;

/// MakeFace of the picture that DecodePicture gives from a file held in
/// memory (PictureFile::Face, decoding as it goes), without holding that
/// picture whole: its rows go to the fit as they are decoded (a JPEG file
/// at the smallest scale that keeps the region large enough, and only the
/// rows that hold what is shown; an interlaced PNG file and a BMP file are
/// decoded whole first). The crop region means the upright picture at full
/// size. The reasons are those of DecodePicture and MakeFace; a crop region
/// outside the picture is told from the file's header. `reduction`
/// (nullptr: the default) is for comparisons with a fit of every pixel.
bool MakeFaceFromFile(const uint8_t* bytes, std::size_t size, const PixelLimit& limit,
                      const FaceSettings& settings, FacePicture* face, messages::Message* reason,
                      const FitReduction* reduction = nullptr);

/// What MakeFaceFromFile holds beside the file's bytes, as far as the
/// file's header tells (for a caller that shares memory between pictures
/// made at once): a row of pixels (and the fit's boxes, at most a megabyte
/// or two) for a PNG or baseline JPEG file, whose rows are fitted as they
/// are decoded; 4 bytes a pixel for a picture decoded whole (a BMP file,
/// an interlaced PNG file), and 6 for the coefficients that a progressive
/// JPEG file keeps; with a face to find, the finder's share and the
/// picture decoded whole for the region's turned read. 0 when the
/// file says nothing (it then fails early).
int64_t FaceMemoryBytes(const uint8_t* bytes, std::size_t size, bool find_face);

/// The face of a FaceFit that has had every row of its window, as
/// settings say (the fit's last step in MakeFaceFromFile, for a caller that
/// gives the rows itself, from a picture it keeps decoded at the scale the
/// fit asked for). False with the reason of FaceFit::Finish or a background
/// not 0 to 7.
bool FinishFace(FaceFit* fit, const FaceSettings& settings, FacePicture* face,
                messages::Message* reason);

/// Frees the memory that making faces keeps on the calling thread for the
/// next face (the fit's box sums, up to a few megabytes). A thread that
/// made faces calls it before it ends; the memory is also taken back when
/// the program ends.
void ReleaseFaceScratch();

/// The 4-bit pixel area (bottom row first, two pixels a byte, left pixel in
/// the high nibble) of a face's colour indices, ready for EncodeFaceBitmap.
void FacePixelArea(const FacePicture& face, uint8_t pixel_area[kPixelAreaSize]);
