/*
 * Finds faces, cat faces and standing people in an RGBA photo with OpenCV's stock detectors, then
 * derives a person count and coverage percentages. Each detector runs on a greyscale copy shrunk
 * to its own long side, and its boxes are scaled back to full-frame pixels and clipped. Detector
 * objects are cached per thread, so repeated calls on one thread load them only once.
 */
#include "ops/analyze_ops.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace norvan::server {
namespace {

// Detection runs on a copy whose long side is at most this; boxes are scaled back.
constexpr int kDetectLongSide = 1024;
// Long side of the copy the people detector scans; smaller than the cascades' copy.
constexpr int kPeopleLongSide = 800;
// SVM margin a body detection needs; weaker hits are mostly furniture and
// the shoulders of head-and-shoulders portraits.
constexpr double kPeopleMinWeight = 1.2;

cv::CascadeClassifier& cascade(const char* file) {
  // Classifiers are not safe to share between threads; each connection thread
  // loads its own once.
  thread_local std::map<std::string, cv::CascadeClassifier> loaded;
  // operator[] default-constructs an empty classifier on first use, and empty() then triggers the
  // load; a failed load leaves it empty, so the next call tries again.
  auto& c = loaded[file];
  if (c.empty() && !c.load(std::string(NORVAN_HAAR_DIR) + "/" + file))
    throw std::runtime_error(std::string("face detector data missing: ") + file);
  return c;
}

cv::HOGDescriptor& peopleDetector() {
  // The lambda runs once per thread and installs OpenCV's default people SVM.
  thread_local cv::HOGDescriptor hog = [] {
    cv::HOGDescriptor h;
    h.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    return h;
  }();
  return hog;
}

// A copy scaled by `s` whose sides never round down to nothing (a 4000x2
// photo still has a row after shrinking).
void shrink(const cv::Mat& src, cv::Mat& dst, double s) {
  const cv::Size size(std::max(1, static_cast<int>(std::lround(src.cols * s))),
                      std::max(1, static_cast<int>(std::lround(src.rows * s))));
  cv::resize(src, dst, size, 0, 0, cv::INTER_AREA);
}

// x, y, width and height are each scaled and rounded separately, then clipped to the frame, so a
// box reaching past an edge is cut.
cv::Rect scaleRect(const cv::Rect& r, double s, const cv::Size& bounds) {
  cv::Rect out(static_cast<int>(std::lround(r.x * s)), static_cast<int>(std::lround(r.y * s)),
               static_cast<int>(std::lround(r.width * s)),
               static_cast<int>(std::lround(r.height * s)));
  return out & cv::Rect(0, 0, bounds.width, bounds.height);
}

bool centreInside(const cv::Rect& inner, const cv::Rect& outer) {
  return outer.contains(cv::Point(inner.x + inner.width / 2, inner.y + inner.height / 2));
}

}  // namespace

Analysis analyzePhoto(const cv::Mat& rgba) {
  Analysis a;
  const cv::Size full = rgba.size();
  cv::Mat grey;
  cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);

  // Example: a 4000x3000 photo gives ds = 0.256 and a 1024x768 copy; photos already within 1024
  // keep ds = 1.
  const double ds =
      std::min(1.0, static_cast<double>(kDetectLongSide) / std::max(full.width, full.height));
  cv::Mat small;
  shrink(grey, small, ds);
  cv::equalizeHist(small, small);
  // On that 768-row copy the smallest face searched is max(20, 768 / 20 = 38) = 38 pixels.
  const int minSide = std::max(20, std::min(small.cols, small.rows) / 20);

  std::vector<cv::Rect> found;
  cascade("haarcascade_frontalface_default.xml")
      .detectMultiScale(small, found, 1.1, 5, 0, cv::Size(minSide, minSide));
  for (const auto& r : found) a.faces.push_back(scaleRect(r, 1 / ds, full));
  // Largest face first.
  std::sort(a.faces.begin(), a.faces.end(),
            [](const cv::Rect& l, const cv::Rect& r) { return l.area() > r.area(); });

  found.clear();
  cascade("haarcascade_frontalcatface_extended.xml")
      .detectMultiScale(small, found, 1.1, 6, 0, cv::Size(minSide, minSide));
  for (const auto& r : found) {
    const cv::Rect box = scaleRect(r, 1 / ds, full);
    // A human face is not a cat.
    const bool onFace = std::any_of(a.faces.begin(), a.faces.end(), [&](const cv::Rect& f) {
      // A cat box is dropped when more than 30% of its area lies on a human face.
      return (f & box).area() > 0.3 * box.area();
    });
    if (!onFace) a.pets.push_back({"cat", "Mèo", box});
  }

  const double ps =
      std::min(1.0, static_cast<double>(kPeopleLongSide) / std::max(full.width, full.height));
  cv::Mat peopleImg;
  shrink(grey, peopleImg, ps);
  // The default HOG window is 64x128, so a smaller copy could not hold a single window.
  if (peopleImg.cols >= 64 && peopleImg.rows >= 128) {
    std::vector<cv::Rect> bodies;
    std::vector<double> weights;
    // Hits come back with their SVM weights so that they can be filtered below.
    peopleDetector().detectMultiScale(peopleImg, bodies, weights, 0, cv::Size(8, 8), cv::Size(),
                                      1.05, 2.0);
    for (std::size_t i = 0; i < bodies.size(); ++i)
      if (weights[i] > kPeopleMinWeight) a.bodies.push_back(scaleRect(bodies[i], 1 / ps, full));
  }
  // Every body counts as a person; a face adds one only when its centre lies in no body box, so a
  // face on a detected body is not counted twice.
  a.persons = static_cast<int>(a.bodies.size());
  for (const auto& f : a.faces) {
    const bool inBody = std::any_of(a.bodies.begin(), a.bodies.end(),
                                    [&](const cv::Rect& b) { return centreInside(f, b); });
    if (!inBody) ++a.persons;
  }

  // Subject region and skin, on a small copy (coverage needs no detail).
  const double cs = std::min(1.0, 256.0 / std::max(full.width, full.height));
  // Coverage is measured on a copy whose long side is at most 256.
  cv::Mat rgbSmall, ycrcb, skin;
  shrink(rgba, rgbSmall, cs);
  cv::cvtColor(rgbSmall, rgbSmall, cv::COLOR_RGBA2RGB);
  cv::cvtColor(rgbSmall, ycrcb, cv::COLOR_RGB2YCrCb);
  // Y is unrestricted; only Cr and Cb are bounded, so skin is tested by chroma alone.
  cv::inRange(ycrcb, cv::Scalar(0, 133, 77), cv::Scalar(255, 173, 127), skin);
  cv::Mat subject = cv::Mat::zeros(rgbSmall.size(), CV_8U);
  const cv::Rect frame(0, 0, subject.cols, subject.rows);
  for (const auto& b : a.bodies) subject(scaleRect(b, cs, subject.size())).setTo(255);
  for (const auto& f : a.faces) {
    // A body guessed from a face: one face width to each side and seven face heights down from the
    // face's top edge.
    const cv::Rect body(f.x - f.width, f.y, f.width * 3, f.height * 7);
    const cv::Rect r = scaleRect(body, cs, subject.size()) & frame;
    if (r.area() > 0) subject(r).setTo(255);
  }
  // Percentages are taken of the small copy's pixel count, so they match the full frame's
  // proportions.
  const double area = static_cast<double>(subject.total());
  const int subjectPixels = cv::countNonZero(subject);
  cv::Mat clothing;
  // Clothing is the subject pixels that fall outside the skin range.
  cv::bitwise_and(subject, ~skin, clothing);
  a.subjectCoverage = 100.0 * subjectPixels / area;
  a.backgroundCoverage = 100.0 - a.subjectCoverage;
  a.clothingCoverage = 100.0 * cv::countNonZero(clothing) / area;
  return a;
}

}  // namespace norvan::server
