#include "http/image_io.hpp"

#include <webp/decode.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "http/errors.hpp"
#include "norvan/codec.hpp"

namespace norvan::server {
namespace {

std::uint32_t be16(const unsigned char* p) {
  return (p[0] << 8) | p[1];
}
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
std::uint32_t le16(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}
std::uint32_t le24(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16);
}
std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Walks the marker segments of a JPEG after its start marker, calling
// visit(marker, offset) for each marker that has a length field (offset of its
// 0xFF byte) until visit returns false or the data ends. Returns the offset
// where the walk stopped.
template <class Visit>
std::size_t walkJpegSegments(const unsigned char* b, std::size_t n, Visit visit) {
  std::size_t i = 2;
  while (i + 4 <= n) {
    if (b[i] != 0xFF) break;
    const unsigned marker = b[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      i += 2;
      continue;
    }
    if (!visit(marker, i)) break;
    const std::size_t len = be16(b + i + 2);
    if (len < 2) break;
    i += 2 + len;
  }
  return i;
}

void sniffJpeg(const unsigned char* b, std::size_t n, ImageHeader& h) {
  walkJpegSegments(b, n, [&](unsigned marker, std::size_t at) {
    const bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof && at + 10 <= n) {
      h.height = be16(b + at + 5);
      h.width = be16(b + at + 7);
      const int components = b[at + 9];
      h.complete = at + 10 + 3 * static_cast<std::size_t>(components) <= n;
      h.channels = std::clamp(components, 1, 4);
      // Baseline, extended and progressive Huffman frames are what browsers
      // show; arithmetic, lossless and hierarchical frames are not decoded.
      if (marker > 0xC2) h.problem = "this kind of JPEG (arithmetic, lossless or hierarchical)";
    }
    // Stop at the frame header, or at a scan or end before any frame header.
    return !sof && marker != 0xDA && marker != 0xD9;
  });
}

// A JPEG's frame header against the size of its entropy-coded data: every
// 8x8 block of every component costs at least one bit (a Huffman code is never
// shorter), in baseline and progressive files alike. A file far shorter than
// its header claims decodes "successfully" into a mostly grey picture after
// seconds of work, so it is refused as truncated. The progressive decoder
// also keeps every coefficient (2 bytes each) until the end, returned in
// `coefficientBytes`.
bool jpegDataTooShort(const unsigned char* b, std::size_t n, std::int64_t& coefficientBytes) {
  std::int64_t blocks = 0;
  std::size_t scanStart = 0;
  bool progressive = false;
  walkJpegSegments(b, n, [&](unsigned marker, std::size_t at) {
    const bool sof = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
    if (sof && at + 10 <= n) {
      progressive = marker == 0xC2;
      const std::int64_t height = be16(b + at + 5), width = be16(b + at + 7);
      const std::size_t count = b[at + 9];
      if (at + 10 + 3 * count > n) return false;
      int hMax = 1, vMax = 1;
      for (std::size_t c = 0; c < count; ++c) {
        hMax = std::max(hMax, b[at + 11 + 3 * c] >> 4);
        vMax = std::max(vMax, b[at + 11 + 3 * c] & 15);
      }
      for (std::size_t c = 0; c < count; ++c) {
        const int hs = std::max(1, b[at + 11 + 3 * c] >> 4);
        const int vs = std::max(1, b[at + 11 + 3 * c] & 15);
        const std::int64_t cw = (width * hs + hMax - 1) / hMax;
        const std::int64_t ch = (height * vs + vMax - 1) / vMax;
        blocks += ((cw + 7) / 8) * ((ch + 7) / 8);
      }
    }
    if (marker == 0xDA) {
      scanStart = at + 2 + be16(b + at + 2);
      return false;
    }
    return marker != 0xD9;
  });
  coefficientBytes = progressive ? blocks * 64 * 2 : 0;
  if (scanStart == 0 || scanStart > n) return blocks > 0;
  return static_cast<std::int64_t>(n - scanStart) * 8 < blocks;
}

void sniffTiff(const unsigned char* b, std::size_t n, bool little, ImageHeader& h) {
  const auto u16 = [&](std::size_t o) { return little ? le16(b + o) : be16(b + o); };
  const auto u32 = [&](std::size_t o) { return little ? le32(b + o) : be32(b + o); };
  if (n < 8) return;
  const std::size_t ifd = u32(4);
  if (ifd + 2 > n) return;
  const std::size_t count = u16(ifd);
  bool haveW = false, haveH = false;
  std::int64_t samples = 1, bits = 1, rowsPerStrip = 0, tileW = 0, tileH = 0;
  bool tiled = false;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t e = ifd + 2 + k * 12;
    if (e + 12 > n) return;
    const unsigned tag = u16(e), type = u16(e + 2);
    const std::uint32_t values = u32(e + 4);
    std::int64_t value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : -1;
    // Bits per sample repeats per sample; beyond two shorts it lives elsewhere.
    if (tag == 258 && type == 3 && values > 2) {
      const std::size_t at = u32(e + 8);
      value = at + 2 <= n ? u16(at) : -1;
    }
    if (value < 0) continue;
    if (tag == 256) h.width = value, haveW = true;
    if (tag == 257) h.height = value, haveH = true;
    if (tag == 258) bits = value;
    if (tag == 277) samples = value;
    if (tag == 278) rowsPerStrip = value;
    if (tag == 322) tileW = value, tiled = true;
    if (tag == 323) tileH = value, tiled = true;
  }
  h.complete = haveW && haveH;
  if (!h.complete) return;
  if (samples < 1 || samples > 4 || bits < 1 || bits > 64) {
    h.problem = "this TIFF sample layout";
    return;
  }
  h.channels = static_cast<int>(samples);
  h.bytesPerSample = static_cast<int>(std::max<std::int64_t>(1, bits / 8));
  // The decoder holds one whole tile or strip in memory (as RGBA at least),
  // so a tile may pad the image to a multiple of 16 but not go beyond it.
  const auto padded = [](std::int64_t side) { return (side + 15) / 16 * 16; };
  if (tiled) {
    h.tileW = tileW;
    h.tileH = tileH;
  } else {
    h.tileW = h.width;
    h.tileH = rowsPerStrip <= 0 || rowsPerStrip == 0xFFFFFFFF ? h.height : rowsPerStrip;
  }
  if (h.tileW <= 0 || h.tileH <= 0 || h.tileW > padded(h.width) || h.tileH > padded(h.height))
    h.problem = "a TIFF whose tiles or strips are larger than the image";
}

// A JPEG whose entropy-coded data stops before the end-of-image marker decodes
// "successfully" with a grey lower part; refuse it instead of returning a
// damaged picture.
bool jpegHasEnd(std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  bool ended = false, scanning = false;
  const std::size_t stop = walkJpegSegments(b, n, [&](unsigned marker, std::size_t) {
    ended = marker == 0xD9;
    scanning = marker == 0xDA;
    return !ended && !scanning;
  });
  if (ended) return true;
  if (!scanning) return false;
  // Inside entropy-coded data 0xFF is followed by 0x00 or a restart marker,
  // so 0xFF 0xD9 past the first scan can only be the end marker.
  for (std::size_t k = stop; k + 1 < n; ++k)
    if (b[k] == 0xFF && b[k + 1] == 0xD9) return true;
  return false;
}

}  // namespace

const char* formatName(ImageFormat f) {
  switch (f) {
    case ImageFormat::Jpeg:
      return "JPEG";
    case ImageFormat::Png:
      return "PNG";
    case ImageFormat::WebP:
      return "WebP";
    case ImageFormat::Bmp:
      return "BMP";
    case ImageFormat::Tiff:
      return "TIFF";
    case ImageFormat::Gif:
      return "GIF";
    case ImageFormat::Avif:
      return "AVIF";
    case ImageFormat::Heic:
      return "HEIC";
  }
  return "image";
}

std::int64_t ImageHeader::decodeBytes() const {
  const std::int64_t pixels = width * height;
  const std::int64_t samples = pixels * channels;
  std::int64_t total = samples * bytesPerSample + pixels * 4;
  if (bytesPerSample > 1) total += samples;
  total += tileW * tileH * std::max<std::int64_t>(4, channels * bytesPerSample);
  return total + extraBytes;
}

std::optional<ImageHeader> sniffImage(std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  ImageHeader h;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    h.format = ImageFormat::Jpeg;
    sniffJpeg(b, n, h);
  } else if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) {
    h.format = ImageFormat::Png;
    if (n >= 24 && std::memcmp(b + 12, "IHDR", 4) == 0) {
      h.width = be32(b + 16);
      h.height = be32(b + 20);
      h.complete = n >= 26;
      if (h.complete) {
        h.bytesPerSample = b[24] == 16 ? 2 : 1;
        const int type = b[25];
        h.channels = type == 0 ? 1 : type == 2 ? 3 : type == 4 ? 2 : 4;  // a palette may gain alpha
      }
    }
  } else if (n >= 12 && startsWith(bytes, "RIFF") && std::memcmp(b + 8, "WEBP", 4) == 0) {
    h.format = ImageFormat::WebP;
    if (n >= 30 && std::memcmp(b + 12, "VP8 ", 4) == 0 && b[23] == 0x9D && b[24] == 0x01 &&
        b[25] == 0x2A) {
      h.width = le16(b + 26) & 0x3FFF;
      h.height = le16(b + 28) & 0x3FFF;
      h.complete = true;
    } else if (n >= 25 && std::memcmp(b + 12, "VP8L", 4) == 0 && b[20] == 0x2F) {
      const std::uint32_t bits = le32(b + 21);
      h.width = (bits & 0x3FFF) + 1;
      h.height = ((bits >> 14) & 0x3FFF) + 1;
      h.complete = true;
    } else if (n >= 30 && std::memcmp(b + 12, "VP8X", 4) == 0) {
      h.width = le24(b + 24) + 1;
      h.height = le24(b + 27) + 1;
      h.complete = true;
    }
  } else if (startsWith(bytes, "BM")) {
    h.format = ImageFormat::Bmp;
    if (n >= 26) {
      const std::uint32_t dib = le32(b + 14);
      if (dib == 12) {
        h.width = le16(b + 18);
        h.height = le16(b + 20);
        h.complete = true;
      } else if (dib >= 40 && n >= 34) {
        h.width = static_cast<std::int32_t>(le32(b + 18));
        h.height = static_cast<std::int32_t>(le32(b + 22));
        if (h.height < 0) h.height = -h.height;
        h.complete = true;
        h.channels = le16(b + 28) == 32 ? 4 : 3;
      }
    }
  } else if (startsWith(bytes, std::string_view("II*\0", 4))) {
    h.format = ImageFormat::Tiff;
    sniffTiff(b, n, true, h);
  } else if (startsWith(bytes, std::string_view("MM\0*", 4))) {
    h.format = ImageFormat::Tiff;
    sniffTiff(b, n, false, h);
  } else if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) {
    h.format = ImageFormat::Gif;
    if (n >= 10) {
      h.width = le16(b + 6);
      h.height = le16(b + 8);
      h.complete = true;
    }
  } else if (n >= 12 && std::memcmp(b + 4, "ftyp", 4) == 0) {
    const std::string_view brand = bytes.substr(8, 4);
    if (brand == "avif" || brand == "avis") {
      h.format = ImageFormat::Avif;
    } else if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" ||
               brand == "hevc") {
      h.format = ImageFormat::Heic;
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  return h;
}

namespace {

// Uncompressed BMP rows are all present or the file is cut short (OpenCV
// would fill the missing rows rather than fail).
bool bmpTruncated(const unsigned char* b, std::size_t n, const ImageHeader& h) {
  if (n < 34 || le32(b + 14) < 40) return false;
  const std::uint32_t compression = le32(b + 30);
  if (compression != 0 && compression != 3) return false;
  const std::int64_t stride = (h.width * le16(b + 28) + 31) / 32 * 4;
  return static_cast<std::int64_t>(n) < static_cast<std::int64_t>(le32(b + 10)) + stride * h.height;
}

bool pngHasEnd(std::string_view bytes) {
  const auto at = bytes.rfind("IEND");
  return at != std::string_view::npos && at + 8 <= bytes.size();
}

// libwebp directly, so that a file whose WebP header libwebp would reject
// never reaches OpenCV's search for some other decoder that claims it.
cv::Mat decodeWebP(std::string_view bytes, const ImageHeader& h, bool& hasAlpha) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK ||
      features.width != h.width || features.height != h.height)
    return {};
  cv::Mat rgba(features.height, features.width, CV_8UC4);
  if (!WebPDecodeRGBAInto(data, bytes.size(), rgba.data, rgba.total() * 4, rgba.step)) return {};
  hasAlpha = features.has_alpha != 0;
  return rgba;
}

}  // namespace

DecodedImage decodeImage(std::string_view bytes, std::int64_t maxPixels, const std::string& field,
                         const BeforeDecode& beforeDecode) {
  const std::string what = "field \"" + field + "\"";
  if (bytes.empty()) throw badRequest(what + " is an empty file");
  auto header = sniffImage(bytes);
  if (!header)
    throw HttpError(415, what + " is not an image (JPEG, PNG, WebP, BMP or TIFF expected)");
  const char* name = formatName(header->format);
  const bool decodable = header->format == ImageFormat::Jpeg ||
                         header->format == ImageFormat::Png ||
                         header->format == ImageFormat::WebP ||
                         header->format == ImageFormat::Bmp || header->format == ImageFormat::Tiff;
  if (!decodable)
    throw HttpError(415, std::string(name) +
                             " images cannot be decoded by this server; send JPEG, PNG, WebP, "
                             "BMP or TIFF");
  // OpenCV picks its decoder from the bytes, not from the format checked here:
  // a file carrying a DICOM signature goes to a decoder that was never meant
  // to see uploads.
  if (bytes.size() >= 132 && bytes.substr(128, 4) == "DICM")
    throw HttpError(415, what + " is not a plain " + name + " image");
  if (!header->complete)
    throw badRequest(what + ": the " + name + " header is truncated or damaged");
  if (!header->problem.empty())
    throw HttpError(415, what + ": " + header->problem + " cannot be decoded by this server");
  if (header->width <= 0 || header->height <= 0)
    throw badRequest(what + ": the " + name + " header declares an empty image");
  // Each side is checked first so that the product cannot overflow.
  if (header->width > maxPixels || header->height > maxPixels ||
      header->width * header->height > maxPixels)
    throw HttpError(413, what + ": the image is " + std::to_string(header->width) + "x" +
                             std::to_string(header->height) + " pixels, above the limit of " +
                             std::to_string(maxPixels / 1000000) + " megapixels");
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::string truncated =
      what + ": the " + std::string(name) + " data is corrupt or truncated";
  if (header->format == ImageFormat::Jpeg) {
    if (!jpegHasEnd(bytes) || jpegDataTooShort(b, bytes.size(), header->extraBytes))
      throw badRequest(truncated);
  } else if (header->format == ImageFormat::Png) {
    if (!pngHasEnd(bytes)) throw badRequest(truncated);
  } else if (header->format == ImageFormat::Bmp) {
    if (bmpTruncated(b, bytes.size(), *header)) throw badRequest(truncated);
  }
  if (beforeDecode) beforeDecode(*header);

  const std::string& corrupt = truncated;
  DecodedImage out;
  if (header->format == ImageFormat::WebP) {
    out.rgba = decodeWebP(bytes, *header, out.hasAlpha);
    if (out.rgba.empty()) throw badRequest(corrupt);
    return out;
  }

  const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8U, const_cast<char*>(bytes.data()));
  // JPEG has no alpha, and IMREAD_COLOR is the mode that applies its EXIF
  // orientation; the other formats are read unchanged so that alpha survives.
  const int mode = header->format == ImageFormat::Jpeg ? cv::IMREAD_COLOR : cv::IMREAD_UNCHANGED;
  cv::Mat img;
  try {
    img = cv::imdecode(raw, mode);
  } catch (const cv::Exception&) {
    img.release();
  }
  if (img.empty()) throw badRequest(corrupt);
  if (img.cols != header->width || img.rows != header->height) {
    // EXIF orientation may swap the sides of a JPEG, nothing else may change them.
    const bool swapped = img.cols == header->height && img.rows == header->width;
    if (header->format != ImageFormat::Jpeg || !swapped) throw badRequest(corrupt);
  }

  if (img.depth() == CV_16U) {
    img.convertTo(img, CV_8U, 1.0 / 257.0);
  } else if (img.depth() == CV_32F || img.depth() == CV_64F) {
    img.convertTo(img, CV_8U, 255.0);
  } else if (img.depth() != CV_8U) {
    throw HttpError(415,
                    what + ": unsupported sample format in the " + std::string(name) + " file");
  }
  switch (img.channels()) {
    case 1:
      cv::cvtColor(img, out.rgba, cv::COLOR_GRAY2RGBA);
      break;
    case 2: {
      cv::Mat planes[2];
      cv::split(img, planes);
      cv::Mat four[4] = {planes[0], planes[0], planes[0], planes[1]};
      cv::merge(four, 4, out.rgba);
      out.hasAlpha = true;
      break;
    }
    case 3:
      cv::cvtColor(img, out.rgba, cv::COLOR_BGR2RGBA);
      break;
    case 4:
      cv::cvtColor(img, out.rgba, cv::COLOR_BGRA2RGBA);
      out.hasAlpha = true;
      break;
    default:
      throw HttpError(415, what + ": unsupported channel layout");
  }
  return out;
}

std::string encodeRgbaPng(const cv::Mat& rgba) {
  CV_Assert(rgba.type() == CV_8UC4);
  const norvan::ConstImageView view(rgba.data, rgba.cols, rgba.rows,
                                    static_cast<std::ptrdiff_t>(rgba.step));
  std::vector<std::uint8_t> buf;
  if (!norvan::encodePng(view, buf)) throw HttpError(500, "could not encode the result as PNG");
  return std::string(buf.begin(), buf.end());
}

}  // namespace norvan::server
