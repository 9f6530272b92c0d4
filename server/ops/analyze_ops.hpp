// Photo analysis without trained models of our own.
//
// Method: faces with OpenCV's frontal-face Haar cascade (Debian opencv-data),
// persons with OpenCV's built-in HOG + linear SVM people detector plus one
// person for every face outside a detected body, cats with the cat-face
// cascade. The subject region is the union of person boxes and of a body box
// extrapolated below each face (3 face widths wide, 7 face heights tall);
// skin is a YCrCb range test. Coverage figures are percentages of the frame:
// background = outside the subject, clothing = non-skin pixels inside it.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace norvan::server {

struct PetDetection {
  std::string label;    ///< "cat"
  std::string labelVi;  ///< "Mèo"
  cv::Rect box;
};

struct Analysis {
  std::vector<cv::Rect> faces;   ///< in image pixels of the oriented frame
  std::vector<cv::Rect> bodies;  ///< HOG detections
  int persons = 0;
  std::vector<PetDetection> pets;
  double subjectCoverage = 0;   ///< percent of the frame
  double clothingCoverage = 0;  ///< percent of the frame
  double backgroundCoverage = 100;
};

/// Throws std::runtime_error when the cascade files cannot be loaded.
Analysis analyzePhoto(const cv::Mat& rgba);

}  // namespace norvan::server
