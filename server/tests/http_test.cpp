// The server's general contract over real HTTP: status routes, JSON errors,
// limits, bad input, CORS and the command line.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "http/errors.hpp"
#include "http/form.hpp"
#include "http/image_io.hpp"
#include "http/options.hpp"
#include "test_server.hpp"

namespace norvan::server::testing {
namespace {

// One server, built on first call and kept until the test binary exits, serves every test here
// that needs default options; tests that change a limit start their own TestServer instead.
TestServer& sharedServer() {
  static TestServer server;
  return server;
}

// Both status routes must answer 200. The capabilities body is matched only as a prefix:
// rfind(prefix, 0) can only match at position 0, so fields after "expand" may change without
// breaking this test.
TEST(Status, HealthAndCapabilitiesAnswerHonestly) {
  auto c = sharedServer().client();
  auto health = c.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  auto caps = c.Get("/capabilities");
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->status, 200);
  // The model flags first; what the classical routes run follows them.
  EXPECT_EQ(
      caps->body.rfind(
          R"({"device":"cpu","sam":false,"lama":false,"face_mesh":false,"diffusion_engine":false,"expand":"reflect-blur",)",
          0),
      0u)
      << caps->body;
}

// With no models loaded, the gender route still answers 200 but with ok false, while face-mesh
// answers 503 with a JSON error and must not contain a "found" key at all.
TEST(Status, ModelBackedAnalysesRefuseRatherThanGuess) {
  auto c = sharedServer().client();
  auto gender = c.Post("/portrait/gender", {filePart("file", fixture("astronaut.png"))});
  ASSERT_TRUE(gender);
  EXPECT_EQ(gender->status, 200);
  EXPECT_EQ(gender->body, R"({"ok":false})");
  // A transient failure, never "found": false for a face it cannot see.
  auto mesh = c.Post("/face-mesh", {filePart("file", fixture("astronaut.png"))});
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->status, 503);
  // The test requires only some non-empty error text here, not a particular message.
  EXPECT_NE(jsonError(mesh->body), "");
  EXPECT_EQ(mesh->body.find("found"), std::string::npos);
}

// An unknown path gets 404, and a known route called with GET gets 405. Both bodies are JSON, and
// the 405 message names the method and the encoding the route expects.
TEST(Errors, UnknownPathsAndWrongMethodsGetJson) {
  auto c = sharedServer().client();
  auto missing = c.Get("/no-such-thing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_NE(jsonError(missing->body), "");
  auto wrongMethod = c.Get("/adjust");
  ASSERT_TRUE(wrongMethod);
  EXPECT_EQ(wrongMethod->status, 405);
  EXPECT_EQ(jsonError(wrongMethod->body), "use POST with a multipart form");
}

TEST(Errors, EmptyFormHealthCheckOfAutoEnhanceIsA400) {
  auto c = sharedServer().client();
  // What the page's FormData probe sends: a multipart body with no parts.
  auto r = c.Post("/auto-enhance", "--b--\r\n", "multipart/form-data; boundary=b");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  EXPECT_NE(jsonError(r->body), "") << r->body;
  // A form holding only a strength field is refused too, and the message must name the missing
  // field with its quotes, as "file".
  auto onlyStrength = c.Post("/auto-enhance", {field("strength", "1.0")});
  ASSERT_TRUE(onlyStrength);
  EXPECT_EQ(onlyStrength->status, 400);
  EXPECT_NE(jsonError(onlyStrength->body).find("\"file\""), std::string::npos);
  // An empty body in a non-multipart encoding is also a 400, not a 405 or 415.
  auto noBody = c.Post("/auto-enhance", "", "application/x-www-form-urlencoded");
  ASSERT_TRUE(noBody);
  EXPECT_EQ(noBody->status, 400);
}

// Builds just enough of a PNG for the header check: the signature, an IHDR chunk of length 13
// holding the given width and height, a zeroed CRC, and 64 filler bytes. For w=60000 the four
// width bytes are 00 00 EA 60.
std::string pngDeclaring(std::uint32_t w, std::uint32_t h) {
  std::string s = "\x89PNG\r\n\x1a\n";
  s += std::string("\0\0\0\x0dIHDR", 8);
  for (std::uint32_t v : {w, h})
    for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
  // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace all 0.
  s += std::string("\x08\x06\0\0\0", 5);
  s += std::string(4, '\0');  // CRC, never checked: the size is refused first
  s += std::string(64, '\x55');
  return s;
}

// One row of the bad-input table: the route, the form to post, the status expected, and a
// substring the JSON error must contain. The name only labels failures through SCOPED_TRACE.
struct BadInput {
  const char* name;
  const char* path;
  httplib::MultipartFormDataItems form;
  int status;
  const char* errorContains;
};

// Every row goes to the shared server. After each reply the test checks that /health still answers
// 200, so a crash or hang caused by one bad upload fails at that row, not at some later test.
TEST(Errors, BadInputGetsAClearJsonErrorAndTheServerStaysUp) {
  const std::string jpeg = fixture("coffee-orient6.jpg");
  const std::string png = fixture("chelsea.png");
  // The header-only rows differ on purpose. 60000x60000 is over the pixel limit, and the message
  // echoes the dimensions. 2^32-1 on each side has a product that does not fit in 32 bits, yet it
  // must still be refused with a message about pixels. A zero width is a 400, not a 413. The lens
  // row expects the engine's range in the message.
  const std::vector<BadInput> table = {
      {"zero-byte file", "/adjust", {filePart("file", "")}, 400, "empty file"},
      {"truncated JPEG",
       "/adjust",
       {filePart("file", jpeg.substr(0, jpeg.size() / 2))},
       400,
       "truncated"},
      {"JPEG cut inside its header",
       "/adjust",
       {filePart("file", jpeg.substr(0, 40))},
       400,
       "truncated"},
      {"truncated PNG",
       "/effects",
       {filePart("file", png.substr(0, png.size() / 3))},
       400,
       "corrupt"},
      {"text file named .jpg",
       "/adjust",
       {filePart("file", "hello, this is not a photo\n", "photo.jpg", "image/jpeg")},
       415,
       "not an image"},
      {"PNG header declaring 60000x60000",
       "/adjust",
       {filePart("file", pngDeclaring(60000, 60000))},
       413,
       "60000x60000"},
      {"PNG header declaring 2^32-1 on each side",
       "/adjust",
       {filePart("file", pngDeclaring(0xFFFFFFFF, 0xFFFFFFFF))},
       413,
       "pixels"},
      {"PNG header declaring a zero width",
       "/adjust",
       {filePart("file", pngDeclaring(0, 10))},
       400,
       "empty image"},
      {"GIF is recognised but not decoded",
       "/adjust",
       {filePart("file", std::string("GIF89a\x10\0\x10\0", 10) + std::string(40, '\0'))},
       415,
       "GIF"},
      {"missing file", "/adjust", {field("exposure", "10")}, 400, "\"file\""},
      {"file sent as text", "/adjust", {field("file", "abc")}, 415, "not an image"},
      {"out-of-range number",
       "/adjust",
       {filePart("file", png), field("exposure", "140")},
       400,
       "\"exposure\""},
      {"not a number",
       "/effects",
       {filePart("file", png), field("grain", "lots")},
       400,
       "\"grain\""},
      {"comma decimal",
       "/adjust",
       {filePart("file", png), field("contrast", "0,5")},
       400,
       "\"contrast\""},
      {"strength above 1",
       "/auto-enhance",
       {filePart("file", png), field("strength", "1.5")},
       400,
       "\"strength\""},
      {"unknown shape",
       "/local-adjust",
       {filePart("file", png), field("shape", "square")},
       400,
       "\"shape\""},
      {"missing shape", "/local-adjust", {filePart("file", png)}, 400, "\"shape\""},
      {"bad switch",
       "/lens",
       {filePart("file", png), field("crop_lock", "maybe")},
       400,
       "\"crop_lock\""},
      {"a lens field under the API's name, checked against the engine's range",
       "/lens",
       {filePart("file", png), field("ca", "150")},
       400,
       "\"ca\" must be a number from -100 to 100"},
      {"rotation beyond 15 degrees",
       "/perspective",
       {filePart("file", png), field("rotate", "20")},
       400,
       "\"rotate\""},
      {"colour match without ref", "/color-match", {filePart("file", png)}, 400, "\"ref\""},
      {"corrupt ref",
       "/color-match",
       {filePart("file", png), filePart("ref", png.substr(0, 100), "ref.png")},
       400,
       "\"ref\""},
      {"analysis of a non-image", "/analyze", {filePart("file", "%PDF-1.4")}, 415, "not an image"},
  };
  auto c = sharedServer().client();
  for (const auto& row : table) {
    // Adds the row name to every failure reported in this iteration.
    SCOPED_TRACE(row.name);
    auto r = c.Post(row.path, row.form);
    ASSERT_TRUE(r) << "no reply";
    EXPECT_EQ(r->status, row.status) << r->body;
    // Error replies must be JSON too, not only the successful ones.
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    const std::string error = jsonError(r->body);
    // A substring match, so each row needs only a distinctive part of its message.
    EXPECT_NE(error.find(row.errorContains), std::string::npos) << r->body;
    auto health = c.Get("/health");
    ASSERT_TRUE(health);
    // ASSERT rather than EXPECT: the loop stops at the first row that takes the server down, since
    // later rows would only repeat the failure.
    ASSERT_EQ(health->status, 200);
  }
}

// A dedicated server with a 1 MB limit receives a 2 MiB body. The reply must be a JSON 413 saying
// "too large", and the server must go on answering health afterwards.
TEST(Errors, BodyOverTheUploadLimitIs413) {
  ServerOptions o = TestServer::defaults();
  o.maxUploadMb = 1;
  TestServer small(o);
  auto c = small.client();
  const std::string big(2 * 1024 * 1024, 'x');
  auto r = c.Post("/adjust", {filePart("file", big)});
  ASSERT_TRUE(r) << "no reply";
  EXPECT_EQ(r->status, 413);
  EXPECT_NE(jsonError(r->body).find("too large"), std::string::npos) << r->body;
  auto health = c.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

// The limit of 100*100 = 10000 pixels is far below chelsea's 451x300 = 135300, so the upload is
// refused with 413, and the message quotes the photo's dimensions.
TEST(Errors, PixelLimitIsCheckedAgainstTheHeader) {
  ServerOptions o = TestServer::defaults();
  o.maxPixels = 100 * 100;
  TestServer small(o);
  auto c = small.client();
  auto r = c.Post("/adjust", {filePart("file", fixture("chelsea.png"))});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_NE(jsonError(r->body).find("451x300"), std::string::npos) << r->body;
}

// A preflight from an allowed origin gets 204, with that origin echoed, POST among the allowed
// methods, and the requested headers echoed back. An origin not on the list gets no CORS headers
// at all.
TEST(Cors, PreflightAndRepliesCarryTheAllowedOriginOnly) {
  auto c = sharedServer().client();
  httplib::Headers asked = {{"Origin", "http://127.0.0.1:8766"},
                            {"Access-Control-Request-Method", "POST"},
                            {"Access-Control-Request-Headers", "content-type"}};
  auto pre = c.Options("/retouch", asked);
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 204);
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:8766");
  EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Headers"), "content-type");

  // The second default origin is honoured on ordinary replies as well. X-Retouch-Engine is listed
  // in the expose header, so page script may read it.
  auto host = c.Get("/health", {{"Origin", "norvan://app"}});
  ASSERT_TRUE(host);
  EXPECT_EQ(host->get_header_value("Access-Control-Allow-Origin"), "norvan://app");
  EXPECT_EQ(host->get_header_value("Access-Control-Expose-Headers"), "X-Retouch-Engine");

  // Errors carry the headers too, or the page could not read the message.
  auto error = c.Get("/missing", {{"Origin", "http://127.0.0.1:8766"}});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:8766");

  // An origin outside the allowed list must get neither an allowed origin nor a list of methods.
  auto stranger = c.Options(
      "/adjust", {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "POST"}});
  ASSERT_TRUE(stranger);
  EXPECT_FALSE(stranger->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(stranger->has_header("Access-Control-Allow-Methods"));
}

// EXIF orientation 6 swaps width and height. Checking that cols is 600 and rows is 400 shows the
// rotation was applied, not just read.
TEST(Decoding, JpegExifOrientationAndAlphaAreHonoured) {
  // Stored 400x600 with "rotate 90 clockwise": the browser shows 600x400.
  const DecodedImage jpeg = decodeImage(fixture("coffee-orient6.jpg"), 100'000'000, "file");
  EXPECT_EQ(jpeg.rgba.cols, 600);
  EXPECT_EQ(jpeg.rgba.rows, 400);
  EXPECT_FALSE(jpeg.hasAlpha);
  // Oriented pixels match the upright original (JPEG quality 90).
  const cv::Mat upright = fixtureRgba("coffee.png");
  // The L1 norm divided by the pixel count and by 4 channels gives the mean absolute error per
  // channel value. A bound of 6 allows for JPEG loss but not for a wrong rotation.
  EXPECT_LT(cv::norm(jpeg.rgba, upright, cv::NORM_L1) / upright.total() / 4, 6.0);

  cv::Mat rgba = fixtureRgba("chelsea.png");
  // The 50x40 corner gets alpha 0 behind a non-zero colour. The decoder must report alpha and keep
  // even the hidden RGB exactly, since NORM_INF 0 allows no difference.
  rgba(cv::Rect(0, 0, 50, 40)).setTo(cv::Scalar(10, 20, 30, 0));
  const DecodedImage png = decodeImage(pngBytes(rgba), 100'000'000, "file");
  EXPECT_TRUE(png.hasAlpha);
  EXPECT_EQ(cv::norm(png.rgba, rgba, cv::NORM_INF), 0);
}

// Re-encodes the fixture as BMP, TIFF and WebP. The sniffer must read 451x300 from each header,
// and the decoder must return exactly the same pixels.
TEST(Decoding, OtherFormatsDecodeToTheSamePixels) {
  const cv::Mat rgba = fixtureRgba("chelsea.png");
  cv::Mat bgr;
  // imencode takes OpenCV's BGR channel order, while the decoder is expected to give RGBA back.
  cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
  for (const char* ext : {".bmp", ".tiff", ".webp"}) {
    SCOPED_TRACE(ext);
    std::vector<unsigned char> buf;
    std::vector<int> params;
    // In OpenCV a WebP quality above 100 selects lossless encoding, which the exact comparison
    // needs. BMP and TIFF are lossless already.
    if (std::string(ext) == ".webp") params = {cv::IMWRITE_WEBP_QUALITY, 101};  // lossless
    ASSERT_TRUE(cv::imencode(ext, bgr, buf, params));
    const std::string bytes(buf.begin(), buf.end());
    const auto header = sniffImage(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 451);
    EXPECT_EQ(header->height, 300);
    const DecodedImage d = decodeImage(bytes, 100'000'000, "file");
    EXPECT_EQ(cv::norm(d.rgba, rgba, cv::NORM_INF), 0);
  }
}

// Cuts each file at fixed offsets and at a quarter, a half and one byte short of its full length.
// Each cut must either decode to an 8-bit RGBA image or throw an HttpError with a 4xx status. Any
// other exception fails the test.
TEST(Decoding, EveryTruncationOfEveryFormatIsRefusedOrDecodedNeverFatal) {
  const cv::Mat rgba = fixtureRgba("chelsea.png");
  cv::Mat bgr;
  cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
  std::vector<std::string> files = {fixture("coffee-orient6.jpg"), pngBytes(rgba)};
  for (const char* ext : {".bmp", ".tiff", ".webp"}) {
    std::vector<unsigned char> buf;
    ASSERT_TRUE(cv::imencode(ext, bgr, buf));
    files.emplace_back(buf.begin(), buf.end());
  }
  for (const auto& bytes : files) {
    // The format name only labels the trace.
    const auto format = formatName(sniffImage(bytes)->format);
    for (std::size_t cut :
         {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{30}, std::size_t{100},
          bytes.size() / 4, bytes.size() / 2, bytes.size() - 1}) {
      SCOPED_TRACE(std::string(format) + " cut at " + std::to_string(cut));
      try {
        const DecodedImage d =
            decodeImage(std::string_view(bytes).substr(0, cut), 100'000'000, "file");
        EXPECT_EQ(d.rgba.type(), CV_8UC4);  // some decoders fill the missing rows
      } catch (const HttpError& e) {
        EXPECT_GE(e.status(), 400);
        EXPECT_LT(e.status(), 500);
      }
    }
  }
}

// parseDecimal takes an optional sign, a leading or trailing dot, surrounding spaces and an
// exponent. It refuses empty text, commas, hex, nan, inf, repeated signs or dots, units, and
// 1e999, which is beyond the range of a double.
TEST(Form, NumbersAreGeneralDecimals) {
  struct Row {
    const char* text;
    std::optional<double> value;
  };
  const Row rows[] = {{"0.7", 0.7}, {"0.70", 0.7}, {"12", 12},   {"1.40", 1.4}, {"-35", -35},
                      {"+5", 5},    {".5", 0.5},   {"1.", 1},    {" 2.0 ", 2},  {"1e2", 100},
                      {"", {}},     {"1,5", {}},   {"0x10", {}}, {"nan", {}},   {"inf", {}},
                      {"-", {}},    {"1.2.3", {}}, {"12px", {}}, {"1e999", {}}, {"--1", {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto got = parseDecimal(row.text);
    // Presence is asserted first, so *row.value is only read when both sides hold a value.
    ASSERT_EQ(got.has_value(), row.value.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *row.value);
    }
  }
}

TEST(CommandLine, OptionsAndErrors) {
  const char* full[] = {"norvan-server",   "--host",
                        "0.0.0.0",         "--port=9000",
                        "--threads",       "3",
                        "--cors-origin",   "http://127.0.0.1:5000/",
                        "--cors-origin",   "norvan://app",
                        "--max-upload-mb", "64",
                        "--max-pixels",    "1000",
                        "--data-dir",      "/tmp/x"};
  // 16 is the number of entries in full. Both "--port=9000" and a flag followed by its value are
  // accepted. Repeated --cors-origin flags collect in order, with the trailing slash dropped.
  const auto parsed = parseCommandLine(16, full);
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->host, "0.0.0.0");
  EXPECT_EQ(parsed.options->port, 9000);
  EXPECT_EQ(parsed.options->workerCount(), 3);
  EXPECT_EQ(parsed.options->corsOrigins,
            (std::vector<std::string>{"http://127.0.0.1:5000", "norvan://app"}));
  EXPECT_EQ(parsed.options->maxUploadMb, 64);
  EXPECT_EQ(parsed.options->maxPixels, 1000);
  EXPECT_EQ(parsed.options->dataDir, "/tmp/x");

  const char* none[] = {"norvan-server"};
  const auto defaults = parseCommandLine(1, none);
  ASSERT_TRUE(defaults.options);
  EXPECT_EQ(defaults.options->port, 8799);
  EXPECT_EQ(defaults.options->host, "127.0.0.1");
  EXPECT_EQ(defaults.options->corsOrigins,
            (std::vector<std::string>{"http://127.0.0.1:8766", "norvan://app"}));
  EXPECT_EQ(defaults.options->maxPixels, 100'000'000);

  const char* help[] = {"norvan-server", "--help"};
  // --help yields no options and exit code 0, with usage text that mentions --cors-origin.
  const auto h = parseCommandLine(2, help);
  EXPECT_FALSE(h.options);
  EXPECT_EQ(h.exitCode, 0);
  EXPECT_NE(h.message.find("--cors-origin"), std::string::npos);

  // A port above 65535, zero threads, an unknown flag, and a flag missing its value each give no
  // options and exit code 2.
  for (std::vector<const char*> bad : {std::vector<const char*>{"s", "--port", "70000"},
                                       {"s", "--threads", "0"},
                                       {"s", "--bogus"},
                                       {"s", "--port"}}) {
    const auto r = parseCommandLine(static_cast<int>(bad.size()), bad.data());
    EXPECT_FALSE(r.options) << bad[1];
    EXPECT_EQ(r.exitCode, 2) << bad[1];
  }
}

}  // namespace
}  // namespace norvan::server::testing
