// The flat C interface: unpacks the double arrays into parameter records and
// runs the operator in place on a tightly packed RGBA8 buffer.
#include "abi.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "norvan/codec.hpp"
#include "norvan/colour.hpp"
#include "norvan/detail.hpp"
#include "norvan/face.hpp"
#include "norvan/retouch.hpp"
#include "norvan/schema.hpp"
#include "norvan/tone.hpp"
#include "norvan/transform.hpp"

using namespace norvan;

namespace {

// The largest image the interface accepts: 2^28 pixels (1 GiB of RGBA).
bool validSize(int w, int h) {
  // 2^28 pixels at four bytes is 1 GiB. Widening to long long keeps w * h from overflowing int, as
  // 65536 * 65536 would.
  return w > 0 && h > 0 && static_cast<long long>(w) * h <= (1LL << 28);
}

ImageView view(std::uint8_t* p, int w, int h) {
  // Rows are tightly packed, so the stride is 4 * w bytes, computed as ptrdiff_t.
  return {p, w, h, std::ptrdiff_t{4} * w};
}
ConstImageView cview(const std::uint8_t* p, int w, int h) {
  return {p, w, h, std::ptrdiff_t{4} * w};
}

// The last encoded PNG; the interface layer owns this buffer so that repeated
// encodes reuse its capacity.
PngBuffer& pngBuffer() {
  // A function-local static, built on first use. Each encode rewrites it, so norvan_png_data
  // points into the result of the latest norvan_png_encode.
  static PngBuffer buf;
  return buf;
}

// An image operator: the record read through its schema table (a refused
// value, such as a choice out of range, refuses the call), then the function.
template <class Record, void (*Fn)(ConstImageView, ImageView, const Record&)>
int runOperator(std::uint8_t* rgba, int w, int h, const double* p) {
  // Returns -1 for a null pointer, a refused size or a refused record. The buffer is passed as
  // both source and destination, so each operator runs in place.
  if (!rgba || !p || !validSize(w, h)) return -1;
  Record r{};
  if (!schema::unpack(p, r)) return -1;
  Fn(view(rgba, w, h), view(rgba, w, h), r);
  return 0;
}

// Warp operations from their flat layout; false when the count is refused.
bool warpOps(const double* p, std::vector<WarpOp>& ops) {
  // The count must be a whole number from 0 to 65536, and NaN fails the first test. The array then
  // holds 1 + 7 * n doubles. In each group of seven the first value is a flag (any nonzero value
  // is true), followed by six numbers.
  const double n = p[0];
  if (!(n >= 0 && n <= 65536) || n != static_cast<double>(static_cast<int>(n))) return false;
  ops.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const double* o = p + 1 + 7 * i;
    ops[i] = {o[0] != 0, o[1], o[2], o[3], o[4], o[5], o[6]};
  }
  return true;
}

}  // namespace

extern "C" {

// Defines one exported norvan_<name> function for each entry the NORVAN_OPERATORS list passes to
// this macro.
#define NORVAN_DEFINE_OPERATOR(name, Record, fn)                         \
  int norvan_##name(std::uint8_t* rgba, int w, int h, const double* p) { \
    return runOperator<Record, fn>(rgba, w, h, p);                       \
  }
NORVAN_OPERATORS(NORVAN_DEFINE_OPERATOR)
#undef NORVAN_DEFINE_OPERATOR

std::uint8_t* norvan_alloc(std::size_t bytes) {
  // A request for zero bytes asks for one, since malloc(0) may return null.
  return static_cast<std::uint8_t*>(std::malloc(bytes ? bytes : 1));
}
void norvan_free(std::uint8_t* p) {
  std::free(p);
}

int norvan_filter_chain(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  // The layout is a count from 0 to 64, then two doubles per filter: a kind from 0 to 5 and its
  // value. The values are truncated to int.
  const int n = static_cast<int>(p[0]);
  if (n < 0 || n > 64) return -1;
  std::vector<FilterOp> chain;
  for (int i = 0; i < n; ++i) {
    const int kind = static_cast<int>(p[1 + 2 * i]);
    if (kind < 0 || kind > 5) return -1;
    chain.push_back({static_cast<FilterKind>(kind), p[2 + 2 * i]});
  }
  applyFilterChain(view(rgba, w, h), view(rgba, w, h), chain);
  return 0;
}

int norvan_apply_lut3(std::uint8_t* rgba, int w, int h, const std::uint8_t* luts) {
  if (!rgba || !luts || !validSize(w, h)) return -1;
  Lut t[3];
  // luts holds 768 bytes: the red table, then green, then blue.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t[c][i] = luts[c * 256 + i];
  applyLut3(view(rgba, w, h), view(rgba, w, h), t[0], t[1], t[2]);
  return 0;
}

int norvan_png_encode(const std::uint8_t* rgba, int w, int h) {
  if (!rgba || !validSize(w, h)) return -1;
  // Returns the encoded length. The caller then copies that many bytes from norvan_png_data.
  if (!encodePng(cview(rgba, w, h), pngBuffer())) return -1;
  return static_cast<int>(pngBuffer().size());
}

const std::uint8_t* norvan_png_data() {
  return pngBuffer().data();
}

std::uint32_t norvan_crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
  return data ? crc32(crc, data, n) : crc;
}

int norvan_frame_size(int w, int h, const double* p, double* out) {
  FrameParams f{};
  if (!p || !out || !validSize(w, h) || !schema::unpack(p, f)) return -1;
  // Gives the size of the output so the caller can allocate dst. norvan_reframe works out the same
  // cut and refuses a destination of any other size.
  const PixelRect cut = frameCut(w, h, f);
  out[0] = cut.width;
  out[1] = cut.height;
  return 0;
}

int norvan_reframe(const std::uint8_t* rgba, int w, int h, const double* p, std::uint8_t* dst) {
  FrameParams f{};
  if (!rgba || !p || !dst || !validSize(w, h) || !schema::unpack(p, f)) return -1;
  const PixelRect cut = frameCut(w, h, f);
  return reframe(cview(rgba, w, h), view(dst, cut.width, cut.height), f) ? 0 : -1;
}

int norvan_box_blur_plane(float* values, int w, int h, double radius) {
  // The radius must lie in 0..1e6, and NaN fails the test. values must hold w * h floats, which
  // are copied in, blurred and copied back.
  if (!values || !validSize(w, h) || !(radius >= 0 && radius <= 1e6)) return -1;
  Plane plane(w, h);
  std::copy_n(values, plane.values.size(), plane.values.data());
  boxBlurClamped(plane, plane, radius);
  std::copy_n(plane.values.data(), plane.values.size(), values);
  return 0;
}

int norvan_auto_white_balance(const std::uint8_t* rgba, int w, int h, double* out) {
  if (!rgba || !out || !validSize(w, h)) return -1;
  const WhiteBalance wb = autoWhiteBalance(cview(rgba, w, h));
  out[0] = wb.temp;
  out[1] = wb.tint;
  return 0;
}

int norvan_eyedropper_gains(const std::uint8_t* rgba, int w, int h, const double* p, double* out) {
  if (!rgba || !p || !out || !validSize(w, h)) return -1;
  // The sample position is truncated to whole pixels.
  const auto g = eyedropperGains(cview(rgba, w, h), static_cast<int>(p[0]), static_cast<int>(p[1]));
  for (int c = 0; c < 3; ++c) out[c] = g[c];
  return 0;
}

int norvan_levels_histogram(const std::uint8_t* rgba, int w, int h, const double* p, double* out) {
  if (!rgba || !p || !out || !validSize(w, h)) return -1;
  // Channel 0..3 selects the HistChannel. out receives 257 doubles: 256 heights, then the peak.
  const int ch = static_cast<int>(p[0]);
  if (ch < 0 || ch > 3) return -1;
  const LevelsHistogram hist = levelsHistogram(cview(rgba, w, h), static_cast<HistChannel>(ch));
  for (int i = 0; i < 256; ++i) out[i] = hist.heights[i];
  out[256] = hist.peak;
  return 0;
}

int norvan_panel_histogram(const std::uint8_t* rgba, int w, int h, double* out) {
  if (!rgba || !out || !validSize(w, h)) return -1;
  const PanelHistogram hist = panelHistogram(cview(rgba, w, h));
  // out holds 1024 doubles: red, green and blue heights, then the luma counts, 256 of each.
  for (int i = 0; i < 256; ++i) {
    out[i] = hist.r[i];
    out[256 + i] = hist.g[i];
    out[512 + i] = hist.b[i];
    out[768 + i] = hist.luma[i];
  }
  return 0;
}

int norvan_retouch(std::uint8_t* rgba, int w, int h, const float* weights, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  // p[0] is the step count (whole, 0..64) and p[1] is the luma gate (0, 1 or 2). The steps follow
  // from p + 2, flatSize doubles each.
  const double n = p[0], gate = p[1];
  if (!(n >= 0 && n <= 64) || n != static_cast<double>(static_cast<int>(n))) return -1;
  if (gate != 0 && gate != 1 && gate != 2) return -1;
  const std::size_t size = schema::flatSize<KernelStep>();
  std::vector<KernelStep> steps(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (!schema::unpack(p + 2 + size * i, steps[i])) return -1;
  // weights is optional. When given, it must hold w * h floats.
  Weights wt = weights ? Weights(weights, static_cast<std::size_t>(w) * h) : Weights();
  // A gated mask is read once from the pixels before the first step.
  std::vector<float> own;
  // The gate is evaluated once, before any step changes the pixels, so every step sees the same
  // mask.
  if (gate != 0) {
    own = gatedWeights(cview(rgba, w, h), wt, static_cast<LumaGate>(static_cast<int>(gate)));
    wt = own;
  }
  for (const KernelStep& s : steps) runKernel(view(rgba, w, h), wt, s);
  return 0;
}

int norvan_warp(std::uint8_t* rgba, int w, int h, const double* p) {
  std::vector<WarpOp> ops;
  if (!rgba || !p || !validSize(w, h) || !warpOps(p, ops)) return -1;
  warp(view(rgba, w, h), ops);
  return 0;
}

int norvan_rsb_warp(std::uint8_t* rgba, int w, int h, const double* p) {
  std::vector<WarpOp> ops;
  if (!rgba || !p || !validSize(w, h) || !warpOps(p, ops)) return -1;
  // Maps the three results to 0, 1 and 2. Any other value falls through to -1.
  switch (rsbWarp(view(rgba, w, h), ops)) {
    case RsbResult::Done:
      return 0;
    case RsbResult::Untouched:
      return 1;
    case RsbResult::TooLarge:
      return 2;
  }
  return -1;
}

int norvan_face_mask(const std::uint8_t* rgba, int imgW, int imgH, const double* prog, int n, int x,
                     int y, int bw, int bh, float* out) {
  // The image is optional. Without a valid one the mask program gets an empty view. Any non-Ok
  // status is returned as its integer value, and out is left unwritten.
  if (!prog || n < 0 || !out || !validSize(bw, bh) || x < 0 || y < 0) return -1;
  face::Mask m(x, y, bw, bh);
  const ConstImageView img =
      rgba && validSize(imgW, imgH) ? cview(rgba, imgW, imgH) : ConstImageView{};
  const auto status = face::runMaskProgram({prog, static_cast<std::size_t>(n)}, m, img);
  if (status != face::MaskStatus::Ok) return static_cast<int>(status);
  std::copy(m.a.values.begin(), m.a.values.end(), out);
  return 0;
}

}  // extern "C"
