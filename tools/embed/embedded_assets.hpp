#pragma once
// The asset table that norvan-embed generates: every file of the web build,
// Brotli-compressed, in one blob linked into the executable.
#include <cstdint>
#include <span>
#include <string_view>

namespace norvan::assets {

struct Entry {
  std::string_view path;  // root-relative without the leading slash, e.g. "fonts/inter.css"
  std::uint32_t offset;   // into blob()
  std::uint32_t compressedSize;
  std::uint32_t size;  // bytes once decompressed
};

// Sorted by path (byte order), so lookups can bisect.
std::span<const Entry> entries();
std::string_view blob();

}  // namespace norvan::assets
