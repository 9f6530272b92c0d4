/*
 * Checks that norvan::contentTypeFor turns a path and its leading bytes into a MIME type:
 * extensions match in any letter case, and the .task cases show the bytes deciding the type, with
 * application/octet-stream as the fallback.
 */
#include <gtest/gtest.h>

#include "mime.hpp"

TEST(Mime, ByExtensionThenBySignature) {
  struct Case {
    const char* path;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"index.html", "", "text/html; charset=utf-8"},
      {"assets/mp/vision_bundle.mjs", "", "text/javascript; charset=utf-8"},
      {"FONTS/INTER.WOFF2", "", "font/woff2"},
      {"presets_vn.json", "", "application/json"},
      {"assets/mp/wasm/vision_wasm_internal.wasm", "", "application/wasm"},
      {"assets/mp/face_landmarker.task", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"assets/mp/face_landmarker.task", "PK\3\4", "application/octet-stream"},
      {".png", "", "application/octet-stream"},  // a leading dot is not an extension
  };
  // Appending the path to each expectation names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(norvan::contentTypeFor(c.path, c.bytes), c.type) << c.path;
}
