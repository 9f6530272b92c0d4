/*
 * Retouches portraits held as RGBA images. Most operations find the faces, crop a WorkFrame around
 * them with makeWorkFrame, and build a CV_32F weight map of frame size from ellipses and skin
 * likeness. They then compute a target colour in Lab or float RGB and pass the difference, scaled
 * by that weight, to applyChange on a clone of the input. The Lab operations share forEachLab,
 * which edits pixels in place only where the weight is noticeable. slimFaces and removeRedEye work
 * on the full image instead, bodySkinMask works on a reduced copy, and estimateBodyPose derives
 * body points from the box of the first face found.
 */
#include "ops/portrait_ops.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include <algorithm>
#include <cmath>

#include "ops/mat_view.hpp"

namespace norvan::server {
namespace {

using Lab = cv::Vec3f;

// Scales every channel of a 3-channel float image by a one-channel weight.
cv::Mat weighted(const cv::Mat& rgb3, const cv::Mat& w) {
  cv::Mat w3, out;
  // The weight is replicated into three channels because cv::multiply needs matching channel
  // counts, so `w` must be CV_32F with the size of `rgb3`.
  cv::merge(std::vector<cv::Mat>{w, w, w}, w3);
  cv::multiply(rgb3, w3, out);
  return out;
}

// The RGB change that turns the frame's colours into `lab`.
cv::Mat labChange(const WorkFrame& f, const cv::Mat& lab) {
  // The result is a float RGB delta for applyChange: converted `lab` minus the frame's current
  // colours.
  return labToRgbF(lab) - toRgbF(f.rgba);
}

// The work frame of every face in the photo (NothingToDo without one).
WorkFrame faceFrame(const cv::Mat& rgba, Reach reach, float faceWidth = 360) {
  // `reach` and `faceWidth` go to makeWorkFrame, and requireFaces runs first, so a photo without a
  // face fails before any frame is built.
  return makeWorkFrame(rgba, requireFaces(rgba), reach, faceWidth);
}

// The photo with a work-frame change written back.
cv::Mat changed(const cv::Mat& rgba, const WorkFrame& f, const cv::Mat& delta,
                const cv::Mat& cut = cv::Mat()) {
  // Work happens on a clone, so the caller's image is never written.
  cv::Mat out = rgba.clone();
  applyChange(out, f, delta, cut);
  return out;
}

double blurSigma(float faceW, float fraction) {
  // The 0.8 floor keeps small faces from getting a near-zero blur. For example, faceW 360 with
  // fraction 1/90 gives 4.0, while faceW 50 gives 0.56, raised to 0.8.
  return std::max(0.8, static_cast<double>(faceW * fraction));
}

cv::Mat allFaceSkin(const WorkFrame& f, float loose = 1) {
  cv::Mat w = cv::Mat::zeros(f.rgba.size(), CV_32F);
  // Faces are combined by per-pixel maximum, not sum, so overlapping faces never stack their
  // weights.
  for (const auto& face : f.faces) cv::max(w, faceSkin(f, face, loose), w);
  return w;
}

// Areas of the face that are never skin work: the mouth and the nostrils.
void cutMouthAndNostrils(cv::Mat& w, const FaceParts& face) {
  // All sizes scale with mouthW. A 100 px mouth cuts a 60 by 30 ellipse at the mouth and a 42 by
  // 20 one at the nose bottom, both with a last argument of 10.
  cutEllipse(w, face.mouth, {0.6f * face.mouthW, 0.3f * face.mouthW}, 0.1f * face.mouthW);
  cutEllipse(w, face.noseBottom, {0.42f * face.mouthW, 0.2f * face.mouthW}, 0.1f * face.mouthW);
}

cv::Mat plane(const cv::Mat& m, int channel) {
  cv::Mat p;
  cv::extractChannel(m, p, channel);
  return p;
}

// Small dark or red spots on skin (`skin` > 0.5): a pixel darker than the
// median of its neighbourhood by more than the skin's own variation, or
// redder and a little darker; kept when the connected spot is small and
// compact. CV_8U, 255 on spots, grown by a margin for inpainting.
cv::Mat findSpots(const WorkFrame& f, const cv::Mat& skin) {
  cv::Mat grey, ycc;
  cv::cvtColor(f.rgba, grey, cv::COLOR_RGBA2GRAY);
  cv::Mat rgb;
  cv::cvtColor(f.rgba, rgb, cv::COLOR_RGBA2RGB);
  cv::cvtColor(rgb, ycc, cv::COLOR_RGB2YCrCb);
  const cv::Mat cr = plane(ycc, 1);
  // medianBlur needs an odd kernel, and `| 1` forces it. For example, faceW 360 gives 20 | 1 = 21,
  // and tiny faces get the floor of 5.
  const int k = std::max(5, static_cast<int>(f.faceW / 18) | 1);
  cv::Mat greyBg, crBg;
  cv::medianBlur(grey, greyBg, k);
  cv::medianBlur(cr, crBg, k);
  cv::Mat dark, red;
  // cv::subtract saturates at 0 on CV_8U, so `dark` is positive only where a pixel is darker than
  // its median, and `red` only where it is redder.
  cv::subtract(greyBg, grey, dark);
  cv::subtract(cr, crBg, red);

  // Threshold from the skin's own variation, so grainy photos do not light up.
  std::vector<uchar> samples;
  // Every second pixel in each direction is sampled, and only where skin weight is above 0.5.
  for (int y = 0; y < skin.rows; y += 2)
    for (int x = 0; x < skin.cols; x += 2)
      if (skin.at<float>(y, x) > 0.5f) samples.push_back(dark.at<uchar>(y, x));
  if (samples.empty()) return cv::Mat::zeros(skin.size(), CV_8U);
  // nth_element places the median of the sampled darkness at the middle index without a full sort.
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  // For example, a median of 2 gives a threshold of 11, while a median of 1 gives 7, which is
  // raised to the floor of 9.
  const int darkT = std::max(9, 4 * samples[samples.size() / 2] + 3);

  cv::Mat cand(skin.size(), CV_8U);
  for (int y = 0; y < cand.rows; ++y)
    for (int x = 0; x < cand.cols; ++x) {
      const int d = dark.at<uchar>(y, x), r = red.at<uchar>(y, x);
      // Redness alone is not enough: a red candidate must also be more than 3 levels darker than
      // its background.
      const bool spot = d > darkT || (r > 7 && d > 3);
      cand.at<uchar>(y, x) = spot && skin.at<float>(y, x) > 0.5f ? 255 : 0;
    }
  cv::Mat labels, stats, centroids;
  // 8-connected labelling; label 0 is the background and is never kept.
  const int n = cv::connectedComponentsWithStats(cand, labels, stats, centroids, 8);
  // For faceW 360 the limits are an area of at least max(3, 2.4²) ≈ 5.8, an area of at most 18² =
  // 324, and a longest side of at most 25.
  const float minArea = std::max(3.f, (f.faceW / 150) * (f.faceW / 150));
  const float maxArea = (f.faceW / 20) * (f.faceW / 20);
  const int maxSide = std::max(3, static_cast<int>(f.faceW / 14));
  // `keep` is indexed by label, and keep[0] stays 0, so background pixels stay 0 below.
  std::vector<uchar> keep(n, 0);
  for (int i = 1; i < n; ++i) {
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const int bw = stats.at<int>(i, cv::CC_STAT_WIDTH), bh = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    // A spot is compact when its bounding box is at most 3:1 and the spot fills at least a quarter
    // of that box, which rejects thin lines such as hairs or wrinkles.
    const bool compact = std::max(bw, bh) <= 3 * std::min(bw, bh) && area >= 0.25 * bw * bh;
    keep[i] = area >= minArea && area <= maxArea && std::max(bw, bh) <= maxSide && compact;
  }
  cv::Mat spots(skin.size(), CV_8U);
  for (int y = 0; y < spots.rows; ++y)
    for (int x = 0; x < spots.cols; ++x)
      spots.at<uchar>(y, x) = keep[labels.at<int>(y, x)] ? 255 : 0;
  // The mask grows so inpainting also replaces the spot's rim. For example, faceW 360 gives grow 2
  // and a 5 by 5 elliptical element.
  const int grow = 1 + static_cast<int>(f.faceW / 200);
  cv::dilate(spots, spots,
             cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * grow + 1, 2 * grow + 1)));
  return spots;
}

// Skin where spots may be looked for: face skin without mouth and nostrils.
cv::Mat spotSkin(const WorkFrame& f) {
  cv::Mat w = allFaceSkin(f);
  for (const auto& face : f.faces) cutMouthAndNostrils(w, face);
  return w;
}

cv::Mat inpaintSpots(const WorkFrame& f, const cv::Mat& spots) {
  cv::Mat rgb, clean;
  cv::cvtColor(f.rgba, rgb, cv::COLOR_RGBA2RGB);
  // The inpaint radius is max(2, faceW/100), so 3.6 for faceW 360. The result is converted to
  // float scaled by 1/255.
  cv::inpaint(rgb, spots, clean, std::max(2.0, f.faceW / 100.0), cv::INPAINT_TELEA);
  clean.convertTo(clean, CV_32F, 1 / 255.0);
  return clean;
}

// Spot weight with a soft rim, 0..1.
cv::Mat softSpots(const cv::Mat& spots) {
  cv::Mat w;
  spots.convertTo(w, CV_32F, 1 / 255.0);
  cv::GaussianBlur(w, w, cv::Size(), 1.0);
  cv::Mat hard;
  spots.convertTo(hard, CV_32F, 1 / 255.0);
  // Taking the maximum with the hard mask keeps every spot pixel at full weight, so the blur only
  // adds a fading rim outside the spot.
  cv::max(w, hard, w);
  return w;
}

// Red brush strokes add to `w`, blue ones take away (the page's brush paints
// at 42% opacity, which counts as a full stroke).
void applyEditMask(cv::Mat& w, const WorkFrame& f, const cv::Mat& mask) {
  cv::Mat m;
  // `mask` is cropped to f.roi and resized to the frame, so it must cover the full image. Channel
  // 0 is red and channel 2 is blue in RGBA order.
  cv::resize(mask(f.roi), m, f.rgba.size(), 0, 0, cv::INTER_AREA);
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x) {
      const auto p = m.at<cv::Vec4b>(y, x);
      // Strokes with alpha of 10 or less are ignored.
      if (p[3] <= 10) continue;
      // For example, alpha 107 (about 0.42 × 255) gives a = 1, and alpha 54 gives about 0.5.
      const float a = std::min(1.f, p[3] / (0.42f * 255));
      float& v = w.at<float>(y, x);
      // Red raises the weight to at least `a`, and blue scales it by 1 − a. Equal red and blue
      // leave the weight unchanged.
      if (p[0] > p[2])
        v = std::max(v, a);
      else if (p[2] > p[0])
        v *= 1 - a;
    }
}

cv::Rect redStrokes(const cv::Mat& mask) {
  cv::Mat red(mask.size(), CV_8U);
  for (int y = 0; y < mask.rows; ++y)
    for (int x = 0; x < mask.cols; ++x) {
      const auto p = mask.at<cv::Vec4b>(y, x);
      red.at<uchar>(y, x) = p[3] > 10 && p[0] > p[2] ? 255 : 0;
    }
  // The box covers red-dominant strokes only and is passed to makeWorkFrame. cv::boundingRect
  // returns an empty rect when no stroke is red.
  return cv::boundingRect(red);
}

template <class Fn>
void forEachLab(cv::Mat& lab, const cv::Mat& w, Fn fn) {
  for (int y = 0; y < lab.rows; ++y) {
    auto* px = lab.ptr<Lab>(y);
    const float* wt = w.ptr<float>(y);
    for (int x = 0; x < lab.cols; ++x)
      if (wt[x] > 0.002f) fn(px[x], wt[x], x, y);
  }
}

}  // namespace

cv::Mat retouchSkin(const cv::Mat& rgba, const RetouchParams& p, const cv::Mat* editMask) {
  // Faces are required before the strength test, so a photo without a face throws even at zero
  // strength.
  const auto faces = requireFaces(rgba);
  cv::Mat out = rgba.clone();
  const double strength = std::max(p.amount, p.smooth);
  // With amount and smooth both at or below 0, an untouched copy is returned.
  if (strength <= 0) return out;
  const WorkFrame f = makeWorkFrame(rgba, faces, {0.6f, 0.6f, 0.5f, 0.9f}, 360,
                                    editMask ? redStrokes(*editMask) : cv::Rect());
  cv::Mat w = allFaceSkin(f);
  if (editMask) applyEditMask(w, f, *editMask);

  const cv::Mat src = toRgbF(f.rgba);
  cv::Mat clean = src;
  // spotShare ramps over amount 0.2..0.6. At 0, spot detection and inpainting are skipped
  // entirely.
  const float spotShare = smoothstep(0.2f, 0.6f, static_cast<float>(p.amount));
  if (spotShare > 0) {
    const cv::Mat spots = findSpots(f, spotSkin(f));
    if (cv::countNonZero(spots) > 0)
      clean = src + weighted(inpaintSpots(f, spots) - src, softSpots(spots) * spotShare);
  }

  // For faceW 360 and radius 12, 6.545 × 1.5 ≈ 9.8 rounds to 10, and radius 0 gives 3. The result
  // is clamped to [2, max(2, faceW/6)].
  const int rad = std::clamp(static_cast<int>(std::lround(f.faceW / 55 * (0.5 + p.radius / 12.0))),
                             2, std::max(2, static_cast<int>(f.faceW / 6)));
  // Amount 0.5 gives eps 0.003. A larger eps lets the guided filter flatten stronger edges.
  const double eps = 0.0015 + 0.003 * p.amount;
  cv::Mat base;
  // The image guides its own filter, so edges present in `clean` survive in the tone layer.
  cv::ximgproc::guidedFilter(clean, clean, base, rad, eps);
  if (p.smooth > 0) {
    cv::Mat heavy;
    cv::ximgproc::guidedFilter(clean, clean, heavy, rad * 3, eps * 4);
    // `smooth` blends in up to 70% of a filter with three times the radius and four times the eps,
    // which evens larger blotches.
    base += (heavy - base) * (0.7 * p.smooth);
  }
  // `keep` is the share of fine texture returned. Ai and Diffusion use 0.6 and Classic uses 0.35,
  // both reduced by smooth: for example, Ai with smooth 1 gives 0.24.
  const double keep = (p.mode == RetouchParams::Mode::Classic ? 0.35 : 0.6) * (1 - 0.6 * p.smooth);
  cv::Mat low;
  // Texture is `clean` minus a Gaussian with sigma max(0.8, 0.3·rad), which is 3 for rad 10.
  cv::GaussianBlur(clean, low, cv::Size(), std::max(0.8, rad * 0.3));
  const cv::Mat target = base + (clean - low) * keep;
  const cv::Mat share = w * strength;
  // The change is weighted by skin × strength against the original `src`, so the inpainting is
  // part of it. share × (1 − keep) is passed as applyChange's last argument.
  applyChange(out, f, weighted(target - src, share), share * (1 - keep));
  return out;
}

cv::Mat removeBlemishes(const cv::Mat& rgba) {
  // removeBlemishes reuses the spot pipeline of retouchSkin at full share and fails when no spot
  // survives the filters.
  const WorkFrame f = faceFrame(rgba, {0.2f, 0.2f, 0.3f, 0.2f});
  const cv::Mat spots = findSpots(f, spotSkin(f));
  if (cv::countNonZero(spots) == 0) throw NothingToDo("no blemishes found on the face");
  const cv::Mat soft = softSpots(spots);
  // The soft spot weight is used both to blend the change and as applyChange's last argument.
  return changed(rgba, f, weighted(inpaintSpots(f, spots) - toRgbF(f.rgba), soft), soft);
}

cv::Mat enhanceFaceDetail(const cv::Mat& rgba) {
  const WorkFrame f = faceFrame(rgba, {0.25f, 0.25f, 0.3f, 0.25f});
  cv::Mat w = cv::Mat::zeros(f.rgba.size(), CV_32F);
  for (const auto& face : f.faces)
    addEllipse(w, {face.cx(), face.box.y + 0.5f * face.box.height},
               {0.55f * face.box.width, 0.7f * face.box.height}, 0.12f * face.box.width);
  const cv::Mat src = toRgbF(f.rgba);
  cv::Mat mid, fine;
  // The mid-scale detail blur is faceW/90, so sigma 4 for faceW 360.
  cv::GaussianBlur(src, mid, cv::Size(), blurSigma(f.faceW, 1 / 90.f));
  cv::Mat delta = (src - mid) * 0.45;
  if (f.scale >= 1) {
    // No finer layer below the work frame: sharpen its finest scale here.
    cv::GaussianBlur(src, fine, cv::Size(), 1.0);
    delta += (src - fine) * 0.45;
  }
  // The added detail is weighted by the oval, and −0.45 × oval is passed as the last argument.
  return changed(rgba, f, weighted(delta, w), w * -0.45);
}

cv::Mat slimFaces(const cv::Mat& rgba, double amount) {
  const auto faces = requireFaces(rgba);
  cv::Mat out = rgba.clone();
  // At amount 1, a = 0.16 stretches sampling by up to 16% of the offset from the centre line.
  const float a = static_cast<float>(0.16 * amount);
  for (const auto& face : faces) {
    const auto& b = face.box;
    const float cx = face.cx(), half = b.width / 2;
    const float eyeY = (face.eye[0].y + face.eye[1].y) / 2;
    // Vertically, the warp starts at the eye line, reaches full effect from 0.7 to 1.05 box
    // heights, and fades to nothing at 1.45 box heights.
    const float top = eyeY, peak = b.y + 0.7f * b.height, fadeFrom = b.y + 1.05f * b.height,
                bottom = b.y + 1.45f * b.height;
    // The region spans 2.4 half-widths each side of the centre, which is past the 2.3 half-widths
    // where hx reaches 0. It is clipped to the image.
    const cv::Rect roi =
        cv::Rect(cv::Point(static_cast<int>(cx - 2.4f * half), static_cast<int>(top)),
                 cv::Point(static_cast<int>(cx + 2.4f * half) + 1, static_cast<int>(bottom) + 1)) &
        cv::Rect(0, 0, rgba.cols, rgba.rows);
    if (roi.area() == 0) continue;
    // `src` is a copy, so remap reads unwarped pixels while writing strips straight into `out`.
    const cv::Mat src = out(roi).clone();
    // Output x samples the source farther from the centre line: content moves
    // inward. The fall-off keeps the map monotonic for a < 0.6.
    constexpr int kStrip = 64;
    // The maps are built 64 rows at a time, which bounds their memory.
    for (int y0 = 0; y0 < roi.height; y0 += kStrip) {
      const int rows = std::min(kStrip, roi.height - y0);
      cv::Mat mx(rows, roi.width, CV_32F), my(rows, roi.width, CV_32F);
      for (int r = 0; r < rows; ++r) {
        const float yy = static_cast<float>(roi.y + y0 + r);
        const float hy = smoothstep(top, peak, yy) * (1 - smoothstep(fadeFrom, bottom, yy));
        for (int x = 0; x < roi.width; ++x) {
          const float dx = roi.x + x - cx;
          // hx is 1 within one half-width of the centre and falls to 0 at 2.3 half-widths.
          const float hx = 1 - smoothstep(1.0f, 2.3f, std::abs(dx) / half);
          // For example, with a = 0.16, hx = hy = 1 and dx = 50, the output samples the source 58
          // px from the centre, which pulls content inward.
          mx.at<float>(r, x) = cx + dx * (1 + a * hx * hy) - roi.x;
          my.at<float>(r, x) = static_cast<float>(y0 + r);
        }
      }
      cv::Mat dst = out(roi).rowRange(y0, y0 + rows);
      // All four channels are remapped, so alpha moves with the pixels. Samples outside the region
      // repeat its edge.
      cv::remap(src, dst, mx, my, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
  }
  return out;
}

cv::Mat whitenTeeth(const cv::Mat& rgba, double amount) {
  const WorkFrame f = faceFrame(rgba, {0.1f, 0.1f, 0.f, 0.2f});
  cv::Mat lab = toLab(f.rgba);
  cv::Mat teeth = cv::Mat::zeros(lab.size(), CV_32F);
  for (const auto& face : f.faces) {
    cv::Mat mouth = cv::Mat::zeros(lab.size(), CV_32F);
    // The mouth ellipse is sized 0.5 by 0.22 mouth widths around the mouth point.
    addEllipse(mouth, face.mouth, {0.5f * face.mouthW, 0.22f * face.mouthW}, 0.05f * face.mouthW);
    // The mean lightness is taken over pixels where the mouth weight is above 0.5, and only
    // lighter pixels count as teeth.
    const double meanL = cv::mean(plane(lab, 0), mouth > 0.5)[0];
    cv::Mat t = cv::Mat::zeros(lab.size(), CV_32F);
    forEachLab(lab, mouth, [&](Lab& p, float wt, int x, int y) {
      const float chroma = std::hypot(p[1], p[2]);
      // The teeth weight is high where L is at least 12 above that mean, `a` is below 10 (fading
      // out by 20) and chroma is below 35 (fading out by 55).
      t.at<float>(y, x) =
          wt * smoothstep(static_cast<float>(meanL), static_cast<float>(meanL) + 12, p[0]) *
          (1 - smoothstep(10, 20, p[1])) * (1 - smoothstep(35, 55, chroma));
    });
    // A face counts only when its teeth weight sums to at least (0.05·mouthW)², which is 25 for a
    // 100 px mouth.
    const float minMass = (0.05f * face.mouthW) * (0.05f * face.mouthW);
    if (cv::sum(t)[0] >= minMass) cv::max(teeth, t, teeth);
  }
  if (cv::sum(teeth)[0] <= 0) throw NothingToDo("no teeth visible to whiten");
  cv::GaussianBlur(teeth, teeth, cv::Size(), 0.8);
  const float k = static_cast<float>(amount);
  forEachLab(lab, teeth, [k](Lab& p, float wt, int, int) {
    const float s = k * wt;
    // The lift is capped by headroom: L 80 at full weight gains min(12, 8) = 8.
    p[0] += s * std::min(12.f, (100 - p[0]) * 0.4f);
    // Only positive a and b, meaning red and yellow, are reduced; negative values stay.
    p[1] -= s * std::max(0.f, p[1]) * 0.5f;
    p[2] -= s * std::max(0.f, p[2]) * 0.75f;
  });
  return changed(rgba, f, labChange(f, lab));
}

cv::Mat enhanceEyes(const cv::Mat& rgba, double amount) {
  const WorkFrame f = faceFrame(rgba, {0.1f, 0.1f, 0.f, 0.f});
  cv::Mat w = cv::Mat::zeros(f.rgba.size(), CV_32F);
  for (const auto& face : f.faces)
    for (const auto& e : face.eye)
      addEllipse(w, e, {0.62f * face.eyeW, 0.36f * face.eyeW}, 0.2f * face.eyeW);
  cv::Mat lab = toLab(f.rgba), lBlur;
  // The lightness blur is faceW × 0.02 (7.2 for faceW 360) and serves as the base for local
  // contrast.
  cv::GaussianBlur(plane(lab, 0), lBlur, cv::Size(), blurSigma(f.faceW, 0.02f));
  const float k = static_cast<float>(amount);
  forEachLab(lab, w, [&](Lab& p, float wt, int x, int y) {
    const float s = k * wt;
    // Lightness gains 0.8 × its difference from the blur, which adds local contrast, plus up to 6
    // as L ramps from 40 to 80.
    p[0] += s * (0.8f * (p[0] - lBlur.at<float>(y, x)) + 6 * smoothstep(40, 80, p[0]));
    p[1] *= 1 + 0.25f * s;
    p[2] *= 1 + 0.25f * s;
  });
  // −0.8 × amount × the eye weight is passed as applyChange's last argument.
  return changed(rgba, f, labChange(f, lab), w * static_cast<float>(-0.8 * amount));
}

cv::Mat brightenUnderEyes(const cv::Mat& rgba, double amount) {
  const WorkFrame f = faceFrame(rgba, {0.1f, 0.1f, 0.f, 0.1f});
  cv::Mat lab = toLab(f.rgba);
  // One likeness map, built from the first face's skin colour, serves every face.
  const cv::Mat likeness = skinLikeness(f.rgba, f.faces.front().skin, 1.6f);
  cv::Mat total = cv::Mat::zeros(lab.size(), CV_32F);
  const float k = static_cast<float>(amount);
  for (const auto& face : f.faces) {
    const float ew = face.eyeW;
    for (const auto& e : face.eye) {
      cv::Mat u = cv::Mat::zeros(lab.size(), CV_32F);
      // The region is an ellipse 0.6 eye widths below each eye, with the eye opening itself cut
      // away.
      addEllipse(u, {e.x, e.y + 0.6f * ew}, {0.6f * ew, 0.3f * ew}, 0.25f * ew);
      cutEllipse(u, e, {0.6f * ew, 0.25f * ew}, 0.1f * ew);
      u = u.mul(likeness);
      // For ew 40, the cheek sample starts 16 px left of the eye and 46 px below it and measures
      // 32 by 20. Off-image samples skip that eye.
      const cv::Rect cheek =
          cv::Rect(cv::Point(static_cast<int>(e.x - 0.4f * ew), static_cast<int>(e.y + 1.15f * ew)),
                   cv::Size(std::max(1, static_cast<int>(0.8f * ew)),
                            std::max(1, static_cast<int>(0.5f * ew)))) &
          cv::Rect(0, 0, lab.cols, lab.rows);
      if (cheek.area() == 0) continue;
      const cv::Scalar ref = cv::mean(lab(cheek));
      forEachLab(lab, u, [&](Lab& p, float wt, int, int) {
        const float s = k * wt;
        // Lightness only rises, by 90% of any shortfall against the cheek, plus 1.5. Colour moves
        // 60% toward the cheek.
        p[0] += s * (0.9f * std::max(0.f, static_cast<float>(ref[0]) - p[0]) + 1.5f);
        p[1] += s * 0.6f * (static_cast<float>(ref[1]) - p[1]);
        p[2] += s * 0.6f * (static_cast<float>(ref[2]) - p[2]);
      });
      cv::max(total, u, total);
    }
  }
  // The union of the under-eye weights, times 0.5 × amount, is passed as the last argument.
  return changed(rgba, f, labChange(f, lab), total * (0.5 * amount));
}

cv::Mat removeShine(const cv::Mat& rgba, double amount) {
  const WorkFrame f = faceFrame(rgba, {0.2f, 0.2f, 0.3f, 0.3f});
  cv::Mat lab = toLab(f.rgba);
  cv::Mat region = cv::Mat::zeros(lab.size(), CV_32F);
  for (const auto& face : f.faces) {
    // Face skin is used with looseness 1.8, and eyes and mouth are cut so catchlights and lips
    // keep their highlights.
    cv::Mat r = faceSkin(f, face, 1.8f);
    for (const auto& e : face.eye)
      cutEllipse(r, e, {0.7f * face.eyeW, 0.4f * face.eyeW}, 0.1f * face.eyeW);
    cutEllipse(r, face.mouth, {0.55f * face.mouthW, 0.25f * face.mouthW}, 0.05f * face.mouthW);
    cv::max(region, r, region);
  }
  cv::Mat local;
  // The local reference is a Lab blur of faceW/14, about 25.7 for faceW 360.
  cv::GaussianBlur(lab, local, cv::Size(), blurSigma(f.faceW, 1 / 14.f));
  const float k = static_cast<float>(amount);
  forEachLab(lab, region, [&](Lab& p, float wt, int x, int y) {
    const Lab& l = local.at<Lab>(y, x);
    // A pixel counts as shine when it is 3 to 12 or more above local lightness and its own L ramps
    // over 55 to 70.
    const float shine = wt * smoothstep(3, 12, p[0] - l[0]) * smoothstep(55, 70, p[0]);
    const float s = k * shine;
    // Shine loses 85% of its excess lightness, and its colour moves 60% toward the local colour.
    p[0] -= s * 0.85f * (p[0] - l[0]);
    p[1] += s * 0.6f * (l[1] - p[1]);
    p[2] += s * 0.6f * (l[2] - p[2]);
  });
  return changed(rgba, f, labChange(f, lab));
}

cv::Mat addRosyCheeks(const cv::Mat& rgba, double amount) {
  const WorkFrame f = faceFrame(rgba, {0.2f, 0.2f, 0.2f, 0.3f});
  cv::Mat w = cv::Mat::zeros(f.rgba.size(), CV_32F);
  for (const auto& face : f.faces) {
    const float ew = face.eyeW;
    for (int s = 0; s < 2; ++s) {
      // Each cheek centre is shifted by −0.15 ew for eye[0] and +0.15 ew for eye[1], and sits 1.25
      // ew below that eye.
      const float out = s == 0 ? -0.15f : 0.15f;
      addEllipse(w, {face.eye[s].x + out * ew, face.eye[s].y + 1.25f * ew},
                 {0.75f * ew, 0.55f * ew}, 0.6f * ew);
    }
    // A face-wide ellipse adds the weaker overall tint; its extra argument is 0.3.
    addEllipse(w, {face.cx(), face.box.y + 0.5f * face.box.height},
               {0.5f * face.box.width, 0.65f * face.box.height}, 0.1f * face.box.width, 0.3f);
  }
  // The cheek shapes are limited to face skin at looseness 1.3.
  w = w.mul(allFaceSkin(f, 1.3f));
  cv::Mat lab = toLab(f.rgba);
  const float k = static_cast<float>(amount);
  forEachLab(lab, w, [k](Lab& p, float wt, int, int) {
    const float s = k * wt;
    // Per unit weight and amount: L − 2, a + 11, b + 2.
    p[0] -= 2 * s;
    p[1] += 11 * s;
    p[2] += 2 * s;
  });
  return changed(rgba, f, labChange(f, lab));
}

cv::Mat shiftSkinTone(const cv::Mat& rgba, SkinToneMode mode, double amount) {
  // A wide reach and a 300 px face width let the frame take in body skin below the face.
  const WorkFrame f = faceFrame(rgba, {1.6f, 1.6f, 0.4f, 6.f}, 300);
  cv::Mat w = cv::Mat::zeros(f.rgba.size(), CV_32F);
  for (const auto& face : f.faces) {
    // Skin is found by each face's colour across the frame, with eyes and mouth cut out.
    cv::Mat s = skinLikeness(f.rgba, face.skin, 1.2f, 0.55f);
    for (const auto& e : face.eye)
      cutEllipse(s, e, {0.7f * face.eyeW, 0.4f * face.eyeW}, 0.1f * face.eyeW);
    cutEllipse(s, face.mouth, {0.55f * face.mouthW, 0.25f * face.mouthW}, 0.05f * face.mouthW);
    cv::max(w, s, w);
  }
  cv::GaussianBlur(w, w, cv::Size(), blurSigma(f.faceW, 1 / 80.f));
  cv::Mat lab = toLab(f.rgba), lBlur;
  cv::GaussianBlur(plane(lab, 0), lBlur, cv::Size(), blurSigma(f.faceW, 1 / 15.f));
  const float k = static_cast<float>(amount);
  forEachLab(lab, w, [&](Lab& p, float wt, int x, int y) {
    const float s = k * wt;
    switch (mode) {
      case SkinToneMode::Glow:
        // For example, at s = 1 with a blurred L of 80 the lift is 4 + 10 = 14, but a pixel at L
        // 90 is capped at half its headroom, so 5.
        p[0] += std::min(s * (4 + 0.25f * std::max(0.f, lBlur.at<float>(y, x) - 40)),
                         (100 - p[0]) * 0.5f);
        p[1] += 1.5f * s;
        p[2] += 2 * s;
        break;
      case SkinToneMode::Tan:
        // Tan changes by fixed amounts: L − 10, a + 3, b + 10 per unit.
        p[0] -= 10 * s;
        p[1] += 3 * s;
        p[2] += 10 * s;
        break;
      case SkinToneMode::Fair:
        // Fair lifts L by up to 9, at most half the headroom, and cuts 40% of positive b and 15%
        // of positive a.
        p[0] += std::min(9 * s, (100 - p[0]) * 0.5f);
        p[1] -= 0.15f * s * std::max(0.f, p[1]);
        p[2] -= 0.4f * s * std::max(0.f, p[2]);
        break;
    }
  });
  cv::Mat out = rgba.clone();
  // Only Glow passes a last argument, 0.3 × amount × weight; the other modes pass an empty Mat.
  const cv::Mat soften = mode == SkinToneMode::Glow ? w * (0.3 * amount) : cv::Mat();
  applyChange(out, f, labChange(f, lab), soften);
  return out;
}

cv::Mat recolourHair(const cv::Mat& rgba, double hue, double sat) {
  const WorkFrame f = faceFrame(rgba, {0.8f, 0.8f, 0.8f, 0.8f});
  cv::Mat lab = toLab(f.rgba);
  const cv::Rect frame(0, 0, lab.cols, lab.rows);
  cv::Mat w = cv::Mat::zeros(lab.size(), CV_32F);
  for (const auto& face : f.faces) {
    const auto& b = face.box;
    cv::Mat zone = cv::Mat::zeros(lab.size(), CV_32F);
    // The zone is a large ellipse around the upper face, minus the face interior and the neck
    // below the chin, times non-skin likeness.
    addEllipse(zone, {face.cx(), b.y + 0.35f * b.height}, {1.0f * b.width, 1.0f * b.height},
               0.2f * b.width);
    cutEllipse(zone, {face.cx(), b.y + 0.6f * b.height}, {0.42f * b.width, 0.55f * b.height},
               0.08f * b.width);
    // Below the chin is neck and collar, whatever their colour.
    cutEllipse(zone, {face.cx(), b.y + 1.25f * b.height}, {0.5f * b.width, 0.4f * b.height},
               0.1f * b.width);
    zone = zone.mul(1 - skinLikeness(f.rgba, face.skin, 0.8f, 0.85f));
    // The hair's colour, sampled above the forehead.
    const cv::Rect sample = cv::Rect(cv::Point(static_cast<int>(b.x + 0.3f * b.width),
                                               static_cast<int>(b.y - 0.2f * b.height)),
                                     cv::Size(std::max(1, static_cast<int>(0.4f * b.width)),
                                              std::max(1, static_cast<int>(0.14f * b.height)))) &
                            frame;
    // A sample smaller than 20 pixels, for example cut off at the top of the image, skips that
    // face.
    if (sample.area() < 20) continue;
    cv::Scalar mean, sd;
    cv::meanStdDev(lab(sample), mean, sd);
    const float spread = static_cast<float>((sd[0] + sd[1] + sd[2]) / 3);
    forEachLab(lab, zone, [&](Lab& p, float wt, int x, int y) {
      const float d =
          static_cast<float>(cv::norm(cv::Vec3d(p[0] - mean[0], p[1] - mean[1], p[2] - mean[2])));
      // Pixels count as hair by Lab distance from the sample mean. With a spread of 4, the weight
      // is full up to a distance of 12 and zero beyond 24.
      const float like = 1 - smoothstep(8 + spread, 18 + 1.5f * spread, d);
      float& v = w.at<float>(y, x);
      v = std::max(v, wt * like);
    });
  }
  // The total hair weight must reach 0.002 × faceW², which is 259.2 for faceW 360.
  if (cv::sum(w)[0] < 0.002 * f.faceW * f.faceW) throw NothingToDo("no hair found around the face");
  cv::GaussianBlur(w, w, cv::Size(), blurSigma(f.faceW, 1 / 200.f));
  cv::Mat rgb = toRgbF(f.rgba), hsv;
  cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV);
  for (int y = 0; y < hsv.rows; ++y)
    for (int x = 0; x < hsv.cols; ++x) {
      auto& p = hsv.at<cv::Vec3f>(y, x);
      // Every pixel of the frame gets the same hue; the weight `w` limits where it shows.
      p[0] = static_cast<float>(std::fmod(hue, 360.0));
      // Saturation is floored at 0.35 before scaling by `sat`, then capped at 1.
      p[1] = static_cast<float>(std::min(1.0, std::max<double>(p[1], 0.35) * sat));
    }
  cv::Mat recoloured;
  cv::cvtColor(hsv, recoloured, cv::COLOR_HSV2RGB);
  return changed(rgba, f, weighted(recoloured - rgb, w));
}

cv::Mat removeRedEye(const cv::Mat& rgba) {
  const auto faces = requireFaces(rgba);
  cv::Mat out = rgba.clone();
  const cv::Rect frame(0, 0, rgba.cols, rgba.rows);
  double found = 0, needed = 0;
  for (const auto& face : faces)
    for (const auto& e : face.eye) {
      const float ew = face.eyeW;
      // The box covers ±0.7 ew horizontally and ±0.5 ew vertically around the eye, clipped to the
      // image.
      const cv::Rect box =
          cv::Rect(cv::Point(static_cast<int>(e.x - 0.7f * ew), static_cast<int>(e.y - 0.5f * ew)),
                   cv::Point(static_cast<int>(e.x + 0.7f * ew) + 1,
                             static_cast<int>(e.y + 0.5f * ew) + 1)) &
          frame;
      if (box.area() == 0) continue;
      cv::Mat w = cv::Mat::zeros(box.size(), CV_32F);
      addEllipse(w, {e.x - box.x, e.y - box.y}, {0.6f * ew, 0.45f * ew}, 0.05f * ew);
      for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
          const auto& p = rgba.at<cv::Vec4b>(box.y + y, box.x + x);
          // Redness is (R − max(G, B)) / R. For example, R 200, G 60, B 50 gives 0.7.
          const float r = p[0], redness = (r - std::max(p[1], p[2])) / std::max(r, 1.f);
          w.at<float>(y, x) *= smoothstep(0.4f, 0.6f, redness) * smoothstep(60, 90, r);
        }
      // The red mass is summed before blurring, and each eye adds (0.15·ew)² to the amount
      // required.
      found += cv::sum(w)[0];
      needed += (0.15 * ew) * (0.15 * ew);
      cv::GaussianBlur(w, w, cv::Size(), std::max(0.6, ew / 40.0));
      for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
          auto& p = out.at<cv::Vec4b>(box.y + y, box.x + x);
          const float wt = w.at<float>(y, x);
          const float grey = (p[1] + p[2]) / 2.f;
          // Only the red channel changes, moving toward the mean of green and blue by the blurred
          // weight.
          p[0] = cv::saturate_cast<uchar>(p[0] + wt * (grey - p[0]));
        }
    }
  // The throw discards `out`, so a photo with too little red is never returned half-changed.
  if (found < needed / 2) throw NothingToDo("no red eyes found");
  return out;
}

cv::Mat bodySkinMask(const cv::Mat& rgba) {
  // For example, a long side of 4000 gives s = 0.256. Images at or below 1024 keep their size.
  const double s = std::min(1.0, 1024.0 / std::max(rgba.cols, rgba.rows));
  cv::Mat small;
  cv::resize(rgba, small,
             cv::Size(std::max(1, static_cast<int>(std::lround(rgba.cols * s))),
                      std::max(1, static_cast<int>(std::lround(rgba.rows * s)))),
             0, 0, cv::INTER_AREA);
  const auto faces = findFaces(small);
  cv::Mat w;
  if (faces.empty()) {
    // With no face, genericSkin supplies the mask.
    w = genericSkin(small);
  } else {
    w = cv::Mat::zeros(small.size(), CV_32F);
    for (const auto& face : faces) cv::max(w, skinLikeness(small, face.skin, 1.2f, 0.55f), w);
  }
  cv::GaussianBlur(w, w, cv::Size(), 1.0);
  cv::Mat grey, out;
  // The 0..1 weight becomes 0..255 bytes, and cv::cvtColor from grey gives RGBA with alpha 255.
  w.convertTo(grey, CV_8U, 255);
  cv::cvtColor(grey, out, cv::COLOR_GRAY2RGBA);
  return out;
}

BodyPose estimateBodyPose(const cv::Mat& rgba) {
  BodyPose pose;
  pose.w = rgba.cols;
  pose.h = rgba.rows;
  const auto faces = findFaces(rgba);
  if (faces.empty()) {
    // The size is still set on failure, and every point keeps its default.
    pose.reason = "no face found to place the body from";
    return pose;
  }
  pose.found = true;
  const auto& b = faces.front().box;
  const float cx = faces.front().cx();
  // The points lie on the vertical through the face centre, at multiples of face height below the
  // box top. For box.y 100 and height 200, the hip lands at 940.
  auto at = [&](float faceHeights) { return BodyPoint{cx, b.y + faceHeights * b.height, false}; };
  pose.neck = at(1.25f);
  pose.shoulder = at(1.6f);
  pose.chest = at(2.4f);
  pose.waist = at(3.5f);
  pose.hip = at(4.2f);
  pose.thigh = at(5.0f);
  pose.knee = at(6.0f);
  pose.calf = at(6.8f);
  pose.ankle = at(7.7f);
  pose.elbowLeft = {cx - 1.6f * b.width, b.y + 3.2f * b.height, false};
  pose.elbowRight = {cx + 1.6f * b.width, b.y + 3.2f * b.height, false};
  pose.shoulderWidth = 2.6 * b.width;
  // The torso length is always (4.2 − 1.6) × face height, and tiltDeg stays 0.
  pose.torsoLength = pose.hip.y - pose.shoulder.y;
  return pose;
}

}  // namespace norvan::server
