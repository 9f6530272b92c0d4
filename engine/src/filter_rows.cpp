// The SIMD row of a filter chain (the plan and the scalar row are in core.cpp).
#include <algorithm>

#include "colour_rows.hpp"
#include "simd_pixels.hpp"

namespace norvan::filters {
namespace {

// A brightness or contrast step on whole floats: the float maths of its table
// (channelFilterLut) on the byte itself, so no table and no repacking between
// passes.
struct Step {
  v128_t f;
  bool contrast;
};

std::vector<Step> stepsOf(const std::vector<FilterOp>& ops) {
  std::vector<Step> out;
  for (const FilterOp& op : ops)
    out.push_back({wasm_f32x4_splat(static_cast<float>(std::max(0.0, op.amount))),
                   op.kind == FilterKind::Contrast});
  return out;
}

inline v128_t step(const Step& s, v128_t v) {
  if (!s.contrast) return simd::byteX4(wasm_f32x4_mul(v, s.f));
  const v128_t mid = wasm_f32x4_splat(127.5f);
  return simd::byteX4(wasm_f32x4_add(wasm_f32x4_mul(wasm_f32x4_sub(v, mid), s.f), mid));
}

struct VecPass {
  std::vector<Step> steps;
  v128_t m[9];
};

inline v128_t row3(const v128_t* m, v128_t r, v128_t g, v128_t b) {
  return simd::byteX4(wasm_f32x4_add(
      wasm_f32x4_add(wasm_f32x4_mul(m[0], r), wasm_f32x4_mul(m[1], g)), wasm_f32x4_mul(m[2], b)));
}

// N groups of four pixels side by side, each step for all groups before the
// next, so that their chains overlap.
template <int N>
void groups(const std::vector<VecPass>& passes, const std::vector<Step>& last,
            const std::uint8_t* s, std::uint8_t* d) {
  v128_t px[N], r[N], g[N], b[N];
  for (int j = 0; j < N; ++j) {
    px[j] = wasm_v128_load(s + 16 * j);
    r[j] = simd::channel(px[j], 0), g[j] = simd::channel(px[j], 1), b[j] = simd::channel(px[j], 2);
  }
  const auto steps = [&](const std::vector<Step>& list) {
    for (const Step& st : list)
      for (int j = 0; j < N; ++j)
        r[j] = step(st, r[j]), g[j] = step(st, g[j]), b[j] = step(st, b[j]);
  };
  for (const VecPass& pass : passes) {
    steps(pass.steps);
    for (int j = 0; j < N; ++j) {
      const v128_t nr = row3(pass.m, r[j], g[j], b[j]), ng = row3(pass.m + 3, r[j], g[j], b[j]),
                   nb = row3(pass.m + 6, r[j], g[j], b[j]);
      r[j] = nr, g[j] = ng, b[j] = nb;
    }
  }
  steps(last);
  for (int j = 0; j < N; ++j) wasm_v128_store(d + 16 * j, simd::pack(r[j], g[j], b[j], px[j]));
}

}  // namespace

void rowSimd(const Plan& p, const std::uint8_t* s, std::uint8_t* d, int width) {
  std::vector<VecPass> passes;
  passes.reserve(p.passes.size());
  for (const Pass& pass : p.passes) {
    VecPass& v = passes.emplace_back(VecPass{stepsOf(pass.steps), {}});
    for (int k = 0; k < 9; ++k) v.m[k] = wasm_f32x4_splat(pass.m[k]);
  }
  const std::vector<Step> last = stepsOf(p.lastSteps);
  simd::inGroups<4>(
      s, d, width,
      [&](auto n, auto in, auto out) { groups<decltype(n)::value>(passes, last, in, out); },
      [&](auto in, auto out, int w) { rowScalar(p, in, out, w); });
}

}  // namespace norvan::filters
