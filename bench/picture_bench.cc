// Micro-benchmarks of the converter's picture path: MakeFace on a picture
// that is already 64 x 80 (in each dither mode, so without resampling) and
// on pictures that are scaled, from 1 x 1 up to 1,024 x 256, and the tones
// alone. Each reports items per second; an item is one face.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picture/face_picture.h"
#include "picture/tones.h"

namespace {

double Fastest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

/// A picture of smooth gradients with some noise (xorshift32, fixed seed),
/// opaque, so that every dither mode has real work to do.
RgbaImage Sample(int32_t width, int32_t height) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  uint32_t state = 2463534242u;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
      p[2] = static_cast<uint8_t>(state >> 24);
      p[3] = 255;
    }
  }
  return image;
}

void Run(benchmark::State& state, const RgbaImage& image, const FaceSettings& settings) {
  FacePicture face;
  messages::Message reason;
  for (auto _ : state) {
    if (!MakeFace(image, settings, &face, &reason))
      state.SkipWithError(messages::Text(reason).c_str());
    benchmark::DoNotOptimize(face.indices.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// arg: the dither mode (0 diffusion, 1 ordered, 2 none); no resampling.
void BM_MakeFace64x80(benchmark::State& state) {
  FaceSettings settings;
  settings.dither = static_cast<DitherMode>(state.range(0));
  Run(state, Sample(kFaceWidth, kFaceHeight), settings);
}
BENCHMARK(BM_MakeFace64x80)->Arg(0)->Arg(1)->Arg(2)->ComputeStatistics("min", Fastest);

// args: the source's width and height, the fit mode; diffusion.
void BM_MakeFaceScaled(benchmark::State& state) {
  FaceSettings settings;
  settings.fit = static_cast<FitMode>(state.range(2));
  Run(state, Sample(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))),
      settings);
}
BENCHMARK(BM_MakeFaceScaled)
    ->Args({1, 1, 0})
    ->Args({7, 3, 1})
    ->Args({32, 40, 0})
    ->Args({65, 80, 0})
    ->Args({128, 160, 0})
    ->Args({300, 200, 1})
    ->Args({512, 512, 0})
    ->Args({1024, 256, 2})
    ->ComputeStatistics("min", Fastest);

// arg: 0 the curve (brightness, contrast, gamma), 1 saturation, 2 every
// tone with levels; on a fitted face of smooth colours and noise.
void BM_ApplyTones(benchmark::State& state) {
  const Tones tones[] = {
      {.brightness = 0.1, .contrast = 0.2, .gamma = 1.3},
      {.saturation = 1.5},
      {.brightness = 0.1, .contrast = 0.2, .saturation = 1.5, .gamma = 1.3, .levels = true}};
  const RgbaImage image = Sample(kFaceWidth, kFaceHeight);
  std::vector<float> fitted(kFacePixels * 3);
  for (std::size_t i = 0; i < fitted.size(); ++i)
    fitted[i] = image.rgba[i / 3 * 4 + i % 3] / 255.0f;
  std::vector<float> linear(fitted.size());
  for (auto _ : state) {
    linear = fitted;
    ApplyTones(tones[state.range(0)], linear.data());
    benchmark::DoNotOptimize(linear.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyTones)->Arg(0)->Arg(1)->Arg(2)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
