// The picture codecs on Windows: the Windows Imaging Component, through COM.
#include "formats/jpeg_segments.h"
#include "formats/png_chunks.h"
#include "platform/picture_codec.h"
#include "platform/picture_codec_forms.h"

// clang-format off
#include <windows.h>
#include <wincodec.h>
// clang-format on

// The scaled decode of WIC's JPEG decoder (Windows 7 and later), which
// mingw-w64's wincodec.h does not declare: as in the Windows SDK.
#ifndef __IWICBitmapSourceTransform_INTERFACE_DEFINED__
#define __IWICBitmapSourceTransform_INTERFACE_DEFINED__
MIDL_INTERFACE("3B16811B-6A43-4ec9-B713-3D5A0C13B940")
IWICBitmapSourceTransform : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(
      const WICRect* rect, UINT width, UINT height, WICPixelFormatGUID* format,
      WICBitmapTransformOptions transform, UINT stride, UINT buffer_size, BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT * width, UINT * height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID * format) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform,
                                                         BOOL * supported) = 0;
};
__CRT_UUID_DECL(IWICBitmapSourceTransform, 0x3b16811b, 0x6a43, 0x4ec9, 0xb7, 0x13, 0x3d, 0x5a, 0x0c,
                0x13, 0xb9, 0x40)
#endif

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
// or WIC cannot be had. COM stays initialised for the rest of the process,
// on every thread that decodes (the converter decodes on several).
IWICImagingFactory* ImagingFactory() {
  thread_local const HRESULT thread_init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(thread_init) && thread_init != RPC_E_CHANGED_MODE) return nullptr;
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

using codec_form::CorruptFile;
using codec_form::kMaxJpegScans;

// WIC's name for each format.
const GUID& ContainerOf(CodecFormat format) {
  return format == CodecFormat::kPng ? GUID_ContainerFormatPng : GUID_ContainerFormatJpeg;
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

// Rows are copied this many bytes at a time at most, so that no picture
// needs a second whole copy.
constexpr uint64_t kBandBytes = 1u << 22;

// Copies the window's rows from source a band at a time, bytes_per_pixel
// bytes a pixel, each row turned into RGBA by convert(in, out, count) and
// given to sink. False when the source fails.
template <typename Convert>
bool CopyRows(IWICBitmapSource* source, UINT bytes_per_pixel, const RowWindow& window,
              RowSink* sink, Convert convert) {
  const auto width = static_cast<UINT>(window.x1 - window.x0);
  const uint64_t stride = static_cast<uint64_t>(width) * bytes_per_pixel;
  const auto all_rows = static_cast<UINT>(window.y1 - window.y0);
  const UINT band_rows =
      static_cast<UINT>(std::min<uint64_t>(all_rows, std::max<uint64_t>(1, kBandBytes / stride)));
  std::vector<uint8_t> band(static_cast<std::size_t>(stride * band_rows));
  std::vector<uint8_t> row(static_cast<std::size_t>(width) * 4);
  for (UINT done = 0; done < all_rows;) {
    const UINT rows = std::min(band_rows, all_rows - done);
    const WICRect rect = {static_cast<INT>(window.x0), static_cast<INT>(window.y0 + done),
                          static_cast<INT>(width), static_cast<INT>(rows)};
    if (FAILED(source->CopyPixels(&rect, static_cast<UINT>(stride),
                                  static_cast<UINT>(stride * rows), band.data()))) {
      return false;
    }
    for (UINT r = 0; r < rows; ++r) {
      convert(band.data() + r * stride, row.data(), width);
      sink->Row(window.y0 + done + r, row.data());
    }
    done += rows;
  }
  return true;
}

// 8-bit samples from the file's gamma to sRGB, as libpng's 8-bit gamma
// table does (the identity for exponent 0).
struct GammaTable {
  explicit GammaTable(double exponent) {
    for (int v = 0; v < 256; ++v) {
      values[v] = exponent == 0
                      ? static_cast<uint8_t>(v)
                      : static_cast<uint8_t>(std::floor(255 * std::pow(v / 255.0, exponent) + 0.5));
    }
  }
  uint8_t values[256];
};

// The pixels of a 16-bit picture (source's samples lie as layout says),
// each sample rounded to 8 bits as libpng rounds it, or taken through the
// gamma correction first.
bool CopyWideRows(IWICBitmapSource* source, const WideLayout& layout, double gamma_exponent,
                  const RowWindow& window, RowSink* sink) {
  const auto colour = [gamma_exponent](uint32_t sample) {
    if (gamma_exponent == 0) return static_cast<uint8_t>((sample * 255 + 32767) / 65535);
    return static_cast<uint8_t>(std::floor(255 * std::pow(sample / 65535.0, gamma_exponent) + 0.5));
  };
  return CopyRows(source, static_cast<UINT>(layout.step * 2), window, sink,
                  [&](const uint8_t* bytes, uint8_t* out, UINT count) {
                    for (UINT i = 0; i < count; ++i, out += 4) {
                      uint16_t in[4];
                      std::memcpy(in, bytes + static_cast<std::size_t>(i) * layout.step * 2,
                                  static_cast<std::size_t>(layout.step) * 2);
                      out[0] = colour(in[layout.red]);
                      out[1] = colour(in[layout.green]);
                      out[2] = colour(in[layout.blue]);
                      out[3] =
                          layout.alpha < 0
                              ? 255
                              : static_cast<uint8_t>((in[layout.alpha] * 255u + 32767) / 65535);
                    }
                  });
}

// A JPEG frame decoded at 1/scale by the decoder itself (in the DCT
// domain), where it offers that (IWICBitmapSourceTransform) at the size
// libjpeg gives, ceil(side / scale), in a format read here: into pixels,
// the whole scaled picture, 4 bytes a pixel. False where it does not.
bool DecodeScaled(IWICBitmapFrameDecode* frame, UINT width, UINT height, int scale,
                  std::vector<uint8_t>* pixels, UINT* scaled_width, UINT* scaled_height) {
  Released<IWICBitmapSourceTransform> transform;
  if (FAILED(frame->QueryInterface(IID_PPV_ARGS(transform.out())))) return false;
  const UINT want_width = (width + scale - 1) / scale, want_height = (height + scale - 1) / scale;
  UINT w = want_width, h = want_height;
  BOOL can_scale = FALSE;
  if (FAILED(transform->GetClosestSize(&w, &h)) || w != want_width || h != want_height ||
      FAILED(transform->DoesSupportTransform(WICBitmapTransformRotate0, &can_scale)) ||
      !can_scale) {
    return false;
  }
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(transform->GetClosestPixelFormat(&format))) return false;
  UINT step = 0;
  if (format == GUID_WICPixelFormat24bppBGR) {
    step = 3;
  } else if (format == GUID_WICPixelFormat32bppBGRA || format == GUID_WICPixelFormat32bppBGR) {
    step = 4;
  } else if (format == GUID_WICPixelFormat8bppGray) {
    step = 1;
  } else {
    return false;  // CMYK, or a format not read here: decoded at full size
  }
  const uint64_t stride = static_cast<uint64_t>(w) * step;
  std::vector<uint8_t> stored;
  try {
    stored.resize(static_cast<std::size_t>(stride * h));
    pixels->resize(static_cast<std::size_t>(w) * h * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (FAILED(transform->CopyPixels(nullptr, w, h, &format, WICBitmapTransformRotate0,
                                   static_cast<UINT>(stride), static_cast<UINT>(stored.size()),
                                   stored.data()))) {
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(w) * h;
  uint8_t* out = pixels->data();
  for (std::size_t i = 0; i < count; ++i, out += 4) {
    const uint8_t* in = stored.data() + i * step;
    out[0] = step == 1 ? in[0] : in[2];
    out[1] = step == 1 ? in[0] : in[1];
    out[2] = in[0];
    out[3] = step == 4 && format == GUID_WICPixelFormat32bppBGRA ? in[3] : 255;
  }
  *scaled_width = w;
  *scaled_height = h;
  return true;
}

}  // namespace

namespace codec_form {

bool DecodeRows(CodecFormat format, const uint8_t* bytes, std::size_t size, const PixelLimit& limit,
                RowSink* sink, messages::Message* reason) {
  const messages::Message corrupt = CorruptFile(format);
  // A stream over memory counts its bytes in a DWORD. A file shorter than
  // its signature is one cut short.
  const std::size_t signature_size = format == CodecFormat::kPng ? sizeof kPngSignature : 2;
  if (size < signature_size || size > 0xFFFFFFFFu) {
    *reason = corrupt;
    return false;
  }
  // The size from the file's own header decides first: a decoder may
  // allocate the pixels as it opens the file (Wine's does).
  double gamma_exponent = 0;
  if (format == CodecFormat::kPng) {
    const PngHeader png = ReadPngHeader(bytes, size);
    if (png.sized && !WithinPixelLimit(png.width, png.height, limit, reason)) return false;
    gamma_exponent = PngGammaExponent(png);
  } else {
    const JpegHeader jpeg = ReadJpegHeader(bytes, size);
    if (jpeg.sized && !WithinPixelLimit(jpeg.width, jpeg.height, limit, reason)) return false;
    if (jpeg.scans > kMaxJpegScans) {
      *reason = codec_form::TooManyScans();
      return false;
    }
  }
  IWICImagingFactory* const factory = ImagingFactory();
  if (factory == nullptr) {
    *reason = codec_form::NoImagingComponent();
    return false;
  }

  Released<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size)))) {
    *reason = codec_form::NoMemoryToDecode(format);
    return false;
  }
  Released<IWICBitmapDecoder> decoder;
  GUID container = {};
  Released<IWICBitmapFrameDecode> frame;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out())) ||
      FAILED(decoder->GetContainerFormat(&container)) || container != ContainerOf(format) ||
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

  int scale = 1;
  if (!sink->Size(width, height, &scale, reason)) return false;
  RowWindow window;

  // A JPEG file at a fraction of its size, where the decoder can.
  std::vector<uint8_t> scaled;
  UINT scaled_width = 0, scaled_height = 0;
  if (format == CodecFormat::kJpeg && (scale == 2 || scale == 4 || scale == 8) &&
      DecodeScaled(frame.get(), width, height, scale, &scaled, &scaled_width, &scaled_height)) {
    sink->Window(scale, scaled_width, scaled_height, &window);
    FeedWindow(scaled.data(), scaled_width, window, sink);
    return true;
  }

  sink->Window(1, width, height, &window);
  // 16 bits a sample are rounded here, as libpng rounds them, from the
  // frame's own samples (WIC converts to 8 bits by cutting the low byte
  // off, and Wine converts to no 16-bit format). 8 bits or fewer come as
  // 32-bit RGBA (straight alpha), or as BGRA where the system lacks that
  // conversion.
  WideLayout layout;
  if (WideLayoutOf(stored, &layout)) {
    if (!CopyWideRows(frame.get(), layout, gamma_exponent, window, sink)) {
      *reason = corrupt;
      return false;
    }
    return true;
  }
  Released<IWICFormatConverter> converter;
  const GUID* target = nullptr;
  if (!ConvertTo(factory, frame.get(),
                 {&GUID_WICPixelFormat32bppRGBA, &GUID_WICPixelFormat32bppBGRA}, &converter,
                 &target)) {
    *reason = corrupt;
    return false;
  }
  const bool bgra = target == &GUID_WICPixelFormat32bppBGRA;
  const GammaTable gamma(gamma_exponent);
  const bool copied =
      CopyRows(converter.get(), 4, window, sink, [&](const uint8_t* in, uint8_t* out, UINT count) {
        for (UINT i = 0; i < count; ++i, in += 4, out += 4) {
          out[0] = gamma.values[in[bgra ? 2 : 0]];
          out[1] = gamma.values[in[1]];
          out[2] = gamma.values[in[bgra ? 0 : 2]];
          out[3] = in[3];
        }
      });
  if (!copied) {
    *reason = corrupt;
    return false;
  }
  return true;
}

}  // namespace codec_form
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

namespace codec_form {

std::vector<uint8_t> EncodeIndexed(int32_t width, int32_t height, const uint8_t* indices,
                                   const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> file;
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

}  // namespace codec_form
}  // namespace platform
