// Micro-benchmarks of the slot format: packing one plane group, converting
// a whole pixel area into a slot (the import's work for one face), and
// decoding a slot back into pixels (the export's). Each reports items per
// second; an item is a face unless the name says otherwise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/bank_importer.h"
#include "bank/bank_format.h"
#include "intake/plane_codec.h"

namespace {

// With repetitions, the fastest repetition too: on a shared machine the
// least disturbed one.
double Fastest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// A few different faces, so that no run measures one lucky picture.
constexpr int kSampleFaces = 8;

using PixelArea = std::array<uint8_t, kPixelAreaSize>;
using Slot = std::array<uint8_t, kSlotSize>;

// Pixel areas of colour indices 0 to 7 (xorshift32, fixed seeds).
std::vector<PixelArea> SampleAreas() {
  std::vector<PixelArea> areas(kSampleFaces);
  uint32_t state = 2463534242u;
  for (PixelArea& area : areas) {
    for (uint8_t& byte : area) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      byte = static_cast<uint8_t>(state >> 8) & 0x77;
    }
  }
  return areas;
}

std::vector<Slot> SampleSlots() {
  std::vector<Slot> slots(kSampleFaces);
  const std::vector<PixelArea> areas = SampleAreas();
  for (int i = 0; i < kSampleFaces; ++i) ConvertPixelArea(areas[i].data(), slots[i].data());
  return slots;
}

// One face's plane groups: 640 runs of eight indices.
void BM_PackPlaneGroup(benchmark::State& state) {
  const PixelArea area = SampleAreas()[0];
  std::vector<std::array<int32_t, kPixelsPerGroup>> groups(kPixelAreaSize / 4);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    for (int b = 0; b < 4; ++b) {
      groups[i][2 * b] = area[i * 4 + b] >> 4;
      groups[i][2 * b + 1] = area[i * 4 + b] & 0x0F;
    }
  }
  for (auto _ : state) {
    for (const auto& group : groups) {
      uint32_t packed = PackPlaneGroup(group.data());
      benchmark::DoNotOptimize(packed);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(groups.size()));
  state.SetLabel("item: one plane group");
}
BENCHMARK(BM_PackPlaneGroup)->ComputeStatistics("min", Fastest);

// One face: 2,560 bytes of pixels into a 1,920-byte slot.
void BM_ConvertPixelArea(benchmark::State& state) {
  const std::vector<PixelArea> areas = SampleAreas();
  Slot slot;
  int i = 0;
  for (auto _ : state) {
    ConvertPixelArea(areas[i].data(), slot.data());
    benchmark::DoNotOptimize(slot.data());
    benchmark::ClobberMemory();
    i = (i + 1) % kSampleFaces;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("item: one face");
}
BENCHMARK(BM_ConvertPixelArea)->ComputeStatistics("min", Fastest);

// The same through the importer's record, into every face's slot in turn,
// so that the whole bank image is written as in a run.
void BM_ConvertFace(benchmark::State& state) {
  auto importer = std::make_unique<BankImporter>(kBankFileName);
  const PixelArea area = SampleAreas()[0];
  std::copy(area.begin(), area.end(), importer->pixelArea);
  int32_t n = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(importer->ConvertFace(n));
    benchmark::ClobberMemory();
    n = n == kFaceCount ? 1 : n + 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("item: one face");
}
BENCHMARK(BM_ConvertFace)->ComputeStatistics("min", Fastest);

// The export's decoding of one slot, whole.
void BM_SlotToPixelArea(benchmark::State& state) {
  const std::vector<Slot> slots = SampleSlots();
  PixelArea area;
  int i = 0;
  for (auto _ : state) {
    SlotToPixelArea(slots[i].data(), area.data());
    benchmark::DoNotOptimize(area.data());
    benchmark::ClobberMemory();
    i = (i + 1) % kSampleFaces;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("item: one face");
}
BENCHMARK(BM_SlotToPixelArea)->ComputeStatistics("min", Fastest);

// The same pixel by pixel, as a picture is drawn from a slot.
void BM_SlotPixel(benchmark::State& state) {
  const std::vector<Slot> slots = SampleSlots();
  int i = 0;
  for (auto _ : state) {
    int sum = 0;
    for (int y = 0; y < kFaceHeight; ++y) {
      for (int x = 0; x < kFaceWidth; ++x) sum += SlotPixel(slots[i].data(), x, y);
    }
    benchmark::DoNotOptimize(sum);
    i = (i + 1) % kSampleFaces;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("item: one face, 5,120 pixels");
}
BENCHMARK(BM_SlotPixel)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
