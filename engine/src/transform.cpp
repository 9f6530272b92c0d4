// Frame geometry as one inverse affine mapping per call: see transform.hpp.
#include "norvan/transform.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace norvan {

namespace {

constexpr double kPi = 3.14159265358979323846;

/// sx = ax·x + bx·y + cx, sy = ay·x + by·y + cy for a destination pixel (x, y).
struct Affine {
  double ax = 1, bx = 0, cx = 0;
  double ay = 0, by = 1, cy = 0;
};

// Sine and cosine of whole quarter turns are exact, so that a rotation by a
// multiple of 90 degrees lands on pixel centres.
void sinCos(double degrees, double& s, double& c) {
  const double r = std::fmod(degrees, 360.0);
  const double q = r / 90.0;
  if (q == std::floor(q)) {
    const int k = ((static_cast<int>(q) % 4) + 4) % 4;
    constexpr double kS[4] = {0, 1, 0, -1}, kC[4] = {1, 0, -1, 0};
    s = kS[k];
    c = kC[k];
    return;
  }
  s = std::sin(r * kPi / 180.0);
  c = std::cos(r * kPi / 180.0);
}

// The source point shown at (fx, fy) of a W x H source turned by `q` clockwise
// quarters, mirrored, and rotated by the angle whose sine and cosine are given.
struct Mapping {
  int W, H, q;
  bool flipH, flipV;
  double s, c;

  void source(double fx, double fy, double& sx, double& sy) const {
    const int wt = q % 2 ? H : W, ht = q % 2 ? W : H;
    const double mx = (wt - 1) / 2.0, my = (ht - 1) / 2.0;
    const double dx = fx - mx, dy = fy - my;
    double ux = mx + dx * c + dy * s;
    double uy = my - dx * s + dy * c;
    if (flipH) ux = (wt - 1) - ux;
    if (flipV) uy = (ht - 1) - uy;
    switch (q) {
      case 1:
        sx = uy, sy = (H - 1) - ux;
        break;
      case 2:
        sx = (W - 1) - ux, sy = (H - 1) - uy;
        break;
      case 3:
        sx = (W - 1) - uy, sy = ux;
        break;
      default:
        sx = ux, sy = uy;
    }
  }

  // The mapping is affine, so three points give it exactly (up to rounding).
  Affine affine(double offX, double offY) const {
    double x0, y0, x1, y1, x2, y2;
    source(offX, offY, x0, y0);
    source(offX + 1, offY, x1, y1);
    source(offX, offY + 1, x2, y2);
    return {x1 - x0, x2 - x0, x0, y1 - y0, y2 - y0, y0};
  }
};

bool isWhole(double v) {
  return std::abs(v - std::round(v)) < 1e-9;
}

bool inside(double x, double y, int w, int h) {
  return x >= 0 && y >= 0 && x <= w - 1 && y <= h - 1;
}

// Every destination pixel lands on a source pixel centre inside the image.
bool exactCopy(const Affine& m, int dw, int dh, int sw, int sh) {
  for (double v : {m.ax, m.bx, m.cx, m.ay, m.by, m.cy})
    if (!isWhole(v)) return false;
  for (int cy : {0, dh - 1})
    for (int cx : {0, dw - 1})
      if (!inside(m.ax * cx + m.bx * cy + m.cx, m.ay * cx + m.by * cy + m.cy, sw, sh)) return false;
  return true;
}

void copyMapped(ConstImageView src, ImageView dst, const Affine& m) {
  const int ax = static_cast<int>(std::lround(m.ax)), bx = static_cast<int>(std::lround(m.bx));
  const int ay = static_cast<int>(std::lround(m.ay)), by = static_cast<int>(std::lround(m.by));
  const int cx = static_cast<int>(std::lround(m.cx)), cy = static_cast<int>(std::lround(m.cy));
  const std::ptrdiff_t step = std::ptrdiff_t{4} * ax + src.stride * ay;
  for (int y = 0; y < dst.height; ++y) {
    const std::uint8_t* p = src.row(cy + by * y) + std::ptrdiff_t{4} * (cx + bx * y);
    std::uint8_t* out = dst.row(y);
    if (step == 4) {
      std::memcpy(out, p, std::size_t{4} * dst.width);
      continue;
    }
    for (int x = 0; x < dst.width; ++x, p += step) std::memcpy(out + 4 * x, p, 4);
  }
}

std::uint8_t byteOf(double v) {
  return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

// Bilinear sample at (sx, sy); pixels outside the image are transparent, and
// colour is weighted by alpha so that they add no black fringe.
void sample(ConstImageView src, double sx, double sy, std::uint8_t* out) {
  const int w = src.width, h = src.height;
  if (!(sx > -1 && sx < w && sy > -1 && sy < h)) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const double fx = std::floor(sx), fy = std::floor(sy);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const double tx = sx - fx, ty = sy - fy;
  const double wt[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
  const std::uint8_t* tap[4] = {nullptr, nullptr, nullptr, nullptr};
  bool opaque = true;
  for (int i = 0; i < 4; ++i) {
    const int x = x0 + (i & 1), y = y0 + (i >> 1);
    if (x < 0 || y < 0 || x >= w || y >= h) {
      if (wt[i] > 0) opaque = false;
      continue;
    }
    tap[i] = src.row(y) + std::ptrdiff_t{4} * x;
    if (tap[i][3] != 255 && wt[i] > 0) opaque = false;
  }
  if (opaque) {
    for (int c = 0; c < 4; ++c) {
      double v = 0;
      for (int i = 0; i < 4; ++i)
        if (tap[i]) v += wt[i] * tap[i][c];
      out[c] = byteOf(v);
    }
    return;
  }
  double a = 0, rgb[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (!tap[i]) continue;
    const double wa = wt[i] * tap[i][3];
    a += wa;
    for (int c = 0; c < 3; ++c) rgb[c] += wa * tap[i][c];
  }
  if (a <= 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  for (int c = 0; c < 3; ++c) out[c] = byteOf(rgb[c] / a);
  out[3] = byteOf(a);
}

// The schedule of sample() for the common case: all four taps inside the
// image and opaque, where the weighted sum is two lerps and a lerp in float.
// Anything else (the edges, transparency) goes to sample() itself.
void sampleMapped(ConstImageView src, ImageView dst, const Affine& m) {
  const auto lastX = static_cast<unsigned>(src.width - 1),
             lastY = static_cast<unsigned>(src.height - 1);
  for (int y = 0; y < dst.height; ++y) {
    std::uint8_t* out = dst.row(y);
    const double rx = m.bx * y + m.cx, ry = m.by * y + m.cy;
    for (int x = 0; x < dst.width; ++x) {
      const double sx = m.ax * x + rx, sy = m.ay * x + ry;
      std::uint8_t* px = out + 4 * x;
      // Truncation is floor for sx > -1; anything further out fails the unsigned test.
      const int x0 = static_cast<int>(sx + 1) - 1, y0 = static_cast<int>(sy + 1) - 1;
      if (!(sx > -1 && sy > -1) || static_cast<unsigned>(x0) >= lastX ||
          static_cast<unsigned>(y0) >= lastY) {
        sample(src, sx, sy, px);
        continue;
      }
      const std::uint8_t* a = src.row(y0) + std::ptrdiff_t{4} * x0;
      const std::uint8_t* c = a + src.stride;
      if ((a[3] & a[7] & c[3] & c[7]) != 255) {
        sample(src, sx, sy, px);
        continue;
      }
      const float tx = static_cast<float>(sx - x0), ty = static_cast<float>(sy - y0);
      for (int ch = 0; ch < 3; ++ch) {
        const float top = a[ch] + (a[ch + 4] - a[ch]) * tx;
        const float bottom = c[ch] + (c[ch + 4] - c[ch]) * tx;
        px[ch] = static_cast<std::uint8_t>(top + (bottom - top) * ty + 0.5f);
      }
      px[3] = 255;
    }
  }
}

void runMapped(ConstImageView src, ImageView dst, const Affine& m) {
  if (exactCopy(m, dst.width, dst.height, src.width, src.height))
    copyMapped(src, dst, m);
  else
    sampleMapped(src, dst, m);
}

double finiteOr(double v, double fallback) {
  return std::isfinite(v) ? v : fallback;
}

int quartersOf(double q) {
  const long r = std::lround(finiteOr(q, 0)) % 4;
  return static_cast<int>((r + 4) % 4);
}

bool overlaps(ConstImageView a, ImageView b) {
  const auto* aEnd = a.row(a.height - 1) + std::ptrdiff_t{4} * a.width;
  const auto* bEnd = b.row(b.height - 1) + std::ptrdiff_t{4} * b.width;
  return a.data < bEnd && b.data < aEnd;
}

}  // namespace

TurnSplit splitAngle(double degrees) {
  const double d = finiteOr(degrees, 0);
  // The same wrap as the angle slider's display, so that the rest is what it shows.
  double rest = std::fmod(std::fmod(d + 45.0, 90.0) + 90.0, 90.0) - 45.0;
  if (std::abs(rest) < 1e-9) rest = 0;
  const double turns = std::round((d - rest) / 90.0);
  const int q = static_cast<int>(std::fmod(turns, 4.0));
  return {(q + 4) % 4, rest};
}

PixelRect cutRect(int width, int height, double fx, double fy, double fw, double fh) {
  if (!std::isfinite(fx) || !std::isfinite(fy) || !std::isfinite(fw) || !std::isfinite(fh))
    return {0, 0, width, height};
  const auto px = [](double f, int n) {
    return static_cast<long long>(roundHalfAway(std::clamp(f, -4.0, 4.0) * n));
  };
  const long long w = std::clamp<long long>(px(fw, width), 1, width);
  const long long h = std::clamp<long long>(px(fh, height), 1, height);
  const long long x = std::clamp<long long>(px(fx, width), 0, width - w);
  const long long y = std::clamp<long long>(px(fy, height), 0, height - h);
  return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
}

PixelRect frameCut(int width, int height, const FrameParams& p) {
  const bool swap = quartersOf(p.quarters) % 2 != 0;
  return cutRect(swap ? height : width, swap ? width : height, p.x, p.y, p.w, p.h);
}

bool reframe(ConstImageView src, ImageView dst, const FrameParams& p) {
  if (src.empty()) return false;
  const PixelRect cut = frameCut(src.width, src.height, p);
  if (dst.empty() || dst.width != cut.width || dst.height != cut.height) return false;
  Mapping m{src.width, src.height, quartersOf(p.quarters), p.flipH, p.flipV, 0, 1};
  sinCos(finiteOr(p.angle, 0), m.s, m.c);
  runMapped(src, dst, m.affine(cut.x, cut.y));
  return true;
}

void rotateImage(ConstImageView src, ImageView dst, const RotateParams& p) {
  if (src.empty() || dst.width != src.width || dst.height != src.height) return;
  Image copy;
  if (overlaps(src, dst)) {
    copy = Image(src.width, src.height);
    copyPixels(src, copy.view());
    src = copy.view();
  }
  Mapping m{src.width, src.height, 0, false, false, 0, 1};
  sinCos(finiteOr(p.angle, 0), m.s, m.c);
  runMapped(src, dst, m.affine(0, 0));
}

void flipImage(ConstImageView src, ImageView dst, const FlipParams& p) {
  const int w = src.width, h = src.height;
  if (src.empty() || dst.width != w || dst.height != h) return;
  if (p.vertical) {
    // Rows swap pairwise, so the same loop serves in place and apart.
    std::vector<std::uint8_t> keep(std::size_t{4} * w);
    for (int y = 0; y < (h + 1) / 2; ++y) {
      const int o = h - 1 - y;
      std::memcpy(keep.data(), src.row(y), keep.size());
      std::memmove(dst.row(y), src.row(o), keep.size());
      std::memcpy(dst.row(o), keep.data(), keep.size());
    }
    return;
  }
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = src.row(y);
    std::uint8_t* out = dst.row(y);
    for (int x = 0; x < (w + 1) / 2; ++x) {
      std::uint8_t a[4], b[4];
      std::memcpy(a, in + 4 * x, 4);
      std::memcpy(b, in + 4 * (w - 1 - x), 4);
      std::memcpy(out + 4 * x, b, 4);
      std::memcpy(out + 4 * (w - 1 - x), a, 4);
    }
  }
}

}  // namespace norvan
