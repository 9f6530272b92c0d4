// Sniffing and decoding of any upload: a clean refusal (HttpError 4xx) or an
// RGBA image of the size its header declared, within a memory budget.
#include <opencv2/core.hpp>

#include <cstdlib>
#include <string_view>

#include "http/errors.hpp"
#include "http/image_io.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cv::setNumThreads(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvan::server;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto header = sniffImage(bytes);
  try {
    const DecodedImage image = decodeImage(bytes, 4'000'000, "file", [](const ImageHeader& h) {
      // The fuzzer's own memory limit is well below what the server allows.
      if (h.decodeBytes() > (256 << 20)) throw HttpError(413, "over the fuzzing budget");
    });
    if (!header || image.rgba.type() != CV_8UC4) std::abort();
    const bool same = image.rgba.cols == header->width && image.rgba.rows == header->height;
    const bool turned = image.rgba.cols == header->height && image.rgba.rows == header->width;
    if (!same && !(turned && header->format == ImageFormat::Jpeg)) std::abort();
  } catch (const HttpError& e) {
    if (e.status() < 400 || e.status() >= 500) std::abort();
  }
  return 0;
}
