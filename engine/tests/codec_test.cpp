// The PNG encoder: decoded again by libpng (and checked by pngcheck when it is
// installed), the result must equal the input exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures.hpp"
#include "norvan/codec.hpp"

#ifdef NORVAN_HAVE_LIBPNG
#include <png.h>
#endif

namespace norvan {
namespace {

#ifdef NORVAN_HAVE_LIBPNG
// Decodes with libpng's simplified API into RGBA8; empty on any error.
Image decodeWithLibpng(const std::vector<std::uint8_t>& png, std::string& error) {
  // The simplified API needs a zeroed struct with its version set before reading.
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&pi, png.data(), png.size())) {
    error = pi.message;
    return {};
  }
  // The output format is set after the header is read, so libpng converts any stored format to
  // RGBA8.
  pi.format = PNG_FORMAT_RGBA;
  Image out(static_cast<int>(pi.width), static_cast<int>(pi.height));
  // A row stride of 0 asks libpng for tightly packed rows, which matches Image's pixel buffer.
  if (!png_image_finish_read(&pi, nullptr, out.pixels.data(), 0, nullptr)) {
    error = pi.message;
    return {};
  }
  return out;
}
#endif

// Every byte, alpha included, is noise, so the encoder sees no structure to compress.
Image noisyImage(int w, int h, std::uint64_t seed) {
  Image img(w, h);
  Noise n(seed);
  for (std::size_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = static_cast<std::uint8_t>(n.bits(i));
  return img;
}

// Every pixel has the same opaque colour.
Image flatImage(int w, int h) {
  Image img(w, h);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    img.pixels[i] = 30, img.pixels[i + 1] = 200, img.pixels[i + 2] = 90, img.pixels[i + 3] = 255;
  }
  return img;
}

TEST(Checksums, KnownValues) {
  const std::string s = "123456789";
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  // These are the standard check values for the ASCII digits one to nine.
  EXPECT_EQ(crc32(0, p, s.size()), 0xCBF43926u);
  EXPECT_EQ(adler32(1, p, s.size()), 0x091E01DEu);
  // Split input continues the same checksum.
  EXPECT_EQ(crc32(crc32(0, p, 4), p + 4, 5), 0xCBF43926u);
}

TEST(Checksums, Crc32MatchesTheDefinitionOnLongInput) {
  // Long inputs are split into interleaved streams and joined again: lengths
  // around the split threshold and uneven thirds, against a bit-at-a-time CRC.
  const Image noise = noisyImage(300, 100, 5);
  const std::uint8_t* d = noise.pixels.data();
  // The lengths sit at, just past and well past 12288, the split threshold the test's comment
  // refers to.
  for (std::size_t n :
       {std::size_t{12287}, std::size_t{12288}, std::size_t{12301}, std::size_t{120000}}) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= d[i];
      // This is the reflected polynomial, applied one bit at a time as the reference.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    // The reference starts all-ones and is inverted at the end, matching crc32 started from 0.
    EXPECT_EQ(crc32(0, d, n), ~c) << n;
    // Only inputs longer than 20011 bytes can be split there.
    if (n > 20011) {
      EXPECT_EQ(crc32(crc32(0, d, 20011), d + 20011, n - 20011), ~c) << n;
    }
  }
}

TEST(Checksums, Adler32MatchesTheDefinitionOnLongInput) {
  // Long enough for several reduction blocks, with odd split points.
  const Image noise = noisyImage(300, 100, 3);
  const std::uint8_t* d = noise.pixels.data();
  const std::size_t n = noise.pixels.size();
  std::uint32_t a = 1, b = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Adler sums are taken modulo 65521 after every byte, the plain definition.
    a = (a + d[i]) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(adler32(1, d, n), b << 16 | a);
  EXPECT_EQ(adler32(adler32(1, d, 30001), d + 30001, n - 30001), b << 16 | a);
  // All bytes at 255 push the running sums as high as possible between reductions.
  std::vector<std::uint8_t> ones(100000, 255);
  a = 1, b = 0;
  for (std::uint8_t v : ones) a = (a + v) % 65521, b = (b + a) % 65521;
  EXPECT_EQ(adler32(1, ones.data(), ones.size()), b << 16 | a);
}

TEST(PngEncoder, RoundTripsThroughLibpng) {
#ifndef NORVAN_HAVE_LIBPNG
  GTEST_SKIP() << "libpng not found";
#else
  struct Case {
    const char* why;
    Image img;
  };
  // The cases cover single rows and columns, alpha, incompressible noise, long runs, and the slice
  // cases their labels name.
  Case cases[] = {
      {"one pixel", test::pixelImage(1, 2, 3, 4)},
      {"one column", test::gradientImage(1, 37, 128)},
      {"one row", test::gradientImage(53, 1)},
      {"gradient with alpha", test::gradientImage(64, 48, 100)},
      {"noise does not compress and is stored", noisyImage(300, 200, 5)},
      {"flat colour is mostly repeats", flatImage(700, 500)},
      {"rows longer than a slice", test::gradientImage(600000, 2)},
      {"many slices", test::gradientImage(1024, 1400)},
  };
  std::vector<std::uint8_t> png;
  for (const Case& c : cases) {
    ASSERT_TRUE(encodePng(c.img.view(), png)) << c.why;
    // Every output must stay within the bound pngMaxSize promises for its dimensions.
    EXPECT_LE(png.size(), pngMaxSize(c.img.width, c.img.height)) << c.why;
    std::string err;
    const Image back = decodeWithLibpng(png, err);
    ASSERT_EQ(back.width, c.img.width) << c.why << ": " << err;
    ASSERT_EQ(back.height, c.img.height) << c.why;
    // The comparison is byte for byte over the whole RGBA buffer, alpha included.
    EXPECT_TRUE(back.pixels == c.img.pixels) << c.why;
  }
#endif
}

TEST(PngEncoder, FlatImagesShrinkAndNoiseStaysBounded) {
  std::vector<std::uint8_t> png;
  const Image flat = flatImage(700, 500);
  ASSERT_TRUE(encodePng(flat.view(), png));
  // The raw image is 700 x 500 x 4 = 1400000 bytes, so the flat PNG must be under 28000 bytes.
  EXPECT_LT(png.size(), flat.pixels.size() / 50);
  const Image noise = noisyImage(300, 200, 9);
  ASSERT_TRUE(encodePng(noise.view(), png));
  // Noise may grow past raw by at most 1% plus 200 bytes.
  EXPECT_LT(png.size(), noise.pixels.size() + noise.pixels.size() / 100 + 200);
}

TEST(PngEncoder, StridedViewEncodesOnlyItsPixels) {
  Image big = test::gradientImage(10, 6);
  // This is a 5x3 view starting at column 2, row 1 of a 10-wide image. Its stride of 40 bytes is
  // one full row of the parent.
  ConstImageView inner(big.pixels.data() + 4 * (10 + 2), 5, 3, 40);
  Image packed(5, 3);
  copyPixels(inner, packed.view());
  std::vector<std::uint8_t> a, b;
  ASSERT_TRUE(encodePng(inner, a));
  ASSERT_TRUE(encodePng(packed.view(), b));
  // A strided view must produce the same file as the packed copy.
  EXPECT_EQ(a, b);
}

TEST(PngEncoder, RejectsEmptyImages) {
  std::vector<std::uint8_t> png{1, 2, 3};
  // The buffer starts non-empty so the test can check that a failed encode clears it.
  EXPECT_FALSE(encodePng(ConstImageView{}, png));
  EXPECT_TRUE(png.empty());
}

TEST(PngEncoder, PassesPngcheck) {
  // The shell lookup returns non-zero when pngcheck is absent.
  if (std::system("command -v pngcheck >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pngcheck not installed";
  std::vector<std::uint8_t> png;
  const Image img = test::gradientImage(517, 300, 190);
  ASSERT_TRUE(encodePng(img.view(), png));
  const std::string path = ::testing::TempDir() + "norvan_codec_test.png";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
  // pngcheck -q prints only errors and exits 0 when the file is valid.
  EXPECT_EQ(std::system(("pngcheck -q " + path).c_str()), 0);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace norvan
