// Soft masks for facial regions: the exact-area polygon rasteriser, ellipses
// and round strokes on top of it, the feather and the mask programs.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "norvan/face.hpp"

namespace norvan::face {
namespace {

// A rectangle of mask pixels [x0, x1) x [y0, y1), in box coordinates.
struct Span2 {
  int x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The pixels of the box a shape with these image-space bounds can touch.
Span2 touched(const Mask& m, double minX, double minY, double maxX, double maxY) {
  // Image bounds are floored or ceiled, shifted into box coordinates and clamped before the int
  // conversion so huge coordinates cannot overflow, then clipped to the plane: bounds 3.2..7.8
  // with m.x0 = 2 give columns [1, 6).
  const auto lo = [](double v, int o) {
    return static_cast<int>(std::clamp(std::floor(v) - o, -1.0, 1e9));
  };
  const auto hi = [](double v, int o) {
    return static_cast<int>(std::clamp(std::ceil(v) - o, -1.0, 1e9));
  };
  return {std::max(0, lo(minX, m.x0)), std::max(0, lo(minY, m.y0)),
          std::min(m.a.width, hi(maxX, m.x0)), std::min(m.a.height, hi(maxY, m.y0))};
}

// cover is a tight block of width w for span s. Over composites as a + c(1 - a), Erase scales by 1
// - c: with a = 0.5 and c = 0.5, Over gives 0.75 and Erase 0.25; values stay in [0, 1] when both
// start there.
void paintCoverage(Mask& m, const Span2& s, const std::vector<float>& cover, Paint paint) {
  const int w = s.x1 - s.x0;
  for (int y = s.y0; y < s.y1; ++y) {
    float* row = m.a.row(y) + s.x0;
    const float* c = cover.data() + static_cast<std::size_t>(y - s.y0) * w;
    if (paint == Paint::Over)
      for (int x = 0; x < w; ++x) row[x] += c[x] * (1.f - row[x]);
    else
      for (int x = 0; x < w; ++x) row[x] *= 1.f - c[x];
  }
}

// Adds one edge's signed area to the accumulation rows (stride w + 2). The
// running sum of a row is then the winding-weighted coverage of each pixel.
// x is clamped into [0, w]: what lies left of the window still shifts the
// coverage of every pixel to its right, what lies right of it touches nothing.
void accumulateEdge(std::vector<float>& acc, int w, int h, Point p0, Point p1) {
  // Horizontal edges add no area. Edges are walked top to bottom; dir keeps the sign of the
  // original direction so the two sides of a contour cancel outside it.
  if (p0.y == p1.y) return;
  float dir = 1.f;
  if (p0.y > p1.y) {
    std::swap(p0, p1);
    dir = -1.f;
  }
  const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
  // Only the part of the edge inside rows [0, h) is walked, and x starts where the edge crosses
  // yTop.
  const double yTop = std::max(0.0, p0.y), yBottom = std::min(static_cast<double>(h), p1.y);
  if (yTop >= yBottom) return;
  const std::size_t stride = static_cast<std::size_t>(w) + 2;
  double x = p0.x + (yTop - p0.y) * dxdy;
  for (int y = static_cast<int>(yTop); y < h && y < yBottom; ++y) {
    // dy is the edge's height inside this row, below 1 where the edge starts or ends mid-row.
    const double dy = std::min(y + 1.0, yBottom) - std::max(static_cast<double>(y), yTop);
    const double xNext = x + dxdy * dy;
    const float d = static_cast<float>(dy) * dir;
    const double xa = std::clamp(std::min(x, xNext), 0.0, static_cast<double>(w));
    const double xb = std::clamp(std::max(x, xNext), 0.0, static_cast<double>(w));
    const double xaFloor = std::floor(xa);
    const int ia = static_cast<int>(xaFloor);
    // ia..ib are the columns this row's piece spans; since xa is at most w, ia + 1 and ib reach at
    // most w + 1, which is why the rows have w + 2 entries.
    const int ib = static_cast<int>(std::ceil(xb));
    float* line = acc.data() + static_cast<std::size_t>(y) * stride;
    if (ib <= ia + 1) {
      // The edge stays within one pixel column on this row.
      const float mid = static_cast<float>(0.5 * (xa + xb) - xaFloor);
      line[ia] += d - d * mid;
      line[ia + 1] += d * mid;
    } else {
      // Across several columns s spreads d evenly per unit of x: a0 is the triangle of area in the
      // first partial column, aEnd the triangle in the last, the inner columns share the rest, and
      // the entries still total d, so pixels right of ib get the full d.
      const double s = 1.0 / (xb - xa);
      const double fa = xa - xaFloor;
      const double a0 = 0.5 * s * (1 - fa) * (1 - fa);
      const double fb = xb - ib + 1;
      const double aEnd = 0.5 * s * fb * fb;
      line[ia] += static_cast<float>(d * a0);
      if (ib == ia + 2) {
        line[ia + 1] += static_cast<float>(d * (1 - a0 - aEnd));
      } else {
        const double a1 = s * (1.5 - fa);
        line[ia + 1] += static_cast<float>(d * (a1 - a0));
        for (int i = ia + 2; i < ib - 1; ++i) line[i] += static_cast<float>(d * s);
        const double a2 = a1 + (ib - ia - 3) * s;
        line[ib - 1] += static_cast<float>(d * (1 - a2 - aEnd));
      }
      line[ib] += static_cast<float>(d * aEnd);
    }
    x = xNext;
  }
}

bool finite(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// Three box sizes and their left reaches for a Gaussian of this sigma, as the
// Filter Effects module defines the approximation.
struct Box1 {
  int left, size;
};
// Example: sigma 2 gives d = floor(3.76 + 0.5) = 4, which is even, so two boxes of 4 reaching 2
// and 1 to the left and a centred box of 5; an odd d uses three equal centred boxes.
std::array<Box1, 3> threeBoxes(double sigma) {
  const int d = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
  if (d % 2 == 1) return {{{d / 2, d}, {d / 2, d}, {d / 2, d}}};
  return {{{d / 2, d}, {d / 2 - 1, d}, {d / 2, d + 1}}};
}

// One box pass along rows: out[i] = sum(in[i - left .. i - left + size - 1]) / size, zero outside.
void boxRows(const Plane& in, Plane& out, Box1 b) {
  const int w = in.width;
  const float k = 1.f / static_cast<float>(b.size);
  for (int y = 0; y < in.height; ++y) {
    const float* s = in.row(y);
    float* o = out.row(y);
    double sum = 0;
    // Window of output i is [i - left, i - left + size).
    for (int j = -b.left; j < -b.left + b.size - 1; ++j)
      if (j >= 0 && j < w) sum += s[j];
    // The window of output 0 is primed with its first size - 1 entries; each step adds the entry
    // at its right end and drops the one just left of it, indices outside [0, w) counting as zero.
    for (int i = 0; i < w; ++i) {
      const int add = i - b.left + b.size - 1, drop = i - b.left - 1;
      if (add >= 0 && add < w) sum += s[add];
      if (drop >= 0 && drop < w) sum -= s[drop];
      o[i] = static_cast<float>(sum) * k;
    }
  }
}

// The same pass down the columns, all columns at once (rows stay in cache).
void boxColumns(const Plane& in, Plane& out, Box1 b) {
  const int w = in.width, h = in.height;
  const float k = 1.f / static_cast<float>(b.size);
  // One running sum per column, advanced a whole row at a time.
  std::vector<double> sum(static_cast<std::size_t>(w), 0.0);
  for (int j = -b.left; j < -b.left + b.size - 1; ++j)
    if (j >= 0 && j < h) {
      const float* s = in.row(j);
      for (int x = 0; x < w; ++x) sum[x] += s[x];
    }
  for (int i = 0; i < h; ++i) {
    const int add = i - b.left + b.size - 1, drop = i - b.left - 1;
    if (add >= 0 && add < h) {
      const float* s = in.row(add);
      for (int x = 0; x < w; ++x) sum[x] += s[x];
    }
    if (drop >= 0 && drop < h) {
      const float* s = in.row(drop);
      for (int x = 0; x < w; ++x) sum[x] -= s[x];
    }
    float* o = out.row(i);
    for (int x = 0; x < w; ++x) o[x] = static_cast<float>(sum[x]) * k;
  }
}

void exactGaussian(Plane& p, double sigma) {
  // Kernel radius is ceil(3·sigma) and at least 1, so sigma 0.5 gives taps -2..2, normalised to
  // sum 1.
  const int r = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
  std::vector<float> k(2 * r + 1);
  float total = 0;
  for (int i = -r; i <= r; ++i)
    total += k[i + r] = static_cast<float>(std::exp(-(i * i) / (2.0 * sigma * sigma)));
  for (auto& v : k) v /= total;
  const int w = p.width, h = p.height;
  std::vector<float> line(std::max(w, h));
  // Each line is copied before it is filtered, so the pass can write back in place; taps outside
  // the line are dropped without renormalising, so edges behave as if surrounded by zero.
  auto pass = [&](int n, auto get, auto set) {
    for (int i = 0; i < n; ++i) line[i] = get(i);
    for (int i = 0; i < n; ++i) {
      float s = 0;
      const int lo = std::max(-r, -i), hi = std::min(r, n - 1 - i);
      for (int j = lo; j <= hi; ++j) s += k[j + r] * line[i + j];
      set(i, s);
    }
  };
  for (int y = 0; y < h; ++y) {
    float* row = p.row(y);
    pass(
        w, [&](int i) { return row[i]; }, [&](int i, float v) { row[i] = v; });
  }
  // Columns are filtered after all rows, read with a stride of w floats, which makes the blur
  // separable.
  for (int x = 0; x < w; ++x) {
    pass(
        h, [&](int i) { return p.values[static_cast<std::size_t>(i) * w + x]; },
        [&](int i, float v) { p.values[static_cast<std::size_t>(i) * w + x] = v; });
  }
}

}  // namespace

void fillPolygon(Mask& m, std::span<const Point> pts, Paint paint) {
  // Fewer than three points or any non-finite point draws nothing; the outline is closed from the
  // last point back to the first.
  if (pts.size() < 3) return;
  double minX = pts[0].x, maxX = minX, minY = pts[0].y, maxY = minY;
  for (const Point& p : pts) {
    if (!finite(p)) return;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // Erasing also needs the columns left of the shape: nothing there changes,
  // but the window must start at the shape so the sums start at zero.
  const Span2 s = touched(m, minX, minY, maxX, maxY);
  if (s.empty()) return;
  const int w = s.x1 - s.x0, h = s.y1 - s.y0;
  // Accumulation rows are w + 2 wide, as accumulateEdge requires.
  std::vector<float> acc(static_cast<std::size_t>(w + 2) * h, 0.f);
  // ox and oy move the points into window coordinates, so window pixel (0, 0) is box pixel (s.x0,
  // s.y0).
  const double ox = m.x0 + s.x0, oy = m.y0 + s.y0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    accumulateEdge(acc, w, h, {a.x - ox, a.y - oy}, {b.x - ox, b.y - oy});
  }
  std::vector<float> cover(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const float* line = acc.data() + static_cast<std::size_t>(y) * (w + 2);
    float* c = cover.data() + static_cast<std::size_t>(y) * w;
    float sum = 0;
    for (int x = 0; x < w; ++x) {
      sum += line[x];
      // Coverage is the absolute winding sum capped at 1, so a contour wound either way fills,
      // overlapping same-way contours saturate and oppositely wound ones cancel into holes.
      c[x] = std::min(1.f, std::abs(sum));
    }
  }
  paintCoverage(m, s, cover, paint);
}

void fillEllipse(Mask& m, Point c, double rx, double ry, double rotation, Paint paint) {
  if (!finite(c) || !std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(rotation)) return;
  // Radii are taken as magnitudes and never below 1 pixel.
  rx = std::max(1.0, std::abs(rx));
  ry = std::max(1.0, std::abs(ry));
  // A chord of an arc of radius r over angle t strays r(1 - cos(t/2)) from it.
  const double r = std::max(rx, ry);
  // Solving r(1 - cos(step/2)) = 1/(64r) gives a stray of 1/64 pixel; n is then clamped to
  // 16..8192 vertices, so very small or very large radii depart from that bound.
  const double step = 2 * std::acos(std::max(0.0, 1 - 1.0 / (64 * r)));
  const int n = std::clamp(static_cast<int>(std::ceil(2 * std::numbers::pi / step)), 16, 8192);
  std::vector<Point> pts(static_cast<std::size_t>(n));
  // Vertices pushed out so that the polygon's area is the ellipse's.
  const double turn = 2 * std::numbers::pi / n;
  // n vertices on an ellipse enclose n/2·rx·ry·sin(turn); scaling both radii by
  // sqrt(turn/sin(turn)) makes that π·rx·ry, a factor of about 1.013 for n = 16.
  const double grow = std::sqrt(turn / std::sin(turn));
  rx *= grow;
  ry *= grow;
  const double cs = std::cos(rotation), sn = std::sin(rotation);
  for (int i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * i / n;
    const double ex = rx * std::cos(t), ey = ry * std::sin(t);
    pts[i] = {c.x + ex * cs - ey * sn, c.y + ex * sn + ey * cs};
  }
  fillPolygon(m, pts, paint);
}

void strokePolyline(Mask& m, std::span<const Point> pts, double width, Paint paint) {
  // Zero, negative or non-finite width draws nothing; a single point strokes one round dot.
  if (pts.empty() || !std::isfinite(width) || width <= 0) return;
  const double hw = width / 2;
  double minX = pts[0].x, maxX = minX, minY = pts[0].y, maxY = minY;
  for (const Point& p : pts) {
    if (!finite(p)) return;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // Bounds grow by half the width plus one pixel for the antialiasing ramp.
  const Span2 s = touched(m, minX - hw - 1, minY - hw - 1, maxX + hw + 1, maxY + hw + 1);
  if (s.empty()) return;
  const int w = s.x1 - s.x0;
  std::vector<float> cover(static_cast<std::size_t>(w) * (s.y1 - s.y0), 0.f);
  // Consecutive points form segments; a lone point becomes a zero-length segment.
  const std::size_t segments = pts.size() == 1 ? 1 : pts.size() - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const Point a = pts[i], b = pts[std::min(i + 1, pts.size() - 1)];
    const Span2 seg = touched(m, std::min(a.x, b.x) - hw - 1, std::min(a.y, b.y) - hw - 1,
                              std::max(a.x, b.x) + hw + 1, std::max(a.y, b.y) + hw + 1);
    const double vx = b.x - a.x, vy = b.y - a.y, len2 = vx * vx + vy * vy;
    for (int y = seg.y0; y < seg.y1; ++y) {
      const double py = m.y0 + y + 0.5;
      // c is offset by -s.x0 so it can be indexed by box column x.
      float* c = cover.data() + static_cast<std::size_t>(y - s.y0) * w - s.x0;
      for (int x = seg.x0; x < seg.x1; ++x) {
        const double px = m.x0 + x + 0.5;
        const double t =
            len2 > 0 ? std::clamp(((px - a.x) * vx + (py - a.y) * vy) / len2, 0.0, 1.0) : 0.0;
        const double d = std::hypot(px - (a.x + t * vx), py - (a.y + t * vy));
        // Coverage ramps over one pixel around the edge: with width 4 a centre at distance 2 gets
        // 0.5 and one at 2.5 gets 0. Taking the maximum over segments keeps joints from being
        // counted twice.
        const float v = static_cast<float>(std::clamp(hw - d + 0.5, 0.0, 1.0));
        c[x] = std::max(c[x], v);
      }
    }
  }
  paintCoverage(m, s, cover, paint);
}

void feather(Mask& m, double radius) {
  // Non-positive or NaN radii and empty masks do nothing; radius is used as the Gaussian sigma.
  if (!(radius > 0) || m.a.values.empty()) return;
  if (radius < 2) {
    exactGaussian(m.a, radius);
    return;
  }
  // Each box pass spreads the mask beyond the box; those values feed the
  // next pass, so the passes run on a plane grown by the three reaches and
  // only the box is kept (as a canvas blurs and then clips). Only what lies
  // within reach of drawn pixels can change: a small shape in a large box
  // (the face oval in a whole-image layer) blurs a plane of its own size.
  const auto boxes = threeBoxes(radius);
  int reach = 0;
  // reach, the summed box sizes, bounds how far the three passes can spread any value; sigma 2
  // gives 4 + 4 + 5 = 13.
  for (const Box1& b : boxes) reach += b.size;
  const int w = m.a.width, h = m.a.height;
  // Finds the bounding box of nonzero pixels; the inner while for last stops because row[first] is
  // nonzero.
  int x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (int y = 0; y < h; ++y) {
    const float* row = m.a.row(y);
    int first = 0;
    while (first < w && row[first] == 0.f) ++first;
    if (first == w) continue;
    int last = w;
    while (row[last - 1] == 0.f) --last;
    x0 = std::min(x0, first), x1 = std::max(x1, last);
    y0 = std::min(y0, y), y1 = y + 1;
  }
  // An all-zero mask is left as it is.
  if (x0 >= x1) return;
  const int bw = x1 - x0 + 2 * reach, bh = y1 - y0 + 2 * reach;
  Plane big(bw, bh), tmp(bw, bh);
  for (int y = y0; y < y1; ++y)
    std::copy(m.a.row(y) + x0, m.a.row(y) + x1, big.row(y - y0 + reach) + reach);
  for (const Box1& b : boxes) {
    boxRows(big, tmp, b);
    // Swapping only the value vectors works because big and tmp have the same size.
    std::swap(big.values, tmp.values);
  }
  for (const Box1& b : boxes) {
    boxColumns(big, tmp, b);
    std::swap(big.values, tmp.values);
  }
  // Back into the box: big's (0, 0) is the box's (x0 - reach, y0 - reach).
  const int ox = x0 - reach, oy = y0 - reach;
  // Only the overlap of the grown plane with the box is copied back; box pixels outside it were
  // zero and lie beyond the reach of any drawn pixel.
  for (int y = std::max(0, oy); y < std::min(h, oy + bh); ++y) {
    const int from = std::max(0, ox), to = std::min(w, ox + bw);
    std::copy(big.row(y - oy) + (from - ox), big.row(y - oy) + (to - ox), m.a.row(y) + from);
  }
}

bool isSkin(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Full-range chroma only, luma ignored: a pixel is skin when Cr lies in (133, 180) and Cb in
  // (77, 130).
  const double cr = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b;
  const double cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b;
  return cr > 133 && cr < 180 && cb > 77 && cb < 130;
}

namespace {

class Reader {
 public:
  explicit Reader(std::span<const double> p) : p_(p) {}
  bool done() const { return at_ >= p_.size(); }
  bool next(double& v) {
    // next fails without advancing at the end or on a non-finite value, so NaN or infinity in the
    // program is rejected when it is read.
    if (at_ >= p_.size() || !std::isfinite(p_[at_])) return false;
    v = p_[at_++];
    return true;
  }
  bool count(std::size_t& n, std::size_t perItem) {
    double v;
    // Only whole non-negative counts pass, and n items of perItem values must still be readable,
    // so a huge count fails before points resizes.
    if (!next(v) || v < 0 || v != std::floor(v)) return false;
    n = static_cast<std::size_t>(v);
    return n * perItem <= p_.size() - at_;
  }
  bool points(std::vector<Point>& out, std::size_t n) {
    out.resize(n);
    for (auto& pt : out)
      if (!next(pt.x) || !next(pt.y)) return false;
    return true;
  }

 private:
  std::span<const double> p_;
  std::size_t at_ = 0;
};

bool readPaint(Reader& r, Paint& paint) {
  double v;
  // 0 means Over and 1 Erase; any other value is an error.
  if (!r.next(v) || (v != 0 && v != 1)) return false;
  paint = v == 1 ? Paint::Erase : Paint::Over;
  return true;
}

template <class F>
void forEachPixel(Mask& m, ConstImageView img, F f) {
  for (int y = 0; y < m.a.height; ++y) {
    // The mask window is offset into the image by (m.x0, m.y0) at 4 bytes per pixel; callers check
    // first that it lies inside the image.
    const std::uint8_t* s = img.row(m.y0 + y) + static_cast<std::ptrdiff_t>(m.x0) * 4;
    float* a = m.a.row(y);
    for (int x = 0; x < m.a.width; ++x, s += 4) a[x] = f(a[x], s);
  }
}

}  // namespace

MaskStatus runMaskProgram(std::span<const double> program, Mask& m, ConstImageView image) {
  // The mask starts cleared. The program is a flat list of numbers: an op code followed by that
  // op's operands.
  std::fill(m.a.values.begin(), m.a.values.end(), 0.f);
  // Pixel ops need the whole mask window inside the image and otherwise return NeedsPixels.
  const bool havePixels = !image.empty() && m.x0 >= 0 && m.y0 >= 0 &&
                          m.x0 + m.a.width <= image.width && m.y0 + m.a.height <= image.height;
  std::vector<Mask> below;
  Reader r(program);
  std::vector<Point> pts;
  constexpr std::size_t kMaxLayers = 8;
  while (!r.done()) {
    double code;
    // Any error returns at once, leaving the mask with whatever was drawn so far.
    if (!r.next(code)) return MaskStatus::BadProgram;
    Paint paint = Paint::Over;
    // The op code is truncated to an integer, so 2.5 acts as 2.
    switch (static_cast<Op>(static_cast<int>(code))) {
      case Op::Poly: {
        std::size_t n;
        // The points follow as n x,y pairs.
        if (!readPaint(r, paint) || !r.count(n, 2) || !r.points(pts, n))
          return MaskStatus::BadProgram;
        fillPolygon(m, pts, paint);
        break;
      }
      case Op::Ellipse: {
        double cx, cy, rx, ry, rot;
        if (!readPaint(r, paint) || !r.next(cx) || !r.next(cy) || !r.next(rx) || !r.next(ry) ||
            !r.next(rot))
          return MaskStatus::BadProgram;
        fillEllipse(m, {cx, cy}, rx, ry, rot, paint);
        break;
      }
      case Op::Stroke: {
        double width;
        std::size_t n;
        if (!readPaint(r, paint) || !r.next(width) || !r.count(n, 2) || !r.points(pts, n))
          return MaskStatus::BadProgram;
        strokePolyline(m, pts, width, paint);
        break;
      }
      case Op::Feather: {
        double radius;
        if (!r.next(radius)) return MaskStatus::BadProgram;
        feather(m, radius);
        break;
      }
      case Op::Push:
        if (below.size() >= kMaxLayers) return MaskStatus::BadProgram;
        // Push saves a copy and drawing continues on a cleared mask.
        below.push_back(m);
        std::fill(m.a.values.begin(), m.a.values.end(), 0.f);
        break;
      case Op::PopTimes:
      case Op::PopTimesNot:
      case Op::PopMinus: {
        const Op op = static_cast<Op>(static_cast<int>(code));
        double k = 1;
        // Pop combines the current mask l into the saved one u and makes the result current: u·l,
        // u·(1 - min(1, k·l)), or max(0, u - l). PopTimesNot with k = 2, l = 0.25 and u = 0.8
        // gives 0.4.
        if (below.empty() || (op == Op::PopTimesNot && !r.next(k))) return MaskStatus::BadProgram;
        Mask under = std::move(below.back());
        below.pop_back();
        const std::size_t n = m.a.values.size();
        for (std::size_t i = 0; i < n; ++i) {
          const float l = m.a.values[i], u = under.a.values[i];
          under.a.values[i] = op == Op::PopTimes      ? u * l
                              : op == Op::PopTimesNot ? u * (1.f - std::min(1.f, float(k) * l))
                                                      : std::max(0.f, u - l);
        }
        m = std::move(under);
        break;
      }
      case Op::Skin:
      case Op::NotSkin: {
        const bool want = static_cast<Op>(static_cast<int>(code)) == Op::Skin;
        if (!readPaint(r, paint)) return MaskStatus::BadProgram;
        if (!havePixels) return MaskStatus::NeedsPixels;
        forEachPixel(m, image, [&](float a, const std::uint8_t* p) {
          // Pixels whose skin test differs from want keep their value; matching ones become 1 for
          // Over and 0 for Erase.
          if (isSkin(p[0], p[1], p[2]) != want) return a;
          return paint == Paint::Over ? 1.f : 0.f;
        });
        break;
      }
      case Op::Fill: {
        double v;
        if (!r.next(v)) return MaskStatus::BadProgram;
        // Fill sets every pixel to the value clamped to [0, 1].
        std::fill(m.a.values.begin(), m.a.values.end(), std::clamp(float(v), 0.f, 1.f));
        break;
      }
      case Op::Map: {
        double kind;
        if (!r.next(kind) || (kind != 1 && kind != 2)) return MaskStatus::BadProgram;
        // Kind 1 inverts; kind 2 maps v to 4v(1 - v), which is 1 at 0.5 and 0 at 0 and 1, turning
        // a soft mask into a band around its half level.
        for (float& v : m.a.values) v = kind == 1 ? 1.f - v : 4.f * v * (1.f - v);
        break;
      }
      case Op::Scale: {
        double k;
        if (!r.next(k)) return MaskStatus::BadProgram;
        // Scale caps at 1 but lets a negative factor through; the final clamp brings such values
        // back to 0.
        for (float& v : m.a.values) v = std::min(1.f, static_cast<float>(k) * v);
        break;
      }
      case Op::Red:
        if (!havePixels) return MaskStatus::NeedsPixels;
        // Red replaces the mask with the image's first channel divided by 255.
        forEachPixel(m, image, [](float, const std::uint8_t* p) { return p[0] / 255.f; });
        break;
      default:
        return MaskStatus::BadProgram;
    }
  }
  // A program that leaves saved masks unpopped is rejected.
  if (!below.empty()) return MaskStatus::BadProgram;
  // The final clamp puts every value in [0, 1] whatever the ops produced.
  for (float& v : m.a.values) v = std::clamp(v, 0.f, 1.f);
  return MaskStatus::Ok;
}

}  // namespace norvan::face
