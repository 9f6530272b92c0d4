/*
 * Colour and tone operations on RGBA byte images, each returning a new image. adjustLight and
 * parts of autoEnhance hand the pixel work to the engine through engineView. localAdjust builds a
 * float weight mask with localAdjustMask and applies its adjustments per pixel. autoEnhance and
 * colorMatch first build a fully changed image and then mix it with the input through blend, which
 * keeps the input's alpha.
 */
#include "ops/color_ops.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "ops/mat_view.hpp"

namespace norvan::server {
namespace {

// out = a + (b - a) * t per colour channel, alpha from `a`.
cv::Mat blend(const cv::Mat& a, const cv::Mat& b, double t) {
  // The end points skip the weighted sum and return exact copies; t >= 1 returns b as it is,
  // including its alpha.
  if (t <= 0) return a.clone();
  if (t >= 1) return b.clone();
  cv::Mat out;
  // addWeighted mixes all four channels, so alpha is restored from a afterwards.
  cv::addWeighted(a, 1.0 - t, b, t, 0.0, out);
  cv::Mat alpha;
  cv::extractChannel(a, alpha, 3);
  cv::insertChannel(alpha, out, 3);
  return out;
}

// Pixels that take part in statistics: not fully transparent.
cv::Mat visibleMask(const cv::Mat& rgba) {
  cv::Mat alpha;
  cv::extractChannel(rgba, alpha, 3);
  // 255 where alpha is nonzero and 0 elsewhere; used as the mask for mean and meanStdDev.
  return alpha > 0;
}

}  // namespace

cv::Mat adjustLight(const cv::Mat& rgba, const norvan::LightParams& p) {
  // The output is allocated here, and lightBake writes its pixels through the views.
  cv::Mat out(rgba.size(), CV_8UC4);
  norvan::lightBake(engineView(rgba), engineView(out), p);
  return out;
}

cv::Mat localAdjustMask(cv::Size size, const LocalAdjustParams& p) {
  cv::Mat mask(size, CV_32F);
  // cx and cy are the frame's centre in pixel coordinates; hw and hh are half the size, at least
  // 1, so a one-pixel side does not divide by zero.
  const float cx = (size.width - 1) / 2.f, cy = (size.height - 1) / 2.f;
  const float hw = std::max(1.f, size.width / 2.f), hh = std::max(1.f, size.height / 2.f);
  const float theta = static_cast<float>(p.angle * M_PI / 180.0);
  const float ct = std::cos(theta), st = std::sin(theta);
  const float feather = static_cast<float>(p.feather);
  for (int y = 0; y < size.height; ++y) {
    float* row = mask.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      float w;
      if (p.shape == LocalAdjustParams::Shape::Radial) {
        // Normalised so that r = 1 at the midpoints of the frame's edges; with radius 0.5 and
        // feather 0.45 the weight is 1 up to r = 0.5 and 0 from r = 0.95.
        const float dx = (x - cx) / hw, dy = (y - cy) / hh;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float r0 = static_cast<float>(p.radius);
        w = 1.f - smoothstep(r0, r0 + feather, r);
      } else {
        // 0 on the edge the gradient starts from, 1 on the opposite one.
        const float u = (x - cx) / (2 * hw), v = (y - cy) / (2 * hh);
        // u and v run about -0.5..0.5. At angle 90, ct is 0 and st is 1, so t = 0.5 + v goes from
        // 0 on the top row to about 1 on the bottom. At diagonal angles t goes beyond 0..1 in the
        // corners.
        const float t = 0.5f + u * ct + v * st;
        const float p0 = static_cast<float>(p.pos);
        w = 1.f - smoothstep(p0, p0 + feather, t);
      }
      row[x] = p.invert ? 1.f - w : w;
    }
  }
  return mask;
}

cv::Mat localAdjust(const cv::Mat& rgba, const LocalAdjustParams& p) {
  const cv::Mat mask = localAdjustMask(rgba.size(), p);
  cv::Mat out(rgba.size(), CV_8UC4);
  // Slider values become fractions: exposure 50 gives a brightness factor of 1.5 at full weight.
  const float e = static_cast<float>(p.exposure / 100), c = static_cast<float>(p.contrast / 100);
  const float s = static_cast<float>(p.saturation / 100);
  // Temperature 100 shifts red by +30.6 and blue by -30.6 at full weight.
  const float t = static_cast<float>(0.306 * p.temperature);
  for (int y = 0; y < rgba.rows; ++y) {
    const std::uint8_t* in = rgba.ptr<std::uint8_t>(y);
    std::uint8_t* o = out.ptr<std::uint8_t>(y);
    const float* m = mask.ptr<float>(y);
    for (int x = 0; x < rgba.cols; ++x, in += 4, o += 4) {
      const float w = m[x];
      float r = in[0], g = in[1], b = in[2];
      // Weight 0 leaves the colour untouched; only the byte conversion below is applied.
      if (w > 0) {
        const float bright = 1 + e * w, con = 1 + c * w, sat = 1 + s * w;
        // Brightness comes first, then contrast about 127.5; for example, r = 100 with exposure
        // 50, contrast 0 and w = 1 gives 150.
        r = (r * bright - 127.5f) * con + 127.5f;
        g = (g * bright - 127.5f) * con + 127.5f;
        b = (b * bright - 127.5f) * con + 127.5f;
        const float yl = norvan::luma(r, g, b);
        // Saturation scales the distance from the luma of the already brightened colour;
        // temperature is added after it.
        r = yl + (r - yl) * sat + t * w;
        g = yl + (g - yl) * sat;
        b = yl + (b - yl) * sat - t * w;
      }
      o[0] = norvan::toByte(r);
      o[1] = norvan::toByte(g);
      o[2] = norvan::toByte(b);
      o[3] = in[3];
    }
  }
  return out;
}

cv::Mat autoEnhance(const cv::Mat& rgba, double strength) {
  // Strength 0 or below returns an unchanged copy, as does a fully transparent image just below.
  if (strength <= 0) return rgba.clone();
  const cv::Mat visible = visibleMask(rgba);
  if (cv::countNonZero(visible) == 0) return rgba.clone();

  // 1. Grey-world balance, softened (70%) and capped so that a photo that is
  //    really dominated by one colour (a sunset, a green lawn) is not neutralised.
  const cv::Scalar mean = cv::mean(rgba, visible);
  const double grey = (mean[0] + mean[1] + mean[2]) / 3.0;
  std::array<float, 3> gain{};
  for (int c = 0; c < 3; ++c) {
    // A channel with a mean of at most 1 keeps gain 1, which avoids dividing by a near-zero mean.
    // Example: means of 120, 100 and 80 give grey 100 and gains of 0.883, 1.0 and 1.175.
    const double g = mean[c] > 1 ? grey / mean[c] : 1.0;
    gain[c] = static_cast<float>(std::clamp(1.0 + (g - 1.0) * 0.7, 0.8, 1.25));
  }

  // 2. Percentile stretch of luma after the balance: 0.5% to black, 99.5% to
  //    white, with the stretch factor capped at 1.6.
  std::array<double, 256> hist{};
  double total = 0;
  for (int y = 0; y < rgba.rows; ++y) {
    const std::uint8_t* p = rgba.ptr<std::uint8_t>(y);
    for (int x = 0; x < rgba.cols; ++x, p += 4) {
      if (p[3] == 0) continue;
      const float l = norvan::luma(p[0] * gain[0], p[1] * gain[1], p[2] * gain[2]);
      // Luma above 255 after the gains falls into the top bin.
      hist[std::min(255, static_cast<int>(l))] += 1;
      total += 1;
    }
  }
  const auto percentile = [&](double q) {
    double acc = 0;
    for (int i = 0; i < 256; ++i) {
      acc += hist[i];
      // Returns the first bin where the running count reaches q of the visible pixels.
      if (acc >= q * total) return i;
    }
    return 255;
  };
  // lo is never above 60 and hi never below 180, so a low-contrast photo is not stretched across
  // its narrow range alone.
  double lo = std::min(percentile(0.005), 60), hi = std::max(percentile(0.995), 180);
  double scale = 255.0 / std::max(1.0, hi - lo);
  if (scale > 1.6) {
    // Keep the mid-point of the range where it was when the stretch is capped.
    const double mid = (lo + hi) / 2;
    scale = 1.6;
    // Example: lo 60 and hi 180 give 2.125, which is capped to 1.6; mid 120 then moves lo to about
    // 40.3, so 40.3 maps to 0 and about 199.7 maps to 255.
    lo = mid - 127.5 / scale;
  }
  cv::Mat enhanced(rgba.size(), CV_8UC4);
  std::array<norvan::Lut, 3> lut{};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i)
      lut[c][i] = norvan::toByte(static_cast<float>((i * gain[c] - lo) * scale));
  norvan::applyLut3(engineView(rgba), engineView(enhanced), lut[0], lut[1], lut[2]);

  // 3. Gentle local contrast.
  norvan::clarityLocal(engineView(enhanced), 25);
  return blend(rgba, enhanced, strength);
}

cv::Mat colorMatch(const cv::Mat& rgba, const cv::Mat& reference, double strength) {
  // A fully transparent image or reference has no colour to match.
  if (strength <= 0 || cv::countNonZero(visibleMask(rgba)) == 0 ||
      cv::countNonZero(visibleMask(reference)) == 0)
    return rgba.clone();
  const auto toLab = [](const cv::Mat& img) {
    cv::Mat rgb, f, lab;
    cv::cvtColor(img, rgb, cv::COLOR_RGBA2RGB);
    rgb.convertTo(f, CV_32F, 1.0 / 255.0);
    cv::cvtColor(f, lab, cv::COLOR_RGB2Lab);
    return lab;
  };
  // Statistics of a photo barely change below a megapixel; measuring them on a
  // reduced copy saves converting a whole second photo to Lab.
  const auto statistics = [&](const cv::Mat& img, cv::Scalar& mean, cv::Scalar& dev) {
    // Example: a 4000x3000 image gives a scale of about 0.289, so statistics come from about
    // 1155x866 pixels; images of a megapixel or less are used as they are.
    const double scale = std::min(1.0, std::sqrt(1e6 / static_cast<double>(img.total())));
    cv::Mat small = img;
    if (scale < 1) cv::resize(img, small, cv::Size(), scale, scale, cv::INTER_AREA);
    // The mask is built from the reduced copy's own alpha, so it matches the pixels being
    // measured.
    cv::meanStdDev(toLab(small), mean, dev, visibleMask(small));
  };
  cv::Scalar mean, dev, refMean, refDev;
  statistics(rgba, mean, dev);
  statistics(reference, refMean, refDev);
  const cv::Mat lab = toLab(rgba);
  std::vector<cv::Mat> planes;
  cv::split(lab, planes);
  for (int c = 0; c < 3; ++c) {
    // A channel with almost no spread keeps ratio 1 and is only shifted to the reference mean.
    const double ratio = dev[c] > 1e-6 ? std::clamp(refDev[c] / dev[c], 0.5, 2.0) : 1.0;
    // convertTo computes x * ratio + (refMean - mean * ratio), which equals (x - mean) * ratio +
    // refMean.
    planes[c].convertTo(planes[c], CV_32F, ratio, refMean[c] - mean[c] * ratio);
  }
  cv::Mat matchedLab, matchedRgb, bytes;
  cv::merge(planes, matchedLab);
  cv::cvtColor(matchedLab, matchedRgb, cv::COLOR_Lab2RGB);
  // Converts float RGB in 0..1 back to bytes; convertTo saturates values outside 0..255.
  matchedRgb.convertTo(bytes, CV_8U, 255.0);
  cv::Mat matched;
  cv::cvtColor(bytes, matched, cv::COLOR_RGB2RGBA);
  cv::Mat alpha;
  cv::extractChannel(rgba, alpha, 3);
  // The input's alpha replaces the opaque alpha that RGB2RGBA added.
  cv::insertChannel(alpha, matched, 3);
  return blend(rgba, matched, strength);
}

}  // namespace norvan::server
