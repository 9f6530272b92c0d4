/*
 * Finds faces with Haar cascades on a copy shrunk to at most 1024 pixels on the long side. It
 * places eyes, mouth and nose bottom inside each box, fits a Cr/Cb skin model per face from cheek
 * and nose-bridge patches, and maps the results back to full-resolution coordinates. makeWorkFrame
 * crops and shrinks the region around those faces. The ellipse and skin helpers build CV_32F
 * weights on that frame. applyChange writes a delta computed on frame.rgba back into the full
 * image, and it needs the same frame that delta was computed on.
 */
#include "ops/portrait_face.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <map>

#include "ops/mat_view.hpp"

namespace norvan::server {
namespace {

constexpr int kDetectLongSide = 1024;

cv::CascadeClassifier& classifier(const std::string& file) {
  // One per thread: cascades keep scratch state while detecting.
  thread_local std::map<std::string, cv::CascadeClassifier> loaded;
  // operator[] default-constructs an empty classifier on first use. A failed load leaves it empty,
  // so the next call tries loading again.
  auto& c = loaded[file];
  if (c.empty() && !c.load(std::string(NORVAN_HAAR_DIR) + "/" + file))
    throw std::runtime_error("face detector data missing: " + file);
  return c;
}

struct YCrCb {
  float y, cr, cb;
};

inline YCrCb ycrcb(const cv::Vec4b& p) {
  const float r = p[0], g = p[1], b = p[2];
  // Cr and Cb are offset by 128, so neutral grey sits at 128 on both. Bytes 0..2 are read as R, G,
  // B.
  return {0.299f * r + 0.587f * g + 0.114f * b, 128 + 0.5f * r - 0.418688f * g - 0.081312f * b,
          128 - 0.168736f * r - 0.331264f * g + 0.5f * b};
}

cv::Rect clipped(const cv::Rect2f& r, cv::Size s) {
  // Rounds outward, so partly covered pixels are included, then intersects with the image. The
  // result can be empty.
  return cv::Rect(cv::Point(static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y))),
                  cv::Point(static_cast<int>(std::ceil(r.x + r.width)),
                            static_cast<int>(std::ceil(r.y + r.height)))) &
         cv::Rect(0, 0, s.width, s.height);
}

// Cheek and nose-bridge colour, outliers (a stray hair, a shadow edge) trimmed.
SkinModel fitSkin(const cv::Mat& rgba, const cv::Rect2f& f) {
  // Two cheek patches and one nose-bridge patch, placed as fractions of the face box.
  const cv::Rect2f samples[] = {
      {f.x + 0.18f * f.width, f.y + 0.55f * f.height, 0.2f * f.width, 0.17f * f.height},
      {f.x + 0.62f * f.width, f.y + 0.55f * f.height, 0.2f * f.width, 0.17f * f.height},
      {f.x + 0.42f * f.width, f.y + 0.42f * f.height, 0.16f * f.width, 0.16f * f.height},
  };
  std::vector<YCrCb> px;
  for (const auto& s : samples) {
    const cv::Rect r = clipped(s, rgba.size());
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) px.push_back(ycrcb(rgba.at<cv::Vec4b>(y, x)));
  }
  SkinModel m;
  // With fewer than 8 sampled pixels, the default model is returned.
  if (px.size() < 8) return m;
  std::vector<bool> use(px.size(), true);
  for (int pass = 0; pass < 2; ++pass) {
    double n = 0, sy = 0, sr = 0, sb = 0;
    for (std::size_t i = 0; i < px.size(); ++i)
      if (use[i]) n += 1, sy += px[i].y, sr += px[i].cr, sb += px[i].cb;
    // If the second pass keeps fewer than 8 pixels, the first pass's model stands.
    if (n < 8) break;
    const double mr = sr / n, mb = sb / n;
    double crr = 0, cbb = 0, crb = 0;
    for (std::size_t i = 0; i < px.size(); ++i)
      if (use[i]) {
        crr += (px[i].cr - mr) * (px[i].cr - mr);
        cbb += (px[i].cb - mb) * (px[i].cb - mb);
        crb += (px[i].cr - mr) * (px[i].cb - mb);
      }
    // A floor on the spread: a flat-lit face must still accept its own shadows.
    const cv::Matx22d cov(crr / n + 4, crb / n, crb / n, cbb / n + 4);
    m.meanCrCb = cv::Vec2f(static_cast<float>(mr), static_cast<float>(mb));
    m.invCov = cv::Matx22f(cov.inv());
    m.meanY = static_cast<float>(sy / n);
    for (std::size_t i = 0; i < px.size(); ++i) {
      const cv::Vec2f d(px[i].cr - m.meanCrCb[0], px[i].cb - m.meanCrCb[1]);
      // Pixels at squared Mahalanobis distance 6 or more in Cr/Cb are left out of the next pass.
      // Luma plays no part in this rejection.
      use[i] = (d.t() * m.invCov * d)(0) < 6;
    }
  }
  return m;
}

// Parts of one face from its box, measured where the detectors allow.
FaceParts locateParts(const cv::Mat& rgbaSmall, const cv::Mat& greySmall, const cv::Rect& box) {
  FaceParts f;
  f.box = box;
  const float w = static_cast<float>(box.width), h = static_cast<float>(box.height);
  // These fallback positions come from face-box proportions and are kept unless both eyes are
  // detected.
  f.eye[0] = {box.x + 0.3f * w, box.y + 0.38f * h};
  f.eye[1] = {box.x + 0.7f * w, box.y + 0.38f * h};
  f.eyeW = 0.2f * w;

  const cv::Rect band =
      clipped(cv::Rect2f(box.x, box.y + 0.15f * h, w, 0.45f * h), greySmall.size());
  if (band.area() > 0) {
    std::vector<cv::Rect> eyes;
    // Example: a 180-pixel box searches eyes from 20 to 90 pixels.
    const int minEye = std::max(6, box.width / 9);
    classifier("haarcascade_eye.xml")
        .detectMultiScale(greySmall(band), eyes, 1.1, 4, 0, cv::Size(minEye, minEye),
                          cv::Size(box.width / 2, box.width / 2));
    cv::Rect best[2];
    for (auto e : eyes) {
      e += band.tl();
      // Each detection goes to the left or right eye by its centre against the box centre, and the
      // largest per side is kept.
      const int side = e.x + e.width / 2 < box.x + box.width / 2 ? 0 : 1;
      if (e.area() > best[side].area()) best[side] = e;
    }
    if (best[0].area() > 0 && best[1].area() > 0) {
      for (int s = 0; s < 2; ++s)
        f.eye[s] = {best[s].x + best[s].width / 2.f, best[s].y + best[s].height / 2.f};
      f.eyeW = 0.37f * (best[0].width + best[1].width) / 2.f;
      f.eyesMeasured = true;
    }
  }
  const float eyeY = (f.eye[0].y + f.eye[1].y) / 2, midX = (f.eye[0].x + f.eye[1].x) / 2;
  const float eyeGap = std::max(1.f, f.eye[1].x - f.eye[0].x);

  // The mouth is the reddest row of the lower face.
  f.mouth = {midX, box.y + 0.8f * h};
  // The lip window is centred under the eyes, 0.7 eye gaps wide, from 0.55 to 1.4 eye gaps below
  // the eye line. For example, eye gap 100 searches rows eyeY+55 to eyeY+140.
  const cv::Rect lips = clipped(
      cv::Rect2f(midX - 0.35f * eyeGap, eyeY + 0.55f * eyeGap, 0.7f * eyeGap, 0.85f * eyeGap),
      rgbaSmall.size());
  if (lips.area() > 0) {
    float bestCr = -1;
    for (int y = lips.y; y < lips.y + lips.height; ++y) {
      float s = 0;
      for (int x = lips.x; x < lips.x + lips.width; ++x)
        s += ycrcb(rgbaSmall.at<cv::Vec4b>(y, x)).cr;
      // Keeps the row with the highest mean Cr. If the window is empty, mouth.y stays at 80% of
      // the box height.
      if (s / lips.width > bestCr) bestCr = s / lips.width, f.mouth.y = static_cast<float>(y);
    }
  }
  f.mouthW = 0.95f * eyeGap;
  f.noseBottom = {midX, eyeY + 0.62f * (f.mouth.y - eyeY)};
  f.skin = fitSkin(rgbaSmall, f.box);
  return f;
}

}  // namespace

FaceParts FaceParts::mapped(cv::Point2f origin, float s) const {
  // skin and eyesMeasured are copied as they are, since colour statistics do not depend on
  // position or scale.
  FaceParts f = *this;
  auto map = [&](cv::Point2f p) { return cv::Point2f((p.x - origin.x) * s, (p.y - origin.y) * s); };
  f.box = cv::Rect2f(map(box.tl()), cv::Size2f(box.width * s, box.height * s));
  f.eye[0] = map(eye[0]);
  f.eye[1] = map(eye[1]);
  f.eyeW = eyeW * s;
  f.mouth = map(mouth);
  f.mouthW = mouthW * s;
  f.noseBottom = map(noseBottom);
  return f;
}

std::vector<FaceParts> findFaces(const cv::Mat& rgba) {
  // Never enlarges: 4000×3000 gives ds 0.256 and a 1024×768 copy, while 800×600 stays at ds 1.
  const double ds =
      std::min(1.0, static_cast<double>(kDetectLongSide) / std::max(rgba.cols, rgba.rows));
  cv::Mat small, grey;
  cv::resize(rgba, small,
             cv::Size(std::max(1, static_cast<int>(std::lround(rgba.cols * ds))),
                      std::max(1, static_cast<int>(std::lround(rgba.rows * ds)))),
             0, 0, cv::INTER_AREA);
  cv::cvtColor(small, grey, cv::COLOR_RGBA2GRAY);
  cv::equalizeHist(grey, grey);
  // Faces are searched down to 1/20 of the short side, and at least 20 pixels (38 for 1024×768).
  // Images smaller than that skip detection and yield no faces.
  const int minSide = std::max(20, std::min(grey.cols, grey.rows) / 20);
  std::vector<cv::Rect> boxes;
  if (grey.cols >= minSide && grey.rows >= minSide)
    classifier("haarcascade_frontalface_default.xml")
        .detectMultiScale(grey, boxes, 1.1, 5, 0, cv::Size(minSide, minSide));
  std::sort(boxes.begin(), boxes.end(),
            [](const cv::Rect& l, const cv::Rect& r) { return l.area() > r.area(); });
  std::vector<FaceParts> faces;
  for (const auto& b : boxes)
    faces.push_back(locateParts(small, grey, b).mapped({0, 0}, static_cast<float>(1 / ds)));
  return faces;
}

std::vector<FaceParts> requireFaces(const cv::Mat& rgba) {
  auto faces = findFaces(rgba);
  if (faces.empty()) throw NothingToDo("no face found in this photo");
  return faces;
}

WorkFrame makeWorkFrame(const cv::Mat& rgba, const std::vector<FaceParts>& faces, Reach reach,
                        float faceWidth, cv::Rect extra) {
  WorkFrame f;
  cv::Rect roi = extra;
  // Starting at 1 keeps the division below finite even with no faces.
  float widest = 1;
  for (const auto& face : faces) {
    const auto& b = face.box;
    const cv::Rect2f grown(b.x - reach.left * b.width, b.y - reach.up * b.height,
                           b.width * (1 + reach.left + reach.right),
                           b.height * (1 + reach.up + reach.down));
    const cv::Rect r = clipped(grown, rgba.size());
    roi = roi.area() > 0 ? (roi | r) : r;
    widest = std::max(widest, b.width);
  }
  f.roi = roi & cv::Rect(0, 0, rgba.cols, rgba.rows);
  // No faces and no extra, or a region wholly outside the image, falls back to the whole image.
  if (f.roi.area() == 0) f.roi = cv::Rect(0, 0, rgba.cols, rgba.rows);
  // Example: a 900-pixel-wide face with faceWidth 360 gives scale 0.4. Narrower faces keep scale
  // 1.
  f.scale = std::min(1.f, faceWidth / widest);
  const cv::Size size(std::max(1, static_cast<int>(std::lround(f.roi.width * f.scale))),
                      std::max(1, static_cast<int>(std::lround(f.roi.height * f.scale))));
  // When rounding leaves the size unchanged, scale is forced to exactly 1 and the crop is copied,
  // so applyChange sees equal sizes and skips resampling.
  if (size == f.roi.size()) {
    f.scale = 1;
    f.rgba = rgba(f.roi).clone();
  } else {
    cv::resize(rgba(f.roi), f.rgba, size, 0, 0, cv::INTER_AREA);
  }
  const cv::Point2f origin(static_cast<float>(f.roi.x), static_cast<float>(f.roi.y));
  for (const auto& face : faces) f.faces.push_back(face.mapped(origin, f.scale));
  f.faceW = widest * f.scale;
  return f;
}

namespace {

template <class Combine>
void ellipseInto(cv::Mat& w, cv::Point2f c, cv::Size2f ax, float feather, Combine combine) {
  const float a = std::max(ax.width, 0.5f), b = std::max(ax.height, 0.5f);
  const float minor = std::min(a, b), reach = 1 + std::max(feather, 0.5f) / minor;
  const cv::Rect r =
      clipped(cv::Rect2f(c.x - a * reach, c.y - b * reach, 2 * a * reach, 2 * b * reach), w.size());
  for (int y = r.y; y < r.y + r.height; ++y) {
    float* row = w.ptr<float>(y);
    for (int x = r.x; x < r.x + r.width; ++x) {
      const float dx = (x - c.x) / a, dy = (y - c.y) / b;
      // The normalised radius minus 1, times the minor axis, approximates the distance in pixels
      // outside the rim: negative inside, and about feather at the fringe's outer edge.
      const float outside = (std::sqrt(dx * dx + dy * dy) - 1) * minor;
      // Feather 0 makes smoothstep a step, so the edge becomes hard.
      combine(row[x], 1 - smoothstep(0, feather, outside));
    }
  }
}

}  // namespace

void addEllipse(cv::Mat& w, cv::Point2f c, cv::Size2f semiAxes, float feather, float value) {
  // Because of the max, overlapping ellipses never raise a weight above the largest value.
  ellipseInto(w, c, semiAxes, feather, [value](float& d, float e) { d = std::max(d, e * value); });
}

void cutEllipse(cv::Mat& w, cv::Point2f c, cv::Size2f semiAxes, float feather) {
  ellipseInto(w, c, semiAxes, feather, [](float& d, float e) { d *= 1 - e; });
}

cv::Mat skinLikeness(const cv::Mat& rgba, const SkinModel& m, float loose, float lumaFloor) {
  cv::Mat w(rgba.size(), CV_32F);
  // With loose 1, squared distances up to 5 get full weight and from 14 on get none. Loose 2
  // quadruples both limits.
  const float near = 5 * loose * loose, far = 14 * loose * loose;
  // Example: with lumaFloor 0.35 and meanY 150, luma below 22.5 gives 0 and luma above 52.5 passes
  // fully.
  const float dark = std::max(0.f, lumaFloor - 0.2f) * m.meanY, lit = lumaFloor * m.meanY;
  for (int y = 0; y < rgba.rows; ++y) {
    const auto* src = rgba.ptr<cv::Vec4b>(y);
    float* dst = w.ptr<float>(y);
    for (int x = 0; x < rgba.cols; ++x) {
      const YCrCb p = ycrcb(src[x]);
      const cv::Vec2f d(p.cr - m.meanCrCb[0], p.cb - m.meanCrCb[1]);
      const float d2 = (d.t() * m.invCov * d)(0);
      dst[x] = (1 - smoothstep(near, far, d2)) * smoothstep(dark, lit, p.y);
    }
  }
  return w;
}

cv::Mat genericSkin(const cv::Mat& rgba) {
  cv::Mat w(rgba.size(), CV_32F);
  for (int y = 0; y < rgba.rows; ++y) {
    const auto* src = rgba.ptr<cv::Vec4b>(y);
    float* dst = w.ptr<float>(y);
    for (int x = 0; x < rgba.cols; ++x) {
      const YCrCb p = ycrcb(src[x]);
      // Each of the four bounds ramps over 6 units, so the weight is near 1 only for Cr between
      // 137 and 176 and Cb between 81 and 126.
      dst[x] = smoothstep(131, 137, p.cr) * (1 - smoothstep(176, 182, p.cr)) *
               smoothstep(75, 81, p.cb) * (1 - smoothstep(126, 132, p.cb));
    }
  }
  return w;
}

cv::Mat faceSkin(const WorkFrame& f, const FaceParts& face, float loose) {
  cv::Mat w = cv::Mat::zeros(f.rgba.size(), CV_32F);
  const auto& b = face.box;
  // The ellipse spans 1.1 box widths by 1.44 box heights, centred on the box.
  addEllipse(w, {face.cx(), b.y + 0.5f * b.height}, {0.55f * b.width, 0.72f * b.height},
             0.12f * b.width);
  cv::multiply(w, skinLikeness(f.rgba, face.skin, loose), w);
  for (const auto& e : face.eye)
    cutEllipse(w, {e.x, e.y - 0.2f * face.eyeW}, {0.75f * face.eyeW, 0.6f * face.eyeW},
               0.2f * face.eyeW);
  // Example: a 360-pixel face blurs with sigma 3.6, and small faces use 0.8.
  const double sigma = std::max(0.8, b.width / 100.0);
  cv::GaussianBlur(w, w, cv::Size(), sigma);
  return w;
}

cv::Mat toRgbF(const cv::Mat& rgba) {
  cv::Mat rgb;
  cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
  // With float input, cvtColor yields L in 0..100 and signed a*, b* rather than 8-bit encoded
  // values.
  rgb.convertTo(rgb, CV_32F, 1 / 255.0);
  return rgb;
}

cv::Mat toLab(const cv::Mat& rgba) {
  cv::Mat lab;
  cv::cvtColor(toRgbF(rgba), lab, cv::COLOR_RGB2Lab);
  return lab;
}

cv::Mat labToRgbF(const cv::Mat& lab) {
  cv::Mat rgb;
  cv::cvtColor(lab, rgb, cv::COLOR_Lab2RGB);
  return rgb;
}

void applyChange(cv::Mat& out, const WorkFrame& f, const cv::Mat& delta, const cv::Mat& cut) {
  // dst is a view into out, so out must be the full image the frame was cut from.
  cv::Mat dst = out(f.roi);
  const bool scaled = f.rgba.size() != f.roi.size();
  // Fixed point (1/8192 of full scale) keeps the upsampled change at 6 bytes a pixel.
  constexpr float kFix = 8192;
  cv::Mat d16, c16, low;
  // Values beyond about ±4 (32767/8192) saturate here. Example: delta 0.1 becomes 819, which adds
  // 819 × 255/8192 ≈ 25.5 to the byte.
  delta.convertTo(d16, CV_16SC3, kFix);
  if (scaled) cv::resize(d16, d16, f.roi.size(), 0, 0, cv::INTER_LINEAR);
  // cut applies only when the frame was resampled; at scale 1 it is ignored.
  const bool cutting = scaled && !cut.empty();
  if (cutting) {
    cut.convertTo(c16, CV_16S, kFix);
    cv::resize(c16, c16, f.roi.size(), 0, 0, cv::INTER_LINEAR);
    // low is the frame brought back to full size, so px - low is the detail the frame lost.
    cv::resize(f.rgba, low, f.roi.size(), 0, 0, cv::INTER_LINEAR);
  }
  for (int y = 0; y < dst.rows; ++y) {
    auto* px = dst.ptr<cv::Vec4b>(y);
    const auto* d = d16.ptr<cv::Vec3s>(y);
    const short* c = cutting ? c16.ptr<short>(y) : nullptr;
    const cv::Vec4b* l = cutting ? low.ptr<cv::Vec4b>(y) : nullptr;
    for (int x = 0; x < dst.cols; ++x)
      for (int k = 0; k < 3; ++k) {
        float v = px[x][k] + d[x][k] * (255 / kFix);
        // cut 1 replaces the fine detail with the upsampled frame, and negative cut amplifies it.
        if (c) v -= c[x] / kFix * (px[x][k] - l[x][k]);
        // Only k 0..2 are written, so alpha is kept.
        px[x][k] = cv::saturate_cast<uchar>(v);
      }
  }
}

}  // namespace norvan::server
