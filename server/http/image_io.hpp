// Decoding uploaded images (header check first, EXIF orientation, alpha kept)
// and encoding replies as PNG.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norvan::server {

enum class ImageFormat { Jpeg, Png, WebP, Bmp, Tiff, Gif, Avif, Heic };

/// What a file's first bytes say about it. Width and height are 0 when the
/// format is recognised but its header declares no usable size here.
struct ImageHeader {
  ImageFormat format = ImageFormat::Png;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool complete = false;   ///< the size fields were all present
  int channels = 4;        ///< samples per pixel the decoder produces (at most 4 assumed)
  int bytesPerSample = 1;  ///< 1 for 8-bit data, 2 for 16-bit, 4 for float
  std::int64_t tileW = 0;  ///< TIFF tile (or strip) the decoder buffers, 0 if none
  std::int64_t tileH = 0;
  std::int64_t extraBytes = 0;  ///< further decoder memory (progressive JPEG coefficients)
  std::string problem;          ///< what this server does not decode, when it does not

  /// Bytes the decode needs at its peak: the decoder's own buffer of the whole
  /// image plus its tile buffer, the 8-bit copy when samples are wider, and the
  /// RGBA result.
  std::int64_t decodeBytes() const;
};

/// Reads the format and declared size without decoding; nothing when the bytes
/// start like no known image format.
std::optional<ImageHeader> sniffImage(std::string_view bytes);

const char* formatName(ImageFormat f);

/// An uploaded image as 8-bit RGBA (straight alpha), in the frame the browser
/// shows it (JPEG EXIF orientation applied).
struct DecodedImage {
  cv::Mat rgba;           ///< CV_8UC4, channels in R, G, B, A order
  bool hasAlpha = false;  ///< the file had an alpha channel (replies keep one)
};

/// Called with the checked header before any pixel is decoded; throws to refuse
/// (the request's memory budget is taken here).
using BeforeDecode = std::function<void(const ImageHeader&)>;

/// Decodes the file part `field`. Each accepted format goes to its own decoder
/// only (WebP to libwebp, the others to OpenCV after a check that no other
/// OpenCV decoder could claim the bytes). Throws HttpError: 400 for empty,
/// truncated, corrupt or lying data, 413 when the header declares more than
/// `maxPixels` pixels (checked before any pixel is decoded), 415 for a
/// non-image or a format this server cannot decode.
DecodedImage decodeImage(std::string_view bytes, std::int64_t maxPixels, const std::string& field,
                         const BeforeDecode& beforeDecode = {});

/// Encodes RGBA as an 8-bit RGBA PNG (lossless, deterministic) with the
/// engine's fast encoder.
std::string encodeRgbaPng(const cv::Mat& rgba);

}  // namespace norvan::server
