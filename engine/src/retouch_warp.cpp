// The displacement warps: the plain inverse-mapped warp of a region's box and
// the bounded fixed-point warp of the reshape controls.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "retouch_pixels.hpp"

namespace norvan {

namespace {

// Bilinear sample of all four channels at (sx, sy), which lies inside `src`.
void sample(ConstImageView src, double sx, double sy, std::uint8_t* out) {
  // The casts act as floor because callers keep sx and sy non-negative. x1 and y1 are clamped, so
  // the last column and row sample themselves.
  const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
  const int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
  const float fx = static_cast<float>(sx - x0), fy = static_cast<float>(sy - y0);
  const std::uint8_t* a = src.row(y0) + 4 * x0;
  const std::uint8_t* b = src.row(y0) + 4 * x1;
  const std::uint8_t* c = src.row(y1) + 4 * x0;
  const std::uint8_t* d = src.row(y1) + 4 * x1;
  for (int i = 0; i < 4; ++i) {
    const float top = a[i] + (b[i] - a[i]) * fx;
    const float bottom = c[i] + (d[i] - c[i]) * fx;
    // Alpha is interpolated along with the colour channels.
    out[i] = toByte(top + (bottom - top) * fy);
  }
}

// The displacement (toward the source) one operation gives the pixel (x, y);
// false when the pixel is outside its reach.
bool displacement(const WarpOp& op, double x, double y, double& ox, double& oy) {
  // t = (1 - d / r)^2 falls from 1 at the centre to 0.25 at half the radius and 0 at the rim.
  if (!(op.r > 0)) return false;
  const double d = std::hypot(x - op.cx, y - op.cy);
  // A pixel on the rim, or a NaN distance, is outside the operation's reach.
  if (!(d < op.r)) return false;
  const double t = (1 - d / op.r) * (1 - d / op.r);
  if (op.bloat) {
    // Bloat pushes in proportion to the offset from the centre. Otherwise every pixel in reach
    // shares the direction (dx, dy): with r = 10, d = 5, k = 1 and dx = 4, ox = 1.
    ox = (x - op.cx) * op.k * t;
    oy = (y - op.cy) * op.k * t;
  } else {
    ox = op.dx * op.k * t;
    oy = op.dy * op.k * t;
  }
  return true;
}

}  // namespace

void warp(ImageView box, std::span<const WarpOp> ops) {
  if (box.empty() || ops.empty()) return;
  // All samples are read from this copy, so pixels already written never feed later ones.
  Image copy(box.width, box.height);
  copyPixels(box, copy.view());
  const ConstImageView src = copy.view();
  const double maxX = box.width - 1.001, maxY = box.height - 1.001;
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) {
      double sx = x, sy = y;
      bool touched = false;
      // The displacements of overlapping operations add up.
      for (const WarpOp& op : ops) {
        double ox, oy;
        if (!displacement(op, x, y, ox, oy)) continue;
        sx -= ox;
        sy -= oy;
        touched = true;
      }
      // Pixels no operation reaches, or whose summed source is not finite, keep their value.
      if (!touched || !std::isfinite(sx) || !std::isfinite(sy)) continue;
      sample(src, clampv(sx, 0.0, std::max(0.0, maxX)), clampv(sy, 0.0, std::max(0.0, maxY)),
             box.row(y) + 4 * x);
    }
}

RsbResult rsbWarp(ImageView img, std::span<const WarpOp> ops) {
  if (img.empty()) return RsbResult::Untouched;
  // Too-large images are refused before any allocation.
  if (static_cast<long long>(img.width) * img.height > kRsbMaxPixels) return RsbResult::TooLarge;

  // The operations that count, and the area their squares cover inside the image.
  struct Reach {
    WarpOp op;
    int x0, y0, x1, y1;
  };
  std::vector<Reach> live;
  int ax0 = img.width, ay0 = img.height, ax1 = -1, ay1 = -1;
  for (const WarpOp& op : ops) {
    const bool finite = std::isfinite(op.cx) && std::isfinite(op.cy) && std::isfinite(op.r) &&
                        std::isfinite(op.k) && std::isfinite(op.dx) && std::isfinite(op.dy);
    // Non-finite operations and radii of 0.5 or less are dropped.
    if (!finite || op.r <= 0.5) continue;
    // This is a bound on the largest shift the operation can cause. Operations that move nothing
    // by 0.05 pixels or more are dropped.
    const double moves =
        op.bloat ? op.r * std::fabs(op.k) : std::hypot(op.dx, op.dy) * std::fabs(op.k);
    if (moves < 0.05) continue;
    const double x0 = std::max(0.0, std::floor(op.cx - op.r)),
                 y0 = std::max(0.0, std::floor(op.cy - op.r));
    const double x1 = std::min(img.width - 1.0, std::ceil(op.cx + op.r));
    const double y1 = std::min(img.height - 1.0, std::ceil(op.cy + op.r));
    // The operation's square lies wholly outside the image.
    if (x0 > x1 || y0 > y1) continue;
    const Reach r{op, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                  static_cast<int>(y1)};
    live.push_back(r);
    ax0 = std::min(ax0, r.x0);
    ay0 = std::min(ay0, r.y0);
    ax1 = std::max(ax1, r.x1);
    ay1 = std::max(ay1, r.y1);
  }
  if (live.empty()) return RsbResult::Untouched;

  // Displacements in eighths of a pixel: half the memory of a float field.
  const int fw = ax1 - ax0 + 1, fh = ay1 - ay0 + 1;
  // int16 eighths hold at most ±32000, that is ±4000 pixels. Each addition is clamped to that
  // range.
  std::vector<std::int16_t> field(static_cast<std::size_t>(fw) * fh * 2, 0);
  bool touched = false;
  for (const Reach& r : live)
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x) {
        double ox, oy;
        if (!displacement(r.op, x, y, ox, oy)) continue;
        touched = true;
        std::int16_t* f = &field[(static_cast<std::size_t>(y - ay0) * fw + (x - ax0)) * 2];
        // Each operation's share is rounded on its own: 1.3 px becomes 10.4, then 10, that is 1.25
        // px.
        f[0] = static_cast<std::int16_t>(clampv(f[0] + roundHalfAway(ox * 8), -32000.0, 32000.0));
        f[1] = static_cast<std::int16_t>(clampv(f[1] + roundHalfAway(oy * 8), -32000.0, 32000.0));
      }
  if (!touched) return RsbResult::Untouched;

  int largest = 0;
  for (std::int16_t v : field) largest = std::max(largest, std::abs(static_cast<int>(v)));
  // The largest shift is rounded up to whole pixels, plus a margin of 2: a largest value of 20
  // eighths (2.5 px) gives 3 + 2 = 5.
  const int grow = (largest + 7) / 8 + 2;
  const int cx0 = std::max(0, ax0 - grow), cy0 = std::max(0, ay0 - grow);
  const int cx1 = std::min(img.width - 1, ax1 + grow), cy1 = std::min(img.height - 1, ay1 + grow);
  Image copy(cx1 - cx0 + 1, cy1 - cy0 + 1);
  // The copy is a view of the image starting at (cx0, cy0) with the image's own stride, covering
  // the area plus the margin.
  copyPixels(ConstImageView(img.row(cy0) + 4 * cx0, copy.width, copy.height, img.stride),
             copy.view());
  const ConstImageView src = copy.view();
  const double maxX = img.width - 1.001, maxY = img.height - 1.001;
  for (int y = ay0; y <= ay1; ++y)
    for (int x = ax0; x <= ax1; ++x) {
      const std::int16_t* f = &field[(static_cast<std::size_t>(y - ay0) * fw + (x - ax0)) * 2];
      // Pixels inside the area with a zero field keep their value.
      if (!f[0] && !f[1]) continue;
      const double sx = clampv(x - f[0] / 8.0, 0.0, std::max(0.0, maxX));
      const double sy = clampv(y - f[1] / 8.0, 0.0, std::max(0.0, maxY));
      // The copy reaches every source: the field never moves further than `grow`.
      sample(src, clampv(sx - cx0, 0.0, copy.width - 1.0), clampv(sy - cy0, 0.0, copy.height - 1.0),
             img.row(y) + 4 * x);
    }
  return RsbResult::Done;
}

}  // namespace norvan
