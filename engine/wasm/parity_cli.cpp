// norvan-engine-cli: runs one entry of the C interface natively, so that the
// browser tests can compare engine.wasm with the native build byte for byte.
//
//   norvan-engine-cli <entry> <width> <height> [p0,p1,...]  < rgba  > result
//
// The result is the processed RGBA, or the PNG bytes for `png_encode`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi.hpp"

namespace {

std::vector<double> parseList(const char* s) {
  std::vector<double> v;
  while (s && *s) {
    char* end = nullptr;
    v.push_back(std::strtod(s, &end));
    if (end == s) break;
    s = *end == ',' ? end + 1 : end;
  }
  v.resize(v.size() + 64, 0.0);  // entries read fixed layouts; missing values are 0
  return v;
}

int fail(const char* msg) {
  std::fprintf(stderr, "norvan-engine-cli: %s\n", msg);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: norvan-engine-cli <entry> <width> <height> [params]");
  const std::string entry = argv[1];
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > (1LL << 28)) return fail("bad size");
  const std::vector<double> p = parseList(argc > 4 ? argv[4] : "");
  std::vector<std::uint8_t> img(static_cast<std::size_t>(w) * h * 4);
  if (std::fread(img.data(), 1, img.size(), stdin) != img.size()) return fail("short input");

  int rc = 0;
  std::uint8_t* px = img.data();
  if (entry == "png_encode") {
    const int n = norvan_png_encode(px, w, h);
    if (n < 0) return fail("encode failed");
    std::fwrite(norvan_png_data(), 1, static_cast<std::size_t>(n), stdout);
    return 0;
  }
  if (entry == "apply_lut3") {
    std::vector<std::uint8_t> luts(768);
    for (int i = 0; i < 768; ++i) luts[i] = static_cast<std::uint8_t>(p[i]);
    rc = norvan_apply_lut3(px, w, h, luts.data());
  } else if (entry == "light_bake")
    rc = norvan_light_bake(px, w, h, p.data());
  else if (entry == "filter_chain")
    rc = norvan_filter_chain(px, w, h, p.data());
  else if (entry == "box_blur")
    rc = norvan_box_blur(px, w, h, p.data());
  else if (entry == "gaussian_blur")
    rc = norvan_gaussian_blur(px, w, h, p.data());
  else if (entry == "basic")
    rc = norvan_basic(px, w, h, p.data());
  else if (entry == "levels")
    rc = norvan_levels(px, w, h, p.data());
  else if (entry == "curve")
    rc = norvan_curve(px, w, h, p.data());
  else if (entry == "hsl")
    rc = norvan_hsl(px, w, h, p.data());
  else if (entry == "calibration")
    rc = norvan_calibration(px, w, h, p.data());
  else if (entry == "selective")
    rc = norvan_selective(px, w, h, p.data());
  else if (entry == "grade")
    rc = norvan_grade(px, w, h, p.data());
  else if (entry == "look")
    rc = norvan_look(px, w, h, p.data());
  else if (entry == "apply_gains")
    rc = norvan_apply_gains(px, w, h, p.data());
  else
    return fail("unknown entry");
  if (rc != 0) return fail("entry rejected its arguments");
  std::fwrite(img.data(), 1, img.size(), stdout);
  return 0;
}
