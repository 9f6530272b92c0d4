// Where a portrait's face parts and skin are, without a landmark model.
//
// Faces come from OpenCV's frontal-face Haar cascade; eyes from the eye
// cascade inside the upper half of each face box (face-box proportions when
// it finds none); the mouth row from where lip redness peaks in the lower
// third; the nose bottom between eyes and mouth. Skin is a colour model of
// each face fitted to its cheeks (mean and covariance of Cr/Cb, mean luma),
// so an orange jacket or a wooden wall that passes a fixed skin range does not
// pass as this person's skin.
//
// Work happens on a "work frame": the union of the faces' work boxes, scaled
// so that the largest face is about 360 pixels wide. Operations compute their
// change there and hand it back at full resolution through applyChange.
#pragma once

#include <opencv2/core.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace norvan::server {

/// An operation that understood the request but has nothing to work on
/// (no face, no blemish, no red eye); becomes a 422 with its message.
class NothingToDo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Skin colour of one face: Cr/Cb statistics of its cheeks (Rec. 601 YCrCb,
/// 0..255 scale).
struct SkinModel {
  cv::Vec2f meanCrCb{150, 110};
  cv::Matx22f invCov = cv::Matx22f(1.f / 64, 0, 0, 1.f / 64);
  float meanY = 150;
};

/// One face, in the pixel coordinates of the frame it was found in.
struct FaceParts {
  cv::Rect2f box;             ///< Haar face box (brows to chin, cheek to cheek)
  cv::Point2f eye[2];         ///< eye centres, image-left first
  float eyeW = 0;             ///< width of one eye opening
  bool eyesMeasured = false;  ///< eyes came from the eye cascade, not proportions
  cv::Point2f mouth;          ///< centre of the lips
  float mouthW = 0;           ///< corner to corner
  cv::Point2f noseBottom;     ///< between the nostrils
  SkinModel skin;

  float cx() const { return box.x + box.width / 2; }
  /// The same face in a frame that is `roi`'s top-left shifted and scaled by `s`.
  FaceParts mapped(cv::Point2f origin, float s) const;
};

/// Faces of an RGBA photo, largest first. Throws std::runtime_error when the
/// cascade data is missing.
std::vector<FaceParts> findFaces(const cv::Mat& rgba);

/// The faces, or NothingToDo("no face found in this photo").
std::vector<FaceParts> requireFaces(const cv::Mat& rgba);

/// A region of a photo at working scale: what operations compute on.
struct WorkFrame {
  cv::Rect roi;                  ///< full-resolution box this frame covers
  float scale = 1;               ///< work pixels per full pixel (<= 1)
  cv::Mat rgba;                  ///< CV_8UC4, roi resized by scale
  std::vector<FaceParts> faces;  ///< in work-frame coordinates
  float faceW = 0;               ///< width of the largest face, work pixels
};

/// How far around each face box an operation reaches, in face widths/heights.
struct Reach {
  float left = 0.6f, right = 0.6f, up = 0.45f, down = 0.6f;
};

/// The work frame covering every face grown by `reach` (and `extra`, when not
/// empty), scaled so the largest face is at most `faceWidth` pixels wide.
WorkFrame makeWorkFrame(const cv::Mat& rgba, const std::vector<FaceParts>& faces, Reach reach,
                        float faceWidth = 360, cv::Rect extra = {});

/// Soft ellipse weight (CV_32F, 1 inside, 0 beyond `feather` pixels outside),
/// max-combined into `w`.
void addEllipse(cv::Mat& w, cv::Point2f c, cv::Size2f semiAxes, float feather, float value = 1);
/// Multiplies `w` by 1 - the ellipse's weight.
void cutEllipse(cv::Mat& w, cv::Point2f c, cv::Size2f semiAxes, float feather);

/// How much each pixel of `rgba` (CV_8UC4) looks like this face's skin, 0..1
/// (CV_32F); `loose` widens the colour tolerance (shine, shadows, tans);
/// pixels darker than `lumaFloor` x the face's mean luma fade out (hair that
/// shares the skin's hue is mostly darker than it).
cv::Mat skinLikeness(const cv::Mat& rgba, const SkinModel& m, float loose = 1,
                     float lumaFloor = 0.35f);

/// The fixed Cr/Cb skin range, softened (for photos without a face).
cv::Mat genericSkin(const cv::Mat& rgba);

/// Face skin of one face in its frame: an ellipse over face and forehead times
/// the skin colour test, eyes and brows cut out, edges feathered.
cv::Mat faceSkin(const WorkFrame& f, const FaceParts& face, float loose = 1);

/// RGB of `rgba` as CV_32FC3 in 0..1 and as CIE L*a*b* (L 0..100).
cv::Mat toRgbF(const cv::Mat& rgba);
cv::Mat toLab(const cv::Mat& rgba);
/// Lab back to RGB 0..1.
cv::Mat labToRgbF(const cv::Mat& lab);

/// Writes a change back at full resolution:
///   out = src + up(delta) - up(cut) × (src - up(frame.rgba))
/// `delta` is CV_32FC3 in 0..1 RGB units on the work frame; `cut` (optional,
/// CV_32F) is how much of the detail finer than the work frame to remove
/// (negative boosts it). Alpha is never changed. With scale 1 the second term
/// is zero and delta alone applies.
void applyChange(cv::Mat& out, const WorkFrame& f, const cv::Mat& delta,
                 const cv::Mat& cut = cv::Mat());

}  // namespace norvan::server
