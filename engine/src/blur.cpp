// Box and Gaussian blurs. The box blur uses prefix sums, so its cost does not
// depend on the radius; the Gaussian follows the canvas blur() semantics.
#include <algorithm>
#include <vector>

#include "norvan/core.hpp"

namespace norvan {

namespace {

// Horizontal window sums of one row, per channel, with the window clipped to
// the row; prefix holds 4 * (w + 1) running totals.
void rowWindowSums(const std::uint8_t* row, int w, int r, std::vector<std::uint32_t>& prefix,
                   std::uint32_t* out) {
  prefix.assign(static_cast<std::size_t>(w + 1) * 4, 0);
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 4; ++c) prefix[(x + 1) * 4 + c] = prefix[x * 4 + c] + row[x * 4 + c];
  for (int x = 0; x < w; ++x) {
    const int lo = std::max(0, x - r), hi = std::min(w, x + r + 1);
    for (int c = 0; c < 4; ++c) out[x * 4 + c] = prefix[hi * 4 + c] - prefix[lo * 4 + c];
  }
}

}  // namespace

void boxBlur(ConstImageView src, ImageView dst, int radius) {
  const int w = src.width, h = src.height;
  if (radius <= 0 || src.empty()) {
    copyPixels(src, dst);
    return;
  }
  // The vertical pass keeps a running column total; the rows entering and
  // leaving the window are summed again from the source, so the source must
  // stay intact until the window has passed: results wait in a ring of
  // radius + 2 rows, which makes dst aliasing src safe.
  std::vector<std::uint64_t> acc(static_cast<std::size_t>(w) * 4, 0);
  std::vector<std::uint32_t> line(static_cast<std::size_t>(w) * 4), prefix;
  const int ring = radius + 2;
  std::vector<std::uint8_t> pending(static_cast<std::size_t>(ring) * w * 4);
  std::vector<std::uint32_t> nx(w);
  for (int x = 0; x < w; ++x) nx[x] = std::min(w, x + radius + 1) - std::max(0, x - radius);

  for (int y = 0; y < std::min(h, radius); ++y) {
    rowWindowSums(src.row(y), w, radius, prefix, line.data());
    for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += line[i];
  }
  for (int y = 0; y < h; ++y) {
    const int enter = y + radius, leave = y - radius - 1;
    if (enter < h) {
      rowWindowSums(src.row(enter), w, radius, prefix, line.data());
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += line[i];
    }
    if (leave >= 0) {
      rowWindowSums(src.row(leave), w, radius, prefix, line.data());
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] -= line[i];
    }
    const std::uint64_t ny =
        static_cast<std::uint64_t>(std::min(h, y + radius + 1) - std::max(0, y - radius));
    std::uint8_t* out = pending.data() + static_cast<std::size_t>(y % ring) * w * 4;
    for (int x = 0; x < w; ++x) {
      const std::uint64_t n = ny * nx[x];
      for (int c = 0; c < 4; ++c)
        out[x * 4 + c] = static_cast<std::uint8_t>((2 * acc[x * 4 + c] + n) / (2 * n));
    }
    // Row y - radius - 1 is no longer read by any later window.
    const int done = y - radius - 1;
    if (done >= 0)
      std::copy_n(pending.data() + static_cast<std::size_t>(done % ring) * w * 4, w * 4,
                  dst.row(done));
  }
  for (int y = std::max(0, h - radius - 1); y < h; ++y)
    std::copy_n(pending.data() + static_cast<std::size_t>(y % ring) * w * 4, w * 4, dst.row(y));
}

void boxBlurPlane(const Plane& src, Plane& dst, int radius) {
  const int w = src.width, h = src.height;
  if (radius <= 0) {
    dst = src;
    return;
  }
  Plane tmp(w, h);
  std::vector<double> prefix(static_cast<std::size_t>(std::max(w, h)) + 1);
  for (int y = 0; y < h; ++y) {
    const float* s = src.row(y);
    prefix[0] = 0;
    for (int x = 0; x < w; ++x) prefix[x + 1] = prefix[x] + s[x];
    float* t = tmp.row(y);
    for (int x = 0; x < w; ++x) {
      const int lo = std::max(0, x - radius), hi = std::min(w, x + radius + 1);
      t[x] = static_cast<float>((prefix[hi] - prefix[lo]) / (hi - lo));
    }
  }
  Plane out(w, h);
  for (int x = 0; x < w; ++x) {
    prefix[0] = 0;
    for (int y = 0; y < h; ++y)
      prefix[y + 1] = prefix[y] + tmp.values[static_cast<std::size_t>(y) * w + x];
    for (int y = 0; y < h; ++y) {
      const int lo = std::max(0, y - radius), hi = std::min(h, y + radius + 1);
      out.values[static_cast<std::size_t>(y) * w + x] =
          static_cast<float>((prefix[hi] - prefix[lo]) / (hi - lo));
    }
  }
  dst = std::move(out);
}

namespace {

// One-dimensional blur of `n` samples with zero outside (transparent edges).
class LineBlur {
 public:
  explicit LineBlur(double sigma) {
    if (sigma < 2.0) {
      const int r = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
      kernel_.resize(2 * r + 1);
      double sum = 0;
      for (int i = -r; i <= r; ++i)
        sum += kernel_[i + r] = std::exp(-(i * i) / (2.0 * sigma * sigma));
      for (auto& k : kernel_) k /= sum;
    } else {
      d_ = static_cast<int>(
          std::floor(sigma * 3.0 * std::sqrt(2.0 * 3.14159265358979323846) / 4.0 + 0.5));
    }
  }

  // Blurs line[0..n) in place; scratch must hold n + 2 * margin() values.
  void run(float* line, int n, std::vector<double>& scratch) const {
    if (!kernel_.empty()) {
      const int r = static_cast<int>(kernel_.size() / 2);
      scratch.assign(line, line + n);
      for (int i = 0; i < n; ++i) {
        double s = 0;
        const int lo = std::max(-r, -i), hi = std::min(r, n - 1 - i);
        for (int k = lo; k <= hi; ++k) s += kernel_[k + r] * scratch[i + k];
        line[i] = static_cast<float>(s);
      }
      return;
    }
    if (d_ % 2 == 1) {
      box(line, n, d_, d_ / 2, scratch);
      box(line, n, d_, d_ / 2, scratch);
      box(line, n, d_, d_ / 2, scratch);
    } else {
      // Two boxes of size d centred on the left and right pixel boundaries,
      // then one of size d + 1 centred on the pixel.
      box(line, n, d_, d_ / 2, scratch);
      box(line, n, d_, d_ / 2 - 1, scratch);
      box(line, n, d_ + 1, d_ / 2, scratch);
    }
  }

 private:
  // Mean over the window [i - left, i - left + size) with zeros outside.
  static void box(float* line, int n, int size, int left, std::vector<double>& prefix) {
    prefix.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + line[i];
    for (int i = 0; i < n; ++i) {
      const int lo = std::clamp(i - left, 0, n), hi = std::clamp(i - left + size, 0, n);
      line[i] = static_cast<float>((prefix[hi] - prefix[lo]) / size);
    }
  }

  std::vector<double> kernel_;
  int d_ = 0;
};

void blurPlane2D(Plane& p, const LineBlur& blur) {
  std::vector<double> scratch;
  for (int y = 0; y < p.height; ++y) blur.run(p.row(y), p.width, scratch);
  // Columns in strips: a strip is gathered transposed (row reads stay
  // sequential), each column blurred as a contiguous line, then scattered back.
  constexpr int kStrip = 32;
  const int h = p.height;
  std::vector<float> strip(static_cast<std::size_t>(kStrip) * h);
  for (int x0 = 0; x0 < p.width; x0 += kStrip) {
    const int cols = std::min(kStrip, p.width - x0);
    for (int y = 0; y < h; ++y) {
      const float* row = p.row(y) + x0;
      for (int c = 0; c < cols; ++c) strip[static_cast<std::size_t>(c) * h + y] = row[c];
    }
    for (int c = 0; c < cols; ++c) blur.run(strip.data() + static_cast<std::size_t>(c) * h, h, scratch);
    for (int y = 0; y < h; ++y) {
      float* row = p.row(y) + x0;
      for (int c = 0; c < cols; ++c) row[c] = strip[static_cast<std::size_t>(c) * h + y];
    }
  }
}

}  // namespace

void gaussianBlur(ConstImageView src, ImageView dst, double sigma) {
  if (sigma <= 0 || src.empty()) {
    copyPixels(src, dst);
    return;
  }
  const int w = src.width, h = src.height;
  const LineBlur blur(sigma);
  Plane alpha(w, h), chan(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) alpha.row(y)[x] = src.row(y)[x * 4 + 3] / 255.f;
  blurPlane2D(alpha, blur);
  // Colour channels last-to-first is irrelevant; alpha is written at the end
  // because every channel premultiplies by the original alpha.
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = src.row(y) + x * 4;
        chan.row(y)[x] = p[c] * (p[3] / 255.f);
      }
    blurPlane2D(chan, blur);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = src.row(y) + x * 4;
        const float oa = p[3] / 255.f, ba = alpha.row(y)[x];
        const float outA = ba + oa * (1.f - ba);
        const float prem = chan.row(y)[x] + p[c] * oa * (1.f - ba);
        dst.row(y)[x * 4 + c] = outA > 0.f ? toByte(prem / outA) : 0;
      }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float oa = src.row(y)[x * 4 + 3] / 255.f, ba = alpha.row(y)[x];
      dst.row(y)[x * 4 + 3] = toByte((ba + oa * (1.f - ba)) * 255.f);
    }
}

void gaussianBlurPlane(const Plane& src, Plane& dst, double sigma) {
  if (&dst != &src) dst = src;
  if (sigma <= 0) return;
  const int r = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
  std::vector<float> k(2 * r + 1);
  float sum = 0;
  for (int i = -r; i <= r; ++i)
    sum += k[i + r] = static_cast<float>(std::exp(-(i * i) / (2.0 * sigma * sigma)));
  for (auto& v : k) v /= sum;
  const int w = dst.width, h = dst.height;
  std::vector<float> line(std::max(w, h));
  auto run = [&](int n, auto get, auto set) {
    for (int i = 0; i < n; ++i) line[i] = get(i);
    for (int i = 0; i < n; ++i) {
      float s = 0;
      for (int j = -r; j <= r; ++j) s += k[j + r] * line[std::clamp(i + j, 0, n - 1)];
      set(i, s);
    }
  };
  for (int y = 0; y < h; ++y) {
    float* row = dst.row(y);
    run(
        w, [&](int i) { return row[i]; }, [&](int i, float v) { row[i] = v; });
  }
  for (int x = 0; x < w; ++x) {
    run(
        h, [&](int i) { return dst.values[static_cast<std::size_t>(i) * w + x]; },
        [&](int i, float v) { dst.values[static_cast<std::size_t>(i) * w + x] = v; });
  }
}

}  // namespace norvan
