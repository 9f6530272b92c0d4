#pragma once
// Content types of the page's files, shared by the host's asset handler and
// the development server so both serve the page the same way.
#include <string>
#include <string_view>

namespace norvan {

// The content type for a file path by its extension; when the extension is
// unknown the bytes decide (a WebAssembly module is application/wasm, any
// other data application/octet-stream).
std::string contentTypeFor(std::string_view path, std::string_view bytes);

}  // namespace norvan
