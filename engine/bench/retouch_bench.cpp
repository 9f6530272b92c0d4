// Native timings of the retouch kernels: skin smoothing on a face-sized box
// under an oval mask, and the bounded warp of a face reshape on a 6000 x 4000
// frame. The browser bench (scripts/bench.d/fx-bench.mjs) builds the same
// pixels, mask and operations, so the figures compare directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "../wasm/abi.hpp"
#include "norvan/retouch.hpp"

namespace {

constexpr int kBoxW = 1500, kBoxH = 1900;
constexpr int kW = 6000, kH = 4000;

// Gradients with xorshift32 noise, as the browser bench makes them.
std::vector<std::uint8_t> noisy(int w, int h) {
  std::vector<std::uint8_t> m(static_cast<std::size_t>(w) * h * 4);
  std::uint32_t s = 2463534242u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      std::uint8_t* p = &m[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(120 + x * 100 / w + (s & 15));
      p[1] = static_cast<std::uint8_t>(90 + y * 80 / h + ((s >> 4) & 15));
      p[2] = static_cast<std::uint8_t>(70 + ((s >> 8) & 31));
      p[3] = 255;
    }
  return m;
}

// An oval face mask: 1 inside, falling to 0 over the outer tenth.
std::vector<float> ovalMask() {
  std::vector<float> w(static_cast<std::size_t>(kBoxW) * kBoxH);
  for (int y = 0; y < kBoxH; ++y)
    for (int x = 0; x < kBoxW; ++x) {
      const double dx = (x - kBoxW / 2.0) / (kBoxW / 2.0), dy = (y - kBoxH / 2.0) / (kBoxH / 2.0);
      w[static_cast<std::size_t>(y) * kBoxW + x] =
          static_cast<float>(std::clamp((1 - std::hypot(dx, dy)) * 10, 0.0, 1.0));
    }
  return w;
}

void BM_fx_smooth_face(benchmark::State& st) {
  const auto box = noisy(kBoxW, kBoxH);
  const auto mask = ovalMask();
  norvan::KernelStep s;
  s.kernel = 0;
  s.amount = 0.8;
  s.radius = 12;
  s.keep = 0.4;
  std::vector<double> p{1, 0};
  const auto flat = norvan::schema::pack(s);
  p.insert(p.end(), flat.begin(), flat.end());
  std::vector<std::uint8_t> buf(box.size());
  for (auto _ : st) {
    st.PauseTiming();
    std::memcpy(buf.data(), box.data(), buf.size());
    st.ResumeTiming();
    norvan_retouch(buf.data(), kBoxW, kBoxH, mask.data(), p.data());
    benchmark::DoNotOptimize(buf.data());
  }
}

// A face reshape around (3000, 1800): jaw, cheeks, chin and eyes.
std::vector<double> reshapeOps() {
  const double ops[][7] = {
      {0, 2600, 2300, 340, 0.34, 80, 0}, {0, 3400, 2300, 340, 0.34, -80, 0},
      {0, 2700, 1850, 260, 0.3, 70, 0},  {0, 3300, 1850, 260, 0.3, -70, 0},
      {0, 3000, 2600, 340, 0.34, 0, 70}, {1, 2800, 1500, 180, -0.22, 0, 0},
      {1, 3200, 1500, 180, -0.22, 0, 0}, {1, 3000, 1900, 850, -0.13, 0, 0},
  };
  std::vector<double> p{static_cast<double>(std::size(ops))};
  for (const auto& o : ops) p.insert(p.end(), o, o + 7);
  return p;
}

void BM_fx_rsb_warp(benchmark::State& st) {
  const auto img = noisy(kW, kH);
  const auto p = reshapeOps();
  std::vector<std::uint8_t> buf(img.size());
  for (auto _ : st) {
    st.PauseTiming();
    std::memcpy(buf.data(), img.data(), buf.size());
    st.ResumeTiming();
    norvan_rsb_warp(buf.data(), kW, kH, p.data());
    benchmark::DoNotOptimize(buf.data());
  }
}

}  // namespace

BENCHMARK(BM_fx_smooth_face)->Name("fx_smooth_face")->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_fx_rsb_warp)->Name("fx_rsb_warp_24mp")->Unit(benchmark::kMillisecond)->MinTime(0.5);
