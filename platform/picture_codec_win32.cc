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

namespace platform {

std::vector<uint8_t> EncodeIndexedPng(int32_t, int32_t, const uint8_t*,
                                      const std::vector<uint32_t>&) {
  return {};
}

}  // namespace platform
