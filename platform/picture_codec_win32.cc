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

// ---- Decoding (WIC) ----

namespace platform {

bool DecodeCodecPicture(CodecFormat, const uint8_t*, std::size_t, const PixelLimit&, RgbaImage*,
                        std::string* reason) {
  *reason = ImagingFactory() ? "no picture codec" : "the Windows Imaging Component is missing";
  return false;
}

}  // namespace platform

// ---- Encoding (WIC) ----

#include <algorithm>

namespace platform {
namespace {

// Releases a COM interface at the end of a scope.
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
  if (width <= 0 || height <= 0 || indices == nullptr || palette.empty() || palette.size() > 256) {
    return file;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) {
    if (indices[i] >= palette.size()) return file;
  }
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
