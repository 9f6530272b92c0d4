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

}  // namespace

void rowSimd(const Plan& p, const std::uint8_t* s, std::uint8_t* d, int width) {
  const int wide = width & ~3;
  if (wide > 0) {
    std::vector<VecPass> passes;
    passes.reserve(p.passes.size());
    for (const Pass& pass : p.passes) {
      VecPass& v = passes.emplace_back(VecPass{stepsOf(pass.steps), {}});
      for (int k = 0; k < 9; ++k) v.m[k] = wasm_f32x4_splat(pass.m[k]);
    }
    const std::vector<Step> last = stepsOf(p.lastSteps);
    const auto row3 = [](const v128_t* m, v128_t r, v128_t g, v128_t b) {
      return simd::byteX4(
          wasm_f32x4_add(wasm_f32x4_add(wasm_f32x4_mul(m[0], r), wasm_f32x4_mul(m[1], g)),
                         wasm_f32x4_mul(m[2], b)));
    };
    for (int x = 0; x < wide; x += 4) {
      const v128_t px = wasm_v128_load(s + 4 * x);
      v128_t r = simd::channel(px, 0), g = simd::channel(px, 1), b = simd::channel(px, 2);
      for (const VecPass& pass : passes) {
        for (const Step& st : pass.steps) r = step(st, r), g = step(st, g), b = step(st, b);
        const v128_t nr = row3(pass.m, r, g, b), ng = row3(pass.m + 3, r, g, b),
                     nb = row3(pass.m + 6, r, g, b);
        r = nr, g = ng, b = nb;
      }
      for (const Step& st : last) r = step(st, r), g = step(st, g), b = step(st, b);
      wasm_v128_store(d + 4 * x, simd::pack(r, g, b, px));
    }
  }
  rowScalar(p, s + 4 * wide, d + 4 * wide, width - wide);
}

}  // namespace norvan::filters
