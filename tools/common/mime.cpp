/*
 * Picks a content type from a file path's lowercased extension using a fixed table. Only when the
 * extension is missing or not listed does it look at the first bytes, where the WebAssembly magic
 * number gives application/wasm and anything else gives application/octet-stream.
 */
#include "mime.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace norvan {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kByExtension{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"svg", "image/svg+xml"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain; charset=utf-8"},
    {"map", "application/json"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"pdf", "application/pdf"},
}};

// Only '/' separates folders. A name whose only dot is its first character, like .env, has no
// extension, and fonts/Inter.WOFF2 gives woff2.
std::string lowerExtension(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

std::string contentTypeFor(std::string_view path, std::string_view bytes) {
  const std::string ext = lowerExtension(path);
  // A linear search in which the first equal entry wins.
  for (const auto& [e, type] : kByExtension) {
    if (e == ext) return std::string(type);
  }
  // Unknown extension (a model file, a data blob): the signature decides.
  if (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("\0asm", 4))
    return "application/wasm";
  return "application/octet-stream";
}

}  // namespace norvan
