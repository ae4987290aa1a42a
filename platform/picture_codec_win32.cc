// The picture codecs on Windows: the Windows Imaging Component, through COM.
#include "platform/picture_codec.h"

// clang-format off
#include <windows.h>
#include <wincodec.h>
// clang-format on

namespace platform {
namespace {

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

#include <cstring>
#include <utility>

// ---- Decoding (WIC) ----

namespace platform {
namespace {

// One COM interface pointer, released when the holder goes, on every path.
template <typename Interface>
class ComHeld {
 public:
  ComHeld() = default;
  ~ComHeld() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComHeld(const ComHeld&) = delete;
  ComHeld& operator=(const ComHeld&) = delete;

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  /// Where a COM call puts a new pointer; the holder must be empty.
  Interface** out() { return &pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

struct FormatWords {
  const char* name;      // "PNG", "JPEG"
  const uint8_t* magic;  // the first bytes of every such file
  std::size_t magic_size;
  const GUID* container;  // WIC's name for the format
};

constexpr uint8_t kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegMagic[] = {0xFF, 0xD8, 0xFF};

FormatWords WordsOf(CodecFormat format) {
  if (format == CodecFormat::kPng) {
    return {"PNG", kPngMagic, sizeof kPngMagic, &GUID_ContainerFormatPng};
  }
  return {"JPEG", kJpegMagic, sizeof kJpegMagic, &GUID_ContainerFormatJpeg};
}

// The frame's pixels as straight-alpha RGBA: converted to 32bppRGBA, or,
// where the system has no such conversion, to 32bppBGRA with red and blue
// swapped afterwards. Returns false when neither conversion can be made.
bool ConvertToRgba(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                   ComHeld<IWICFormatConverter>* converter, bool* swap_red_blue) {
  for (const bool bgra : {false, true}) {
    ComHeld<IWICFormatConverter> made;
    if (FAILED(factory->CreateFormatConverter(made.out()))) return false;
    const GUID& target = bgra ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat32bppRGBA;
    if (SUCCEEDED(made->Initialize(frame, target, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
      std::swap(*converter->out(), *made.out());
      *swap_red_blue = bgra;
      return true;
    }
  }
  return false;
}

}  // namespace

bool DecodeCodecPicture(CodecFormat format, const uint8_t* bytes, std::size_t size,
                        const PixelLimit& limit, RgbaImage* image, std::string* reason) {
  const FormatWords words = WordsOf(format);
  const std::string corrupt = std::string("truncated or corrupt ") + words.name + " file";
  if (size < words.magic_size || std::memcmp(bytes, words.magic, words.magic_size) != 0) {
    *reason = std::string("not a ") + words.name + " file";
    return false;
  }
  // A stream over memory counts its bytes in a DWORD.
  if (size > 0xFFFFFFFFu) {
    *reason = corrupt;
    return false;
  }
  IWICImagingFactory* const factory = ImagingFactory();
  if (factory == nullptr) {
    *reason = "the Windows Imaging Component is missing";
    return false;
  }

  ComHeld<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size)))) {
    *reason = "out of memory";
    return false;
  }
  ComHeld<IWICBitmapDecoder> decoder;
  GUID container = {};
  ComHeld<IWICBitmapFrameDecode> frame;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out())) ||
      FAILED(decoder->GetContainerFormat(&container)) || container != *words.container ||
      FAILED(decoder->GetFrame(0, frame.out()))) {
    *reason = corrupt;
    return false;
  }

  // The size from the header decides, before a pixel is decoded or copied.
  UINT width = 0, height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0) {
    *reason = corrupt;
    return false;
  }
  const int64_t wide = width, high = height;
  if (wide > limit.max_side || high > limit.max_side) {
    *reason = "picture of " + std::to_string(wide) + " x " + std::to_string(high) +
              " pixels is larger than " + std::to_string(limit.max_side) + " x " +
              std::to_string(limit.max_side);
    return false;
  }
  if (wide * high > limit.max_pixels) {
    *reason = "picture of " + std::to_string(wide) + " x " + std::to_string(high) +
              " pixels is larger than " + std::to_string(limit.max_pixels) + " pixels";
    return false;
  }

  ComHeld<IWICFormatConverter> converter;
  bool swap_red_blue = false;
  if (!ConvertToRgba(factory, frame.get(), &converter, &swap_red_blue)) {
    *reason = std::string("unsupported ") + words.name + " pixel format";
    return false;
  }
  // Counted in 64 bits: the limit keeps both within what CopyPixels takes.
  const uint64_t stride = static_cast<uint64_t>(width) * 4;
  const uint64_t total = stride * height;
  if (stride > 0xFFFFFFFFu || total > 0xFFFFFFFFu) {
    *reason = corrupt;
    return false;
  }
  std::vector<uint8_t> pixels(static_cast<std::size_t>(total));
  if (FAILED(converter->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(total),
                                   pixels.data()))) {
    *reason = corrupt;
    return false;
  }
  if (swap_red_blue) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  }
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->rgba = std::move(pixels);
  return true;
}

}  // namespace platform

// ---- Encoding (WIC) ----

namespace platform {

std::vector<uint8_t> EncodeIndexedPng(int32_t, int32_t, const uint8_t*,
                                      const std::vector<uint32_t>&) {
  return {};
}

}  // namespace platform
