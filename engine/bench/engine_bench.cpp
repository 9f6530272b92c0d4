// Native timings of the engine operators on a 6000 x 4000 image. Each
// benchmark runs the same entry of the C interface that engine.wasm exports,
// so the figures compare directly with the browser bench.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <algorithm>
#include "../wasm/abi.hpp"

namespace {

constexpr int kW = 6000, kH = 4000;

// Gradients with noise from xorshift32, generated identically by the browser
// bench (scripts/bench.d/engine-bench.mjs) so that both time the same pixels.
const std::vector<std::uint8_t>& photo() {
  static const std::vector<std::uint8_t> img = [] {
    std::vector<std::uint8_t> m(static_cast<std::size_t>(kW) * kH * 4);
    std::uint32_t state = 2463534242u;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const std::uint32_t n = state;
        std::uint8_t* p = &m[(static_cast<std::size_t>(y) * kW + x) * 4];
        p[0] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, x * 200u / kW + (n & 31)));
        p[1] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, y * 200u / kH + ((n >> 5) & 31)));
        p[2] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, (x + y) * 100u / (kW + kH) + ((n >> 10) & 63)));
        p[3] = 255;
      }
    return m;
  }();
  return img;
}

using Entry = int (*)(std::uint8_t*, int, int, const double*);

void runEntry(benchmark::State& st, Entry entry, std::vector<double> params) {
  std::vector<std::uint8_t> buf(photo().size());
  params.resize(params.size() + 64, 0.0);
  for (auto _ : st) {
    st.PauseTiming();
    std::memcpy(buf.data(), photo().data(), buf.size());
    st.ResumeTiming();
    entry(buf.data(), kW, kH, params.data());
    benchmark::DoNotOptimize(buf.data());
  }
}

void BM_png_encode(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(norvan_png_encode(photo().data(), kW, kH));
}

void BM_reframe(benchmark::State& st) {
  const double p[8] = {0, 0, 0, 3.5, 0.03, 0.03, 0.94, 0.94};
  double size[2];
  norvan_frame_size(kW, kH, p, size);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size[0] * size[1] * 4));
  for (auto _ : st) benchmark::DoNotOptimize(norvan_reframe(photo().data(), kW, kH, p, out.data()));
}

}  // namespace

#define NORVAN_BENCH(name, entry, ...)                                       \
  BENCHMARK_CAPTURE(runEntry, name, entry, std::vector<double>{__VA_ARGS__}) \
      ->Name(#name)                                                          \
      ->Unit(benchmark::kMillisecond)                                        \
      ->MinTime(0.5)

NORVAN_BENCH(light_bake, norvan_light_bake, 20, 15, -10, 25, 12, -6, 10, 20);
NORVAN_BENCH(basic_local, norvan_basic, 10, -5, 20, 10, 0, -10, 15, 0, 0, 40, 30, 25, 10, 10, 0, 0,
             0);
NORVAN_BENCH(levels, norvan_levels, 5, 95, 140, 0, 100, 0, 100, 100, 0, 100, 0, 90, 80, 0, 100, 0,
             100, 100, 0, 100);
// rgb, then the brightness channel (present), then r, g, b.
NORVAN_BENCH(curve, norvan_curve, 0, 70, 140, 200, 255, 1, 0, 64, 150, 191, 255, 0, 60, 128, 191,
             250, 0, 64, 128, 191, 255, 5, 64, 128, 191, 255);
NORVAN_BENCH(hsl, norvan_hsl, 40, 20, 0, 0, 30, 0, 0, 0, 0, 20, -30, 10, 0, 0, 0, -40, 20, 0, 0, 0,
             0, 0, 0, 0);
NORVAN_BENCH(calibration, norvan_calibration, 30, -20, -40, 30, 20, 10);
NORVAN_BENCH(selective, norvan_selective, 1, 60, 0, -20, 10, 0, 0, 0, 0, 0, 30, 0, 20, 0, 0, 0, 0,
             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, -30);
NORVAN_BENCH(grade, norvan_grade, 60, 20, 210, 0.5, -10, 40, 0.3, 5, 30, 0.6, 15, 120, 0.2, 10);
NORVAN_BENCH(look, norvan_look, 15, 80, 2);
NORVAN_BENCH(box_blur, norvan_box_blur, 12);
NORVAN_BENCH(gaussian_blur, norvan_gaussian_blur, 6);
// The structure sections as their live renders run them (scripts/bench.d/detail).
NORVAN_BENCH(section_detail, norvan_detail, 60, 1.5, 40, 50, 50, 30, 40, 50, 50, 0);
NORVAN_BENCH(section_detail_sharpen, norvan_detail, 60, 1, 25, 0, 50, 0, 0, 50, 50, 0);
NORVAN_BENCH(section_grain, norvan_grain, 50, 30, 50, 15, 25, 30, 20, 7);
NORVAN_BENCH(section_lens, norvan_lens, 40, 30, -40, 1);
NORVAN_BENCH(section_distortion, norvan_perspective, 20, -10, 4, 10, 5, -5);
// Straightening on the same canvas, and the page's crop: straighten and cut in one pass.
NORVAN_BENCH(rotate, norvan_rotate, 3.5);
BENCHMARK(BM_reframe)->Name("reframe_crop")->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_png_encode)->Name("png_encode")->Unit(benchmark::kMillisecond)->MinTime(0.5);

BENCHMARK_MAIN();
