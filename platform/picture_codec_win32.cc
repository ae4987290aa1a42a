// The picture codecs on Windows: the Windows Imaging Component, through COM.
#include "platform/picture_codec.h"

// clang-format off
#include <windows.h>
#include <wincodec.h>
// clang-format on

namespace platform {
namespace {

// Releases a COM interface at the end of a scope, on every path out of it.
template <typename Interface>
class Released {
 public:
  Released() = default;
  ~Released() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  Interface** out() { return &pointer_; }
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// The imaging factory of this process, made on first use; nullptr when COM
// or WIC cannot be had. COM stays initialised for the rest of the process.
IWICImagingFactory* ImagingFactory() {
  static IWICImagingFactory* const factory = [] {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(init) && init != RPC_E_CHANGED_MODE)
      return static_cast<IWICImagingFactory*>(nullptr);
    IWICImagingFactory* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&made)))) {
      return static_cast<IWICImagingFactory*>(nullptr);
    }
    return made;
  }();
  return factory;
}

}  // namespace
}  // namespace platform

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

// ---- Decoding (WIC) ----

namespace platform {
namespace {

// The reasons, word for word those of the POSIX form.
constexpr const char kEmptyFile[] = "empty file";

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8};

struct FormatWords {
  const char* name;  // "PNG", "JPEG"
  const uint8_t* signature;
  std::size_t signature_size;
  const GUID* container;  // WIC's name for the format
};

FormatWords WordsOf(CodecFormat format) {
  if (format == CodecFormat::kPng) {
    return {"PNG", kPngSignature, sizeof kPngSignature, &GUID_ContainerFormatPng};
  }
  return {"JPEG", kJpegSignature, sizeof kJpegSignature, &GUID_ContainerFormatJpeg};
}

uint32_t Big32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The CRC-32 of a PNG chunk's type and data.
uint32_t ChunkCrc(const uint8_t* bytes, std::size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// What the chunks before a PNG file's pixels say, read here so that the
// size is known before the codec sees the file, and so that gamma is
// treated as libpng treats it.
struct PngHeader {
  bool sized = false;  // a sound IHDR chunk came first
  int64_t width = 0;
  int64_t height = 0;
  // The exponent that takes the file's samples to sRGB (libpng's screen
  // gamma 2.2) when its gAMA chunk, with no sRGB chunk, says they differ
  // from sRGB by more than libpng's threshold; 0 when they do not.
  double gamma_exponent = 0;
};

PngHeader ReadPngHeader(const uint8_t* bytes, std::size_t size) {
  PngHeader header;
  // Signature (8), then chunks: length (4), type (4), data, CRC (4).
  constexpr std::size_t kIhdrEnd = 8 + 4 + 4 + 13 + 4;
  if (size < kIhdrEnd || Big32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0 ||
      ChunkCrc(bytes + 12, 4 + 13) != Big32(bytes + 29)) {
    return header;
  }
  header.sized = true;
  header.width = Big32(bytes + 16);
  header.height = Big32(bytes + 20);
  uint32_t gamma = 0;  // gAMA's value, 100000 times the file's gamma
  bool srgb = false;
  for (std::size_t at = kIhdrEnd; at + 12 <= size;) {
    const uint32_t length = Big32(bytes + at);
    if (length > size - at - 12) break;
    const uint8_t* type = bytes + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) break;
    const bool sound = ChunkCrc(type, 4 + length) == Big32(type + 4 + length);
    if (sound && std::memcmp(type, "gAMA", 4) == 0 && length == 4) gamma = Big32(type + 4);
    if (sound && std::memcmp(type, "sRGB", 4) == 0) srgb = true;
    at += 12 + length;
  }
  if (gamma != 0 && !srgb) {
    // As libpng: the correction in its fixed point (1/100000), rounded, and
    // applied only when the file's gamma times the screen's is off 1 by
    // more than 0.05.
    constexpr double kScreenGamma = 220000;
    const double product = std::floor(gamma * kScreenGamma / 100000 + 0.5);
    if (product < 95000 || product > 105000) {
      header.gamma_exponent = std::floor(1e15 / gamma / kScreenGamma + 0.5) * 1e-5;
    }
  }
  return header;
}

// A progressive JPEG file may hold any number of scans, each a pass over
// the whole picture however few bytes it has. As in the POSIX form, more
// than this many is refused, so that a small hostile file cannot keep the
// decoder busy for minutes.
constexpr int kMaxJpegScans = 100;

// What a walk over a JPEG file's marker segments finds before the codec
// sees it: the size in its frame header (SOFn) and how many scans (SOS) it
// holds. The walk stops, with what it found so far, where the file ends or
// its structure breaks; the codec judges such a file.
struct JpegHeader {
  bool sized = false;
  int64_t width = 0;
  int64_t height = 0;
  int scans = 0;
};

JpegHeader ReadJpegHeader(const uint8_t* bytes, std::size_t size) {
  JpegHeader header;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (bytes[at] != 0xFF) return header;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9) return header;  // the end
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2) return header;
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !header.sized) {
      // Length (2), precision (1), height (2), width (2).
      if (length < 7 || at + 9 > size) return header;
      header.sized = true;
      header.height = static_cast<int64_t>(bytes[at + 5]) << 8 | bytes[at + 6];
      header.width = static_cast<int64_t>(bytes[at + 7]) << 8 | bytes[at + 8];
    }
    at += 2 + length;
    if (marker == 0xDA) {
      // The compressed data runs to the next marker: 0xFF followed by
      // neither a stuffed 0 nor a restart marker.
      ++header.scans;
      while (at + 1 < size && !(bytes[at] == 0xFF && bytes[at + 1] != 0 &&
                                (bytes[at + 1] < 0xD0 || bytes[at + 1] > 0xD7))) {
        ++at;
      }
    }
  }
  return header;
}

// Where the samples of a pixel of 16 bits a sample lie, in 16-bit units.
struct WideLayout {
  int step;  // samples a pixel
  int red, green, blue;
  int alpha;  // -1: opaque
};

// The layout of the 16-bit formats whose samples are straight; false for
// any other format.
bool WideLayoutOf(const WICPixelFormatGUID& format, WideLayout* layout) {
  const struct {
    const GUID* format;
    WideLayout layout;
  } known[] = {
      {&GUID_WICPixelFormat16bppGray, {1, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat48bppRGB, {3, 0, 1, 2, -1}},
      {&GUID_WICPixelFormat48bppBGR, {3, 2, 1, 0, -1}},
      {&GUID_WICPixelFormat64bppRGB, {4, 0, 1, 2, -1}},
      {&GUID_WICPixelFormat64bppRGBA, {4, 0, 1, 2, 3}},
      {&GUID_WICPixelFormat64bppBGRA, {4, 2, 1, 0, 3}},
  };
  for (const auto& entry : known) {
    if (format == *entry.format) {
      *layout = entry.layout;
      return true;
    }
  }
  return false;
}

// A format converter from the frame to the first of these formats that the
// system can convert to; false when it can convert to none.
bool ConvertTo(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
               std::initializer_list<const GUID*> targets, Released<IWICFormatConverter>* converter,
               const GUID** chosen) {
  for (const GUID* target : targets) {
    Released<IWICFormatConverter> made;
    if (FAILED(factory->CreateFormatConverter(made.out()))) return false;
    if (SUCCEEDED(made->Initialize(frame, *target, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
      std::swap(*converter->out(), *made.out());
      *chosen = target;
      return true;
    }
  }
  return false;
}

// Rows are copied this many bytes at a time at most, so that a 16-bit
// picture never needs a second whole copy.
constexpr uint64_t kBandBytes = 1u << 22;

// The pixels of a 16-bit picture (source's samples lie as layout says),
// copied a band of rows at a time, and each sample rounded to 8 bits as
// libpng rounds it, or taken through the gamma correction first.
bool CopyWidePixels(IWICBitmapSource* source, const WideLayout& layout, UINT width, UINT height,
                    double gamma_exponent, uint8_t* rgba) {
  const uint64_t stride = static_cast<uint64_t>(width) * layout.step * 2;
  const UINT band_rows = static_cast<UINT>(std::max<uint64_t>(1, kBandBytes / stride));
  std::vector<uint16_t> band(static_cast<std::size_t>(stride / 2 * std::min(band_rows, height)));
  const auto colour = [&](uint32_t sample) {
    if (gamma_exponent == 0) return static_cast<uint8_t>((sample * 255 + 32767) / 65535);
    return static_cast<uint8_t>(std::floor(255 * std::pow(sample / 65535.0, gamma_exponent) + 0.5));
  };
  for (UINT y = 0; y < height; y += band_rows) {
    const UINT rows = std::min(band_rows, height - y);
    const WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(width), static_cast<INT>(rows)};
    if (FAILED(source->CopyPixels(&rect, static_cast<UINT>(stride),
                                  static_cast<UINT>(stride * rows),
                                  reinterpret_cast<BYTE*>(band.data())))) {
      return false;
    }
    const std::size_t count = static_cast<std::size_t>(width) * rows;
    uint8_t* out = rgba + static_cast<std::size_t>(y) * width * 4;
    for (std::size_t i = 0; i < count; ++i, out += 4) {
      const uint16_t* in = &band[i * layout.step];
      out[0] = colour(in[layout.red]);
      out[1] = colour(in[layout.green]);
      out[2] = colour(in[layout.blue]);
      out[3] =
          layout.alpha < 0 ? 255 : static_cast<uint8_t>((in[layout.alpha] * 255u + 32767) / 65535);
    }
  }
  return true;
}

// The colour samples of 8-bit RGBA pixels taken from the file's gamma to
// sRGB, as libpng's 8-bit gamma table does.
void CorrectGamma(double exponent, std::vector<uint8_t>* rgba) {
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    table[v] = static_cast<uint8_t>(std::floor(255 * std::pow(v / 255.0, exponent) + 0.5));
  }
  for (std::size_t i = 0; i < rgba->size(); ++i) {
    if (i % 4 != 3) (*rgba)[i] = table[(*rgba)[i]];
  }
}

}  // namespace

bool DecodeCodecPicture(CodecFormat format, const uint8_t* bytes, std::size_t size,
                        const PixelLimit& limit, RgbaImage* image, std::string* reason) {
  if (size == 0) {
    *reason = kEmptyFile;
    return false;
  }
  const FormatWords words = WordsOf(format);
  const std::string corrupt = std::string("truncated or corrupt ") + words.name + " file";
  // A file shorter than its signature is one cut short, not one of another
  // kind.
  if (std::memcmp(bytes, words.signature, std::min(size, words.signature_size)) != 0) {
    *reason = std::string("not a ") + words.name + " file";
    return false;
  }
  // A stream over memory counts its bytes in a DWORD.
  if (size < words.signature_size || size > 0xFFFFFFFFu) {
    *reason = corrupt;
    return false;
  }
  // The size from the file's own header decides first: a decoder may
  // allocate the pixels as it opens the file (Wine's does).
  PngHeader png;
  if (format == CodecFormat::kPng) {
    png = ReadPngHeader(bytes, size);
    if (png.sized && !WithinPixelLimit(png.width, png.height, limit, reason)) return false;
  } else {
    const JpegHeader jpeg = ReadJpegHeader(bytes, size);
    if (jpeg.sized && !WithinPixelLimit(jpeg.width, jpeg.height, limit, reason)) return false;
    if (jpeg.scans > kMaxJpegScans) {
      *reason = "progressive JPEG file with more than " + std::to_string(kMaxJpegScans) + " scans";
      return false;
    }
  }
  IWICImagingFactory* const factory = ImagingFactory();
  if (factory == nullptr) {
    *reason = "the Windows Imaging Component is missing";
    return false;
  }

  Released<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size)))) {
    *reason = "not enough memory to decode the " + std::string(words.name) + " file";
    return false;
  }
  Released<IWICBitmapDecoder> decoder;
  GUID container = {};
  Released<IWICBitmapFrameDecode> frame;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out())) ||
      FAILED(decoder->GetContainerFormat(&container)) || container != *words.container ||
      FAILED(decoder->GetFrame(0, frame.out()))) {
    *reason = corrupt;
    return false;
  }

  // The frame's size decides too, before a pixel is copied.
  UINT width = 0, height = 0;
  WICPixelFormatGUID stored = {};
  if (FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&stored)) ||
      width == 0 || height == 0) {
    *reason = corrupt;
    return false;
  }
  if (!WithinPixelLimit(width, height, limit, reason)) return false;

  // Counted in 64 bits; within the limit the whole picture's bytes fit in
  // the 32-bit count that CopyPixels takes.
  const uint64_t stride = static_cast<uint64_t>(width) * 4;
  const uint64_t total = stride * height;
  if (total > 0xFFFFFFFFu) {
    *reason = corrupt;
    return false;
  }
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(static_cast<std::size_t>(total));
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory for a picture of " + std::to_string(width) + " x " +
              std::to_string(height) + " pixels";
    return false;
  }

  // 16 bits a sample are rounded here, as libpng rounds them, from the
  // frame's own samples (WIC converts to 8 bits by cutting the low byte
  // off, and Wine converts to no 16-bit format). 8 bits or fewer come as
  // 32-bit RGBA (straight alpha), or as BGRA where the system lacks that
  // conversion.
  WideLayout layout;
  if (WideLayoutOf(stored, &layout)) {
    if (!CopyWidePixels(frame.get(), layout, width, height, png.gamma_exponent, pixels.data())) {
      *reason = corrupt;
      return false;
    }
  } else {
    Released<IWICFormatConverter> converter;
    const GUID* target = nullptr;
    if (!ConvertTo(factory, frame.get(),
                   {&GUID_WICPixelFormat32bppRGBA, &GUID_WICPixelFormat32bppBGRA}, &converter,
                   &target) ||
        FAILED(converter->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(total),
                                     pixels.data()))) {
      *reason = corrupt;
      return false;
    }
    if (target == &GUID_WICPixelFormat32bppBGRA) {
      for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    }
    if (png.gamma_exponent != 0) CorrectGamma(png.gamma_exponent, &pixels);
  }
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->rgba = std::move(pixels);
  return true;
}

}  // namespace platform

// ---- Encoding (WIC) ----

#include <algorithm>

namespace platform {
namespace {

// Encodes the picture into stream. WIC takes the pixels a block of rows at
// a time, so that no single request exceeds its 32-bit byte count.
bool EncodeInto(IWICImagingFactory* factory, IStream* stream, UINT width, UINT height,
                const uint8_t* indices, const std::vector<uint32_t>& palette) {
  Released<IWICBitmapEncoder> encoder;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream, WICBitmapEncoderNoCache))) {
    return false;
  }
  Released<IWICBitmapFrameEncode> frame;
  Released<IPropertyBag2> options;
  if (FAILED(encoder->CreateNewFrame(frame.out(), options.out())) ||
      FAILED(frame->Initialize(options.get())) || FAILED(frame->SetSize(width, height))) {
    return false;
  }
  WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
  if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat8bppIndexed) {
    return false;  // the encoder offers another format instead
  }
  std::vector<WICColor> colours;
  for (uint32_t rgb : palette) colours.push_back(0xFF000000u | rgb);
  Released<IWICPalette> wic_palette;
  if (FAILED(factory->CreatePalette(wic_palette.out())) ||
      FAILED(wic_palette->InitializeCustom(colours.data(), static_cast<UINT>(colours.size()))) ||
      FAILED(frame->SetPalette(wic_palette.get()))) {
    return false;
  }
  constexpr std::size_t kBlockBytes = 1u << 24;
  const UINT block_rows = static_cast<UINT>((std::max)(std::size_t{1}, kBlockBytes / width));
  for (UINT y = 0; y < height;) {
    const UINT rows = (std::min)(block_rows, height - y);
    auto* first = const_cast<BYTE*>(indices + static_cast<std::size_t>(y) * width);
    if (FAILED(frame->WritePixels(rows, width, rows * width, first))) return false;
    y += rows;
  }
  return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

// The bytes written into a stream on memory.
bool StreamBytes(IStream* stream, std::vector<uint8_t>* bytes) {
  STATSTG status = {};
  HGLOBAL memory = nullptr;
  if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) ||
      FAILED(GetHGlobalFromStream(stream, &memory))) {
    return false;
  }
  const auto size = static_cast<std::size_t>(status.cbSize.QuadPart);
  if (size > GlobalSize(memory)) return false;
  const auto* begin = static_cast<const uint8_t*>(GlobalLock(memory));
  if (begin == nullptr) return false;
  bytes->assign(begin, begin + size);
  GlobalUnlock(memory);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(int32_t width, int32_t height, const uint8_t* indices,
                                      const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> file;
  if (!IsEncodableIndexed(width, height, indices, palette)) return file;
  IWICImagingFactory* const factory = ImagingFactory();
  if (factory == nullptr) return file;
  Released<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      !EncodeInto(factory, stream.get(), static_cast<UINT>(width), static_cast<UINT>(height),
                  indices, palette) ||
      !StreamBytes(stream.get(), &file)) {
    file.clear();
  }
  return file;
}

}  // namespace platform
