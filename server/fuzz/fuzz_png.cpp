// The engine's PNG encoder as the server uses it: any RGBA picture encodes
// to a PNG that an independent decoder (OpenCV's libpng) reads back exactly.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>

#include "http/image_io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the width (1..256); the rest are the pixels,
  // repeated to fill whole rows.
  const int width = 1 + data[0];
  const std::size_t pixels = (size - 2) / 4;
  if (pixels == 0) return 0;
  const int height = static_cast<int>(std::max<std::size_t>(1, pixels / width)) + (data[1] & 3);
  cv::Mat rgba(height, width, CV_8UC4);
  for (std::size_t i = 0; i < rgba.total() * 4; ++i) rgba.data[i] = data[2 + i % (pixels * 4)];
  const std::string png = norvan::server::encodeRgbaPng(rgba);
  const cv::Mat raw(1, static_cast<int>(png.size()), CV_8U, const_cast<char*>(png.data()));
  cv::Mat back = cv::imdecode(raw, cv::IMREAD_UNCHANGED);
  if (back.empty() || back.type() != CV_8UC4 || back.size() != rgba.size()) std::abort();
  cv::cvtColor(back, back, cv::COLOR_BGRA2RGBA);
  if (cv::norm(back, rgba, cv::NORM_INF) != 0) std::abort();
  return 0;
}
