// Micro-benchmarks of the face finder: FindFace (the scans and the eyes) on
// a grey group photo of 1,000 x 778 pixels (scanned at its own size only)
// and on a 400 x 400 portrait (its face found at its own size), on one
// thread and on four at once. Both are made at build time from dlib's
// example photos (faces/face_pictures/). The time the first call takes to
// read the detectors, and how long the first face found then waits for the
// landmark model, are measured before the benchmarks and printed with the
// context ("detector_made_ms", "landmarks_read_ms").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

#include "faces/face_finder.h"
#include "faces/pgm_file.h"

namespace {

/// A picture made at build time, or an empty one.
GreyImage ReadPgm(const std::string& name) {
  GreyImage grey;
  std::string fault;
  if (!ReadPgmFile(std::string(MUG_FACE_PICTURES) + "/" + name + ".pgm", &grey, &fault)) {
    return GreyImage{};
  }
  return grey;
}

void Run(benchmark::State& state, const char* name) {
  static const GreyImage group = ReadPgm("group1000");
  static const GreyImage portrait = ReadPgm("portrait400");
  const GreyImage& grey = std::string(name) == "group1000" ? group : portrait;
  if (grey.pixels.empty()) {
    state.SkipWithError("the picture cannot be read (faces/face_pictures)");
    return;
  }
  for (auto _ : state) {
    const auto face = FindFace(grey);
    if (!face) state.SkipWithError("no face found");
    benchmark::DoNotOptimize(face);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindFaceGroup1000(benchmark::State& state) { Run(state, "group1000"); }
void BM_FindFacePortrait400(benchmark::State& state) { Run(state, "portrait400"); }
BENCHMARK(BM_FindFaceGroup1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(4);
BENCHMARK(BM_FindFacePortrait400)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(4);

}  // namespace

int main(int argc, char** argv) {
  // The first call makes the detector; on a picture of 8 x 8 the scan
  // itself costs next to nothing.
  GreyImage tiny;
  tiny.width = tiny.height = 8;
  tiny.pixels.assign(64, 128);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  FindFace(tiny);
  const std::chrono::duration<double, std::milli> made = Clock::now() - start;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", made.count());
  benchmark::AddCustomContext("detector_made_ms", text);
  // The first face found reads the landmark model: the first face's time
  // over the second's.
  const GreyImage portrait = ReadPgm("portrait400");
  const auto first = Clock::now();
  FindFace(portrait);
  const auto second = Clock::now();
  FindFace(portrait);
  const std::chrono::duration<double, std::milli> landmarks =
      (second - first) - (Clock::now() - second);
  std::snprintf(text, sizeof text, "%.1f", landmarks.count());
  benchmark::AddCustomContext("landmarks_read_ms", text);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
