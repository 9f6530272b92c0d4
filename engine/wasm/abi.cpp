// The flat C interface: unpacks the double arrays into parameter structs and
// runs the operator in place on a tightly packed RGBA8 buffer.
#include "abi.hpp"

#include <cstdlib>
#include <vector>

#include "norvan/codec.hpp"
#include "norvan/colour.hpp"
#include "norvan/tone.hpp"

using namespace norvan;

namespace {

// The largest image the interface accepts: 2^28 pixels (1 GiB of RGBA).
bool validSize(int w, int h) {
  return w > 0 && h > 0 && static_cast<long long>(w) * h <= (1LL << 28);
}

ImageView view(std::uint8_t* p, int w, int h) {
  return {p, w, h, std::ptrdiff_t{4} * w};
}
ConstImageView cview(const std::uint8_t* p, int w, int h) {
  return {p, w, h, std::ptrdiff_t{4} * w};
}

// The last encoded PNG; the interface layer owns this buffer so that repeated
// encodes reuse its capacity.
PngBuffer& pngBuffer() {
  static PngBuffer buf;
  return buf;
}

}  // namespace

extern "C" {

std::uint8_t* norvan_alloc(std::size_t bytes) {
  return static_cast<std::uint8_t*>(std::malloc(bytes ? bytes : 1));
}
void norvan_free(std::uint8_t* p) {
  std::free(p);
}

int norvan_light_bake(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  const LightParams lp{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
  lightBake(view(rgba, w, h), view(rgba, w, h), lp);
  return 0;
}

int norvan_filter_chain(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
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
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t[c][i] = luts[c * 256 + i];
  applyLut3(view(rgba, w, h), view(rgba, w, h), t[0], t[1], t[2]);
  return 0;
}

int norvan_box_blur(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  boxBlur(view(rgba, w, h), view(rgba, w, h), static_cast<int>(p[0]));
  return 0;
}

int norvan_gaussian_blur(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  gaussianBlur(view(rgba, w, h), view(rgba, w, h), p[0]);
  return 0;
}

int norvan_png_encode(const std::uint8_t* rgba, int w, int h) {
  if (!rgba || !validSize(w, h)) return -1;
  if (!encodePng(cview(rgba, w, h), pngBuffer())) return -1;
  return static_cast<int>(pngBuffer().size());
}

const std::uint8_t* norvan_png_data() {
  return pngBuffer().data();
}

int norvan_basic(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  const BasicParams b{p[0], p[1], p[2], p[3],  p[4],  p[5],  p[6],
                      p[7], p[8], p[9], p[10], p[11], p[12], p[13]};
  ImageView v = view(rgba, w, h);
  lightBake(v, v, basicLight(b));
  // Dehaze, Texture, Clarity, each unless the server already applied it.
  if (p[16] == 0) dehazeLocal(v, b.dehaze);
  if (p[14] == 0) textureLocal(v, b.texture);
  if (p[15] == 0) clarityLocal(v, b.clarity);
  return 0;
}

int norvan_levels(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  LevelsStore s;
  LevelsChannel* ch[4] = {&s.rgb, &s.r, &s.g, &s.b};
  for (int i = 0; i < 4; ++i)
    *ch[i] = {p[i * 5], p[i * 5 + 1], p[i * 5 + 2], p[i * 5 + 3], p[i * 5 + 4]};
  applyLevels(view(rgba, w, h), view(rgba, w, h), s);
  return 0;
}

int norvan_curve(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  auto points = [&](int i) {
    CurvePoints c{};
    for (int k = 0; k < 5; ++k) c[k] = p[1 + i * 5 + k];
    return c;
  };
  CurveStore s;
  s.rgb = points(0);
  if (p[0] != 0) s.lum = points(1);
  s.r = points(2);
  s.g = points(3);
  s.b = points(4);
  applyCurve(view(rgba, w, h), view(rgba, w, h), s);
  return 0;
}

int norvan_hsl(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  HslParams hp;
  for (int i = 0; i < 8; ++i) hp.bands[i] = {p[i * 3], p[i * 3 + 1], p[i * 3 + 2]};
  applyHsl(view(rgba, w, h), view(rgba, w, h), hp);
  return 0;
}

int norvan_calibration(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  applyCalibration(view(rgba, w, h), view(rgba, w, h), {p[0], p[1], p[2], p[3], p[4], p[5]});
  return 0;
}

int norvan_selective(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  SelectiveParams sp;
  sp.relative = p[0] != 0;
  for (int i = 0; i < 9; ++i)
    sp.bands[i] = {p[1 + i * 4], p[2 + i * 4], p[3 + i * 4], p[4 + i * 4]};
  applySelective(view(rgba, w, h), view(rgba, w, h), sp);
  return 0;
}

int norvan_grade(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  GradeParams g;
  g.blend = p[0];
  g.balance = p[1];
  GradeZone* z[4] = {&g.shadows, &g.midtones, &g.highlights, &g.global};
  for (int i = 0; i < 4; ++i) *z[i] = {p[2 + i * 3], p[3 + i * 3], p[4 + i * 3]};
  applyGrade(view(rgba, w, h), view(rgba, w, h), g);
  return 0;
}

int norvan_look(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  const int index = static_cast<int>(p[0]), profile = static_cast<int>(p[2]);
  if (index < -1 || index >= static_cast<int>(looks().size()) || profile < 0 || profile > 2)
    return -1;
  applyLook(view(rgba, w, h), view(rgba, w, h), index < 0 ? nullptr : &looks()[index], p[1],
            static_cast<Profile>(profile));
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
  const auto g = eyedropperGains(cview(rgba, w, h), static_cast<int>(p[0]), static_cast<int>(p[1]));
  for (int c = 0; c < 3; ++c) out[c] = g[c];
  return 0;
}

int norvan_apply_gains(std::uint8_t* rgba, int w, int h, const double* p) {
  if (!rgba || !p || !validSize(w, h)) return -1;
  applyGains(view(rgba, w, h), view(rgba, w, h), {p[0], p[1], p[2]});
  return 0;
}

int norvan_levels_histogram(const std::uint8_t* rgba, int w, int h, const double* p, double* out) {
  if (!rgba || !p || !out || !validSize(w, h)) return -1;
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
  for (int i = 0; i < 256; ++i) {
    out[i] = hist.r[i];
    out[256 + i] = hist.g[i];
    out[512 + i] = hist.b[i];
    out[768 + i] = hist.luma[i];
  }
  return 0;
}

}  // extern "C"
