/*
 * Applies two groups of per-pixel edits to RGBA images, and each returns an edited clone of its
 * input. applyEffects runs the engine's clarity first. It then makes one fused pass that adds luma
 * unsharp detail, multiplies by a radial vignette and adds midtone-weighted noise seeded by
 * contentSeed, so equal inputs and settings give equal bytes. applyDetail denoises with a
 * self-guided filter, then runs the engine's dehaze and then texture. The fused pass and the
 * denoise step leave alpha as it was.
 */
#include "ops/detail_ops.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include <algorithm>
#include <cmath>

#include "norvan/tone.hpp"
#include "ops/mat_view.hpp"

namespace norvan::server {
namespace {

cv::Mat lumaPlane(const cv::Mat& rgba) {
  cv::Mat y(rgba.size(), CV_32F);
  for (int r = 0; r < rgba.rows; ++r) {
    const std::uint8_t* p = rgba.ptr<std::uint8_t>(r);
    float* o = y.ptr<float>(r);
    for (int x = 0; x < rgba.cols; ++x, p += 4) o[x] = norvan::luma(p[0], p[1], p[2]);
  }
  return y;
}

}  // namespace

std::uint64_t contentSeed(const cv::Mat& rgba) {
  // FNV-1a over the size and every byte.
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  // Width, then height, are mixed as four bytes each, low byte first, so equal bytes in different
  // shapes hash apart.
  for (int v : {rgba.cols, rgba.rows})
    for (int k = 0; k < 4; ++k) mix(static_cast<std::uint8_t>(v >> (8 * k)));
  for (int r = 0; r < rgba.rows; ++r) {
    const std::uint8_t* p = rgba.ptr<std::uint8_t>(r);
    // Only cols × elemSize bytes of each row are read, so padding in a non-continuous matrix never
    // reaches the hash.
    for (std::size_t i = 0; i < rgba.cols * rgba.elemSize(); ++i) mix(p[i]);
  }
  return h;
}

cv::Mat applyEffects(const cv::Mat& rgba, const EffectsParams& p) {
  cv::Mat out = rgba.clone();
  if (p.clarity > 0) norvan::clarityLocal(engineView(out), p.clarity);
  const bool sharpen = p.sharpen > 0, vignette = p.vignette > 0, grain = p.grain > 0;
  if (!sharpen && !vignette && !grain) return out;

  cv::Mat detail;  // Y - blur(Y), for the unsharp mask
  if (sharpen) {
    const cv::Mat y = lumaPlane(out);
    cv::Mat blurred;
    cv::GaussianBlur(y, blurred, cv::Size(0, 0), 1.2, 1.2, cv::BORDER_REPLICATE);
    detail = y - blurred;
  }
  // Example: sharpen 50 gives amount 0.75, vignette 100 gives vig 0.6, and grain 50 gives sigma 12
  // in byte units.
  const float amount = static_cast<float>(p.sharpen / 100 * 1.5);
  const float vig = static_cast<float>(p.vignette / 100 * 0.6);
  const float sigma = static_cast<float>(p.grain / 100 * 24);
  // The seed comes from the untouched input, so the grain pattern does not depend on the clarity
  // setting.
  const norvan::Noise noise(contentSeed(rgba));
  const float cx = (out.cols - 1) / 2.f, cy = (out.rows - 1) / 2.f;
  const float hw = std::max(1.f, out.cols / 2.f), hh = std::max(1.f, out.rows / 2.f);
  for (int y = 0; y < out.rows; ++y) {
    std::uint8_t* px = out.ptr<std::uint8_t>(y);
    const float* d = sharpen ? detail.ptr<float>(y) : nullptr;
    for (int x = 0; x < out.cols; ++x, px += 4) {
      float r = px[0], g = px[1], b = px[2];
      if (sharpen) {
        const float add = d[x] * amount;
        r += add, g += add, b += add;
      }
      if (vignette) {
        // Elliptical distance, 1 at the corners; darkening starts at 0.35.
        const float dx = (x - cx) / hw, dy = (y - cy) / hh;
        // Example with 100 columns: cx is 49.5 and hw is 50, so a corner gives dx = dy = -0.99 and
        // rn 0.99. With vig 0.6, k is about 0.4 there and 1 at the centre.
        const float rn = std::sqrt((dx * dx + dy * dy) / 2.f);
        const float k = 1.f - vig * smoothstep(0.35f, 1.f, rn);
        r *= k, g *= k, b *= k;
      }
      if (grain) {
        const float l = std::clamp(norvan::luma(r, g, b) / 255.f, 0.f, 1.f);
        // The weight is 0.35 at black or white and 1.0 at mid grey (l = 0.5).
        const float weight = 0.35f + 2.6f * l * (1.f - l);  // strongest in midtones
        // Noise is indexed by pixel position, so each pixel gets its own repeatable value.
        const auto index = static_cast<std::uint64_t>(y) * out.cols + x;
        const float n = noise.gaussian(index) * sigma * weight;
        r += n, g += n, b += n;
      }
      // Only channels 0..2 are written, so alpha keeps the input byte.
      px[0] = norvan::toByte(r);
      px[1] = norvan::toByte(g);
      px[2] = norvan::toByte(b);
    }
  }
  return out;
}

cv::Mat applyDetail(const cv::Mat& rgba, const DetailParams& p) {
  cv::Mat out = rgba.clone();
  if (p.denoise > 0) {
    // Guided filter with the image's own luma as the guide: flat areas are
    // averaged, edges whose local luma variance is well above eps survive. A
    // single-channel guide keeps it to a few box filters per channel, O(1) in
    // the radius.
    const double s = p.denoise / 100;
    // Example: denoise 50 gives s 0.5, radius 4, eps 18² = 324 and blend amount 0.85. Denoise 100
    // gives radius 6, eps 1024 and amount 1.
    const int radius = 2 + static_cast<int>(std::lround(4 * s));
    const double eps = std::pow(4 + 28 * s, 2);
    cv::Mat rgb, guide, smooth;
    cv::cvtColor(out, rgb, cv::COLOR_RGBA2RGB);
    cv::cvtColor(out, guide, cv::COLOR_RGBA2GRAY);
    cv::ximgproc::guidedFilter(guide, rgb, smooth, radius, eps);
    cv::Mat mixed;
    const double amount = std::min(1.0, 0.35 + s);
    cv::addWeighted(rgb, 1 - amount, smooth, amount, 0, mixed);
    cv::Mat alpha;
    // Alpha is saved first because the RGB-to-RGBA conversion below fills the fourth channel with
    // 255.
    cv::extractChannel(out, alpha, 3);
    cv::cvtColor(mixed, out, cv::COLOR_RGB2RGBA);
    cv::insertChannel(alpha, out, 3);
  }
  if (p.dehaze > 0) norvan::dehazeLocal(engineView(out), p.dehaze);
  if (p.texture > 0) norvan::textureLocal(engineView(out), p.texture);
  return out;
}

}  // namespace norvan::server
