// Portrait retouching without trained models: every operation places itself
// with the face parts of portrait_face.hpp and changes only the area its name
// says (skin, teeth, eyes, under-eyes, cheeks, hair); everything else keeps
// its bytes. RGBA (CV_8UC4) in, a new image out; alpha is never changed
// except by the face-slimming warp, which moves it with the pixels.
// Operations that find nothing to work on throw NothingToDo.
#pragma once

#include <opencv2/core.hpp>

#include "ops/portrait_face.hpp"

namespace norvan::server {

struct RetouchParams {
  enum class Mode { Ai, Diffusion, Classic };
  double amount = 0.5;   ///< 0..1, how far skin moves toward its smoothed form
  int radius = 12;       ///< 0..50, size of what counts as unevenness (12: pores to small spots)
  Mode mode = Mode::Ai;  ///< Ai and Diffusion run the same filter; Classic keeps less texture
  double smooth = 0;     ///< 0..1, "porcelain": evens larger blotches and keeps less texture
};

/// Skin smoothing by frequency separation: the skin's tone layer is replaced
/// by an edge-preserving (guided) filter of it, a share of the fine texture is
/// kept, and small spots are inpainted first when amount is above 0.2.
/// `editMask` (same size, RGBA brush strokes): red-dominant strokes add areas
/// to smooth, blue-dominant strokes protect areas. NothingToDo without a face.
cv::Mat retouchSkin(const cv::Mat& rgba, const RetouchParams& p, const cv::Mat* editMask = nullptr);

/// Inpaints small dark or red spots on face skin (eyes, brows, nostrils and
/// lips excluded). NothingToDo without a face or without a spot.
cv::Mat removeBlemishes(const cv::Mat& rgba);

/// Restores face detail: two-scale unsharp masking inside the face oval.
cv::Mat enhanceFaceDetail(const cv::Mat& rgba);

/// Narrows cheeks and jaw toward the face's centre line by up to 8% of the
/// face width at amount 1 (a smooth horizontal warp that is the identity
/// beyond 1.15 face widths from the centre and above the eyes).
cv::Mat slimFaces(const cv::Mat& rgba, double amount);

/// Lifts and de-yellows the bright, low-redness pixels inside the mouth.
/// NothingToDo when no face shows teeth.
cv::Mat whitenTeeth(const cv::Mat& rgba, double amount);

/// Local contrast, brightness and a little colour inside the eye openings.
cv::Mat enhanceEyes(const cv::Mat& rgba, double amount);

/// Lifts the skin below each eye toward the cheek's lightness and colour.
cv::Mat brightenUnderEyes(const cv::Mat& rgba, double amount);

/// Pulls skin highlights brighter than their surroundings back toward the
/// local skin lightness and colour (catchlights in the eyes are left alone).
cv::Mat removeShine(const cv::Mat& rgba, double amount);

/// Adds a soft pink to the cheeks (and a little to the whole face skin).
cv::Mat addRosyCheeks(const cv::Mat& rgba, double amount);

enum class SkinToneMode { Glow, Tan, Fair };
/// Shifts the tone of all skin of the people in the photo (face and body,
/// found by each face's colour): glow brightens and warms its lit parts,
/// tan darkens and warms, fair lightens and removes yellow.
cv::Mat shiftSkinTone(const cv::Mat& rgba, SkinToneMode mode, double amount);

/// Gives the hair around each face the hue `hue` (degrees) and `sat` times its
/// saturation (grey hair is treated as slightly saturated so that a colour
/// shows). NothingToDo when no hair-coloured area is found.
cv::Mat recolourHair(const cv::Mat& rgba, double hue, double sat);

/// Replaces the red of red pupils by the mean of green and blue.
/// NothingToDo without a face or without red in the eyes.
cv::Mat removeRedEye(const cv::Mat& rgba);

/// Grey mask of all skin (white = skin) by the faces' skin colour, or by the
/// fixed skin range when there is no face; at most 1024 pixels on the long
/// side (callers scale it to their frame).
cv::Mat bodySkinMask(const cv::Mat& rgba);

struct BodyPoint {
  float x = 0, y = 0;
  bool measured = false;
};

/// Body landmarks placed from the largest face by the proportions of an
/// upright adult (nothing is measured; every point says so).
struct BodyPose {
  bool found = false;
  std::string reason;  ///< why not, when not found
  int w = 0, h = 0;
  BodyPoint neck, shoulder, chest, waist, hip, thigh, knee, calf, ankle;
  BodyPoint elbowLeft, elbowRight;  ///< image left and right
  double tiltDeg = 0, shoulderWidth = 0, torsoLength = 0;
};
BodyPose estimateBodyPose(const cv::Mat& rgba);

}  // namespace norvan::server
