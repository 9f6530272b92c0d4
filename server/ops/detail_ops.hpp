// Structure operations: clarity, sharpening, vignette and grain (/effects);
// noise reduction, texture and dehaze (/detail). Pure and deterministic: RGBA
// in, a new RGBA image of the same size out, alpha copied.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

namespace norvan::server {

struct EffectsParams {
  double clarity = 0;   ///< 0..100: large-radius local contrast (the engine's clarity)
  double sharpen = 0;   ///< 0..100: unsharp mask of luma, sigma 1.2, amount sharpen/100 x 1.5
  double vignette = 0;  ///< 0..100: darkening to 1 - 0.6 x vignette/100 at the corners
  double grain = 0;     ///< 0..100: luma noise of deviation grain/100 x 24, midtone-weighted
};

cv::Mat applyEffects(const cv::Mat& rgba, const EffectsParams& p);

struct DetailParams {
  double denoise = 0;  ///< 0..100: edge-preserving smoothing (guided filter on itself)
  double texture = 0;  ///< 0..100: the engine's texture step
  double dehaze = 0;   ///< 0..100: the engine's dark-channel dehaze
};

cv::Mat applyDetail(const cv::Mat& rgba, const DetailParams& p);

/// A seed that depends only on the pixels (and size) of `rgba`, so that seeded
/// effects give the same bytes for the same image.
std::uint64_t contentSeed(const cv::Mat& rgba);

}  // namespace norvan::server
