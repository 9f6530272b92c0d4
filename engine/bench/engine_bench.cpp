// Native timings of the engine operators on a 6000 x 4000 image.
#include <benchmark/benchmark.h>

#include "norvan/tone.hpp"

namespace {

constexpr int kW = 6000, kH = 4000;

const norvan::Image& photo() {
  static const norvan::Image img = [] {
    norvan::Image m(kW, kH);
    norvan::Noise n(7);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        std::uint8_t* p = m.view().row(y) + x * 4;
        const std::uint32_t r = n.bits(static_cast<std::uint64_t>(y) * kW + x);
        p[0] = static_cast<std::uint8_t>((x / 24 + (r & 15)) & 255);
        p[1] = static_cast<std::uint8_t>((y / 16 + ((r >> 4) & 15)) & 255);
        p[2] = static_cast<std::uint8_t>(((x + y) / 40 + ((r >> 8) & 15)) & 255);
        p[3] = 255;
      }
    return m;
  }();
  return img;
}

void BM_light_bake(benchmark::State& st) {
  norvan::Image out(kW, kH);
  const norvan::LightParams p{.exposure = 20, .contrast = 15, .highlights = -10, .shadows = 25,
                              .temperature = 12, .tint = -6, .saturation = 10, .vibrance = 20};
  for (auto _ : st) {
    norvan::lightBake(photo().view(), out.view(), p);
    benchmark::DoNotOptimize(out.pixels.data());
  }
}
BENCHMARK(BM_light_bake)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
