// Histograms of the levels widget and the colour panel.
#include <algorithm>

#include "norvan/tone.hpp"

namespace norvan {

namespace {

// Truncated luma bin, evaluated in double in the same order as the page.
int lumaBin(const std::uint8_t* p) {
  // Truncated rather than rounded, so 254.9 falls in bin 254.
  const double y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  return std::clamp(static_cast<int>(y), 0, 255);
}

Image scaledCopy(ConstImageView img, int w, int h) {
  Image out(std::max(1, w), std::max(1, h));
  resize(img, out.view());
  return out;
}

}  // namespace

LevelsHistogram levelsHistogram(ConstImageView img, HistChannel ch) {
  LevelsHistogram hist;
  if (img.empty()) return hist;
  const int longSide = std::max(img.width, img.height);
  Image small;
  ConstImageView v = img;
  // Only images whose long side is over 220 are scaled. For example, 1100x800 becomes 220x160.
  if (longSide > 220) {
    const double k = 220.0 / longSide;
    small = scaledCopy(img, static_cast<int>(roundHalfAway(img.width * k)),
                       static_cast<int>(roundHalfAway(img.height * k)));
    v = small.view();
  }
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      const std::uint8_t* p = v.row(y) + x * 4;
      // For non-luma channels, the enum value minus one picks the byte offset inside the pixel.
      const int bin = ch == HistChannel::Luma ? lumaBin(p) : p[static_cast<int>(ch) - 1];
      hist.counts[bin]++;
    }
  std::uint32_t peak = 0;
  // The peak skips bins 0 and 255, so clipped pixels do not flatten the rest. Those two bins are
  // capped at full height below.
  for (int i = 1; i < 255; ++i) peak = std::max(peak, hist.counts[i]);
  hist.peak = std::max<std::uint32_t>(1, peak);
  for (int i = 0; i < 256; ++i)
    hist.heights[i] = static_cast<float>(
        std::pow(std::min(1.0, static_cast<double>(hist.counts[i]) / hist.peak), 0.62));
  return hist;
}

PanelHistogram panelHistogram(ConstImageView img) {
  PanelHistogram out;
  if (img.empty()) return out;
  // The image is always resized to 360 columns, upscaling small images too.
  const Image small =
      scaledCopy(img, 360, static_cast<int>(roundHalfAway(img.height * 360.0 / img.width)));
  std::array<std::uint32_t, 256> counts[3]{};
  for (std::size_t i = 0; i < small.pixels.size(); i += 4) {
    const std::uint8_t* p = &small.pixels[i];
    for (int c = 0; c < 3; ++c) counts[c][p[c]]++;
    // Luma keeps raw counts, unsmoothed and unnormalised.
    out.luma[lumaBin(p)]++;
  }
  std::array<float, 256>* dst[3] = {&out.r, &out.g, &out.b};
  float top = 0;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) {
      const float l = i > 0 ? static_cast<float>(counts[c][i - 1]) : 0.f;
      const float r = i < 255 ? static_cast<float>(counts[c][i + 1]) : 0.f;
      // This is a 1-2-1 smoothing. At bins 0 and 255 the missing neighbour counts as zero.
      const float s = (l + 2.f * counts[c][i] + r) / 4.f;
      (*dst[c])[i] = s;
      top = std::max(top, s);
    }
  // One top across all three channels keeps their relative heights. An all-zero histogram stays
  // zero.
  if (top > 0)
    for (auto* d : dst)
      for (auto& v : *d) v /= top;
  return out;
}

}  // namespace norvan
