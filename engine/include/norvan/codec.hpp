// Fast lossless PNG encoder for page-made images.
//
// Built for speed rather than size: rows are filtered with Up (Sub on the
// first row), and each slice of whole filtered rows, about 2 MiB (at least one
// row), becomes one deflate block with its own Huffman code over literals and
// runs of zero bytes (distance-1 repeats: what flat areas become after the Up
// filter). A slice that would not shrink is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "norvan/core.hpp"

namespace norvan {

/// Upper bound of the encoded size of a w x h RGBA image, in bytes.
std::size_t pngMaxSize(int width, int height);

/// An encoded image; the buffer is kept and reused by later encodes into it.
class PngBuffer {
 public:
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  friend bool encodePng(ConstImageView img, PngBuffer& out);
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

/// Encodes an 8-bit RGBA image (colour type 6, straight alpha) as PNG into
/// `out`. Returns false (and leaves `out` empty) for an empty image or a size
/// PNG cannot hold (more than 2^30 bytes of filtered rows).
bool encodePng(ConstImageView img, PngBuffer& out);

/// The same, into a vector (a copy of the encoded bytes).
bool encodePng(ConstImageView img, std::vector<std::uint8_t>& out);

/// CRC-32 (ISO 3309, as used by PNG) continuing from `crc` (start with 0).
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n);

/// Adler-32 (as used by zlib) continuing from `adler` (start with 1).
std::uint32_t adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t n);

}  // namespace norvan
