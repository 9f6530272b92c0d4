// The built server attacked as a hostile local page or process would: each
// attack gets its 4xx quickly, memory stays bounded, /health keeps answering,
// slow clients cannot starve it and a burst of uploads gets JSON answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "test_server.hpp"

namespace norvan::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

const std::string kBoundary = "attackboundary";

// Builds a single-part form whose file field holds bytes, framed by kBoundary and closed by the
// final boundary line.
std::string multipart(const std::string& bytes, const std::string& filename = "photo.png") {
  return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
         filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" +
         kBoundary + "--\r\n";
}

const std::string kFormType = "multipart/form-data; boundary=" + kBoundary;

// A form whose file part inflates to `inflated` zero bytes, gzip-compressed.
std::string gzipBomb(std::size_t inflated) {
  z_stream z{};
  // Window bits 31 asks zlib for a gzip wrapper instead of a raw zlib stream, at level 9 and
  // memory level 9.
  deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  // Output starts at 1 MiB and doubles whenever less than 64 KiB of room is left before a deflate
  // call.
  std::string out(1 << 20, '\0');
  std::size_t used = 0;
  const auto feed = [&](const std::string& in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    // The loop ends once all input is consumed, except under Z_FINISH, where a full output buffer
    // means deflate has more to flush and must be called again.
    do {
      if (used + 65536 > out.size()) out.resize(out.size() * 2);
      z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      z.avail_out = static_cast<uInt>(out.size() - used);
      deflate(&z, flush);
      used = out.size() - z.avail_out;
    } while (z.avail_in > 0 || (flush == Z_FINISH && z.avail_out == 0));
  };
  const std::string whole = multipart("");
  // Splitting at the closing boundary places the zeros inside the file part, so the inflated form
  // stays well formed.
  const auto split = whole.find("\r\n--" + kBoundary + "--");
  feed(whole.substr(0, split), Z_NO_FLUSH);
  const std::string zeros(1 << 20, '\0');
  // One 1 MiB block is fed per whole MiB of inflated, so 1 << 30 gives 1024 blocks, and any
  // remainder under 1 MiB is dropped.
  for (std::size_t k = 0; k < inflated >> 20; ++k) feed(zeros, Z_NO_FLUSH);
  feed(whole.substr(split), Z_FINISH);
  deflateEnd(&z);
  out.resize(used);
  return out;
}

// Appends the low two bytes of v in little-endian order; le32 builds on it, low half first.
void le16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void le32(std::string& s, unsigned v) {
  le16(s, v & 0xFFFF);
  le16(s, v >> 16);
}

// A WebP header that libwebp rejects, with a DICOM file behind it (with or
// without a pixel-data element): OpenCV would hand it to its DICOM decoder.
std::string dicomPolyglot(bool pixelData) {
  // The RIFF header declares 1000 bytes and a VP8X chunk of length 0; the remaining bytes are zero
  // up to offset 128, where the DICM tag follows.
  std::string s = "RIFF";
  le32(s, 1000);
  s += "WEBPVP8X";
  le32(s, 0);
  s += std::string(4, '\0');
  s += std::string("\x01\0\0\x01\0\0", 6);
  s.resize(128, '\0');
  s += "DICM";
  // Writes one explicit-VR element: group and element numbers, the two-letter VR, then the length,
  // which is 16 bits for most VRs but two reserved bytes and 32 bits for OW, followed by the
  // value.
  const auto element = [&](unsigned group, unsigned el, const char* vr, const std::string& v) {
    le16(s, group);
    le16(s, el);
    s += vr;
    if (std::string(vr) == "OW") {
      le16(s, 0);
      le32(s, static_cast<unsigned>(v.size()));
    } else {
      le16(s, static_cast<unsigned>(v.size()));
    }
    s += v;
  };
  std::string u16;
  le16(u16, 30000);
  element(2, 0x10, "UI", std::string("1.2.840.10008.1.2.1\0", 20));
  element(0x28, 0x10, "US", u16);
  element(0x28, 0x11, "US", u16);
  // The two variants differ only by this 16-byte OW element, and both must get the same 415.
  if (pixelData) element(0x7FE0, 0x10, "OW", std::string(16, '\0'));
  return s;
}

// 16x16 pixels declared with one 16000x16000 tile.
std::string tiffTileBomb() {
  // A little-endian TIFF header with its first directory at offset 8, followed by ten 12-byte
  // entries.
  std::string s("II*\0", 4);
  le32(s, 8);
  const unsigned entries[][4] = {
      {256, 3, 1, 16}, {257, 3, 1, 16},    {258, 3, 1, 8},     {259, 3, 1, 1},   {262, 3, 1, 1},
      {277, 3, 1, 1},  {322, 4, 1, 16000}, {323, 4, 1, 16000}, {324, 4, 1, 200}, {325, 4, 1, 16}};
  le16(s, 10);
  for (const auto& e : entries) {
    le16(s, e[0]);
    le16(s, e[1]);
    le32(s, e[2]);
    // Type 3 values are written as 16 bits plus two zero bytes and the others as 32 bits, so every
    // value field is four bytes.
    if (e[1] == 3) {
      le16(s, e[3]);
      le16(s, 0);
    } else {
      le32(s, e[3]);
    }
  }
  le32(s, 0);
  // A zero next-directory offset ends the chain, and the file is then padded to 1024 bytes with
  // 0x10.
  s.resize(1024, '\x10');
  return s;
}

// A real 32x32 JPEG whose frame header claims 10000x10000, padded to 4 KB
// and properly ended.
std::string lyingJpeg() {
  cv::Mat small(32, 32, CV_8UC3, cv::Scalar(40, 120, 200));
  std::vector<unsigned char> buf;
  cv::imencode(".jpg", small, buf);
  std::string s(buf.begin(), buf.end());
  // Walks the segments from offset 2, just past the start marker; each big-endian length at i + 2
  // counts its own two bytes, so the next marker sits at i + 2 + length.
  for (std::size_t i = 2; i + 9 < s.size();) {
    const auto marker = static_cast<unsigned char>(s[i + 1]);
    // In the 0xC0 frame header, bytes 5 to 8 hold the two 16-bit big-endian dimensions; both are
    // set to 10000, high byte first.
    if (marker == 0xC0) {
      s[i + 5] = s[i + 7] = static_cast<char>(10000 >> 8);
      s[i + 6] = s[i + 8] = static_cast<char>(10000 & 0xFF);
      break;
    }
    i += 2 + (static_cast<unsigned char>(s[i + 2]) << 8 | static_cast<unsigned char>(s[i + 3]));
  }
  // Drops the two-byte end marker, pads with zeros to 4094 bytes and appends the marker again,
  // giving exactly 4096 bytes.
  s.resize(s.size() - 2);
  s.resize(4094, '\0');
  return s + "\xFF\xD9";
}

bool healthAnswers(const ServerProcess& server) {
  // Connect and read timeouts of 0.8 s make a stalled server count as not answering rather than
  // hanging the test.
  httplib::Client c("127.0.0.1", server.port());
  c.set_connection_timeout(0, 800'000);
  c.set_read_timeout(0, 800'000);
  auto r = c.Get("/health");
  return r && r->status == 200;
}

TEST(Attacks, EachGetsItsRefusalQuicklyWithBoundedMemoryAndHealthAnswering) {
  // Uploads are capped at 32 MB here, so the 40 MiB declared body and the chunked stream of up to
  // 100 MiB both cross the limit.
  ServerProcess server({"--max-upload-mb", "32"});
  const std::string png = fixture("chelsea.png");
  struct Attack {
    const char* name;
    std::function<httplib::Result(httplib::Client&)> send;
    int status;
    const char* errorContains;
  };
  // Built once; the 415 expected for it rests on the Content-Encoding header, not on the body's
  // size.
  const std::string bomb = gzipBomb(std::size_t{1} << 30);
  const std::vector<Attack> attacks = {
      {"gzip body inflating to 1 GiB",
       [&](httplib::Client& c) {
         return c.Post("/adjust", {{"Content-Encoding", "gzip"}}, bomb, kFormType.c_str());
       },
       415, "Content-Encoding"},
      {"chunked body past the upload limit",
       [&](httplib::Client& c) {
         return c.Post(
             "/adjust",
             [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
               static const std::string block(1 << 20, 'x');
               if (sent == 0) {
                 const std::string head = multipart("");
                 sink.write(head.data(), head.find("\r\n--" + kBoundary + "--"));
               }
               if (sent++ < 100) return sink.write(block.data(), block.size());
               sink.done();
               return true;
             },
             kFormType.c_str());
       },
       413, "too large"},
      {"declared body past the upload limit",
       [&](httplib::Client& c) {
         return c.Post("/adjust", multipart(std::string(40 << 20, 'x')), kFormType.c_str());
       },
       413, "too large"},
      {"WebP header over a DICOM file",
       [&](httplib::Client& c) {
         return c.Post("/adjust", multipart(dicomPolyglot(false)), kFormType.c_str());
       },
       415, "WebP"},
      {"the same with a pixel-data element",
       [&](httplib::Client& c) {
         return c.Post("/adjust", multipart(dicomPolyglot(true)), kFormType.c_str());
       },
       415, "WebP"},
      {"TIFF of 16x16 with 16000x16000 tiles",
       [&](httplib::Client& c) {
         return c.Post("/adjust", multipart(tiffTileBomb(), "t.tif"), kFormType.c_str());
       },
       415, "tiles"},
      {"4 KB JPEG claiming 10000x10000",
       [&](httplib::Client& c) {
         return c.Post("/adjust", multipart(lyingJpeg(), "j.jpg"), kFormType.c_str());
       },
       400, "truncated"},
      {"body sent to a path that does not exist",
       [&](httplib::Client& c) { return c.Post("/no-such-op", multipart(png), kFormType.c_str()); },
       404, "no such endpoint"},
  };
  // Each case runs on a fresh client and must get its status and error text within 10 s, with the
  // process still up and /health answering right after.
  for (const auto& attack : attacks) {
    SCOPED_TRACE(attack.name);
    auto c = server.client();
    const auto start = Clock::now();
    auto r = attack.send(c);
    ASSERT_TRUE(r) << "no reply: " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, attack.status) << r->body;
    EXPECT_NE(jsonError(r->body).find(attack.errorContains), std::string::npos) << r->body;
    EXPECT_LT(secondsSince(start), 10.0);
    ASSERT_TRUE(server.running());
    EXPECT_TRUE(healthAnswers(server));
  }
  // The refused bodies were never inflated, kept or decoded.
  EXPECT_LT(server.peakRssMb(), 400);
}

TEST(Attacks, RangeOnAnImageReplyIsIgnored) {
  ServerProcess server;
  auto c = server.client();
  // The Range header lists 1001 overlapping ranges, yet the reply must be the plain 200 PNG, byte
  // for byte identical to the reply without the header.
  std::string ranges = "bytes=0-";
  for (int i = 0; i < 1000; ++i) ranges += ",0-";
  auto plain = c.Post("/adjust", multipart(fixture("chelsea.png")), kFormType.c_str());
  auto ranged =
      c.Post("/adjust", {{"Range", ranges}}, multipart(fixture("chelsea.png")), kFormType.c_str());
  ASSERT_TRUE(plain && ranged);
  EXPECT_EQ(ranged->status, 200);
  EXPECT_EQ(ranged->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(ranged->body, plain->body);
}

TEST(Attacks, AnImageBeyondTheMemoryBudgetIsRefusedBeforeDecoding) {
  // With a 16 MB budget, a 1600x1200 photo gets a 413 naming its size, and the small fixture still
  // gets a 200 afterwards.
  ServerProcess server({"--memory-mb", "16"});
  auto c = server.client();
  cv::Mat big(1200, 1600, CV_8UC3, cv::Scalar(10, 200, 30));
  std::vector<unsigned char> buf;
  cv::imencode(".png", big, buf);
  auto r = c.Post("/adjust", multipart(std::string(buf.begin(), buf.end())), kFormType.c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_NE(jsonError(r->body).find("1600x1200"), std::string::npos) << r->body;
  auto small = c.Post("/adjust", multipart(fixture("chelsea.png")), kFormType.c_str());
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
}

// Opens a raw TCP connection to the loopback port and returns -1 if connect fails.
int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(Connections, SlowClientsDoNotBlockHealthAndAreCutOff) {
  ServerProcess server;
  // Far more clients than the old pool had threads, each dribbling its head
  // one byte a second.
  std::vector<int> slow;
  for (int i = 0; i < 80; ++i) {
    const int fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    slow.push_back(fd);
  }
  const std::string head = "GET /health HTTP/1.1\r\nHost: x\r\nX-Slow: ";
  int healthy = 0, probes = 0;
  const auto start = Clock::now();
  // Each round sends the next byte of the head to every slow socket, wrapping at its end, so no
  // head ever reaches a blank line; five health probes 150 ms apart follow, and every one must
  // succeed over the 8 s.
  for (std::size_t k = 0; secondsSince(start) < 8; ++k) {
    // MSG_NOSIGNAL stops a write to a socket the server has closed from raising SIGPIPE and ending
    // the test process.
    for (const int fd : slow) send(fd, &head[k % head.size()], 1, MSG_NOSIGNAL);
    for (int i = 0; i < 5; ++i, ++probes) {
      healthy += healthAnswers(server);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }
  EXPECT_EQ(healthy, probes);
  // Past the head deadline the server has closed every slow connection.
  int closed = 0;
  for (const int fd : slow) {
    char byte;
    // The 1 s receive timeout lets the loop drain whatever the server sent; end of stream or a
    // reset counts as closed, while a timeout does not.
    timeval tv{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string reply;
    ssize_t n;
    while ((n = recv(fd, &byte, 1, 0)) > 0) reply += byte;
    closed += n == 0 || (n < 0 && errno == ECONNRESET);
    close(fd);
  }
  EXPECT_EQ(closed, static_cast<int>(slow.size()));
}

TEST(Connections, ABurstOfUploadsGetsOnlyResultsAndJsonBusyReplies) {
  // With two workers and a queue of four, far more of the 100 uploads arrive at once than can be
  // worked or queued.
  ServerProcess server({"--threads", "2", "--queue", "4"});
  // Random noise compresses poorly, so each 1200x900 PNG upload is large.
  cv::Mat noise(900, 1200, CV_8UC3);
  cv::randu(noise, 0, 255);
  std::vector<unsigned char> buf;
  cv::imencode(".png", noise, buf);
  const std::string body = multipart(std::string(buf.begin(), buf.end()));
  std::mutex mutex;
  std::map<std::string, int> outcomes;
  bool busyIsJson = true;
  std::vector<std::thread> clients;
  for (int i = 0; i < 100; ++i) {
    clients.emplace_back([&] {
      auto c = server.client();
      auto r = c.Post("/adjust", body, kFormType.c_str());
      std::lock_guard lock(mutex);
      if (!r) {
        ++outcomes["no reply: " + httplib::to_string(r.error())];
        return;
      }
      ++outcomes[std::to_string(r->status)];
      // Every 503 must carry a JSON error and a Retry-After header for busyIsJson to stay true.
      if (r->status == 503)
        busyIsJson = busyIsJson && !jsonError(r->body).empty() && r->has_header("Retry-After");
    });
  }
  for (auto& t : clients) t.join();
  // operator[] gives 0 for a missing key; requiring 200 plus 503 to reach 100 rules out any other
  // status and any dropped connection.
  int answered = outcomes["200"] + outcomes["503"];
  std::string summary;
  for (const auto& [what, count] : outcomes) summary += what + " x" + std::to_string(count) + "; ";
  EXPECT_EQ(answered, 100) << summary;
  EXPECT_GT(outcomes["200"], 0) << summary;
  EXPECT_TRUE(busyIsJson);
  EXPECT_TRUE(healthAnswers(server));
}

}  // namespace
}  // namespace norvan::server::testing
