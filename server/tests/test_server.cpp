/*
 * Runs the server in two ways for tests. TestServer builds the App in this process, registers all
 * routes, binds, and listens on a background thread. ServerProcess forks and execs the built
 * executable and learns its port from the URL on the first stdout line. Both hand out loopback
 * httplib clients with 60 s read and write timeouts. The free helpers build multipart parts, load
 * fixtures, convert RGBA Mats to and from PNG bytes by swapping to and from OpenCV's BGR order,
 * and extract the error text from JSON replies.
 */
#include "test_server.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "routes/routes.hpp"

namespace norvan::server::testing {

ServerOptions TestServer::defaults() {
  ServerOptions o;
  // Port 0 lets the system pick a free port, so several servers can run side by side.
  o.port = 0;
  o.threads = 2;
  o.dataDir = ::testing::TempDir();
  o.accessLog = false;
  return o;
}

TestServer::TestServer(ServerOptions options) : app_(std::make_unique<App>(std::move(options))) {
  registerAllRoutes(*app_);
  // Binding happens before the listen thread starts. A failure throws from the constructor.
  if (!app_->bind()) throw std::runtime_error("test server could not bind");
  thread_ = std::thread([this] { app_->listen(); });
  // Ready when /health answers.
  for (int i = 0; i < 200; ++i) {
    if (auto r = client().Get("/health"); r && r->status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("test server did not come up");
}

TestServer::~TestServer() {
  // stop comes before join, because the thread runs listen.
  app_->stop();
  if (thread_.joinable()) thread_.join();
}

httplib::Client TestServer::client() const {
  httplib::Client c("127.0.0.1", port());
  c.set_read_timeout(60);
  c.set_write_timeout(60);
  return c;
}

ServerProcess::ServerProcess(std::vector<std::string> args) {
  // A server that refuses an upload closes while the client may still be
  // writing; that must fail the write, not end the test run.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // The fixed arguments come first, and the caller's arguments are appended after them.
  std::vector<std::string> argv = {
      NORVAN_SERVER_BIN, "--port",     "0",
      "--no-access-log", "--data-dir", ::testing::TempDir() + "/norvan-process-data"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    _exit(127);
  }
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  char line[256] = {};
  // Only the first line is read. It must contain the loopback URL, or the constructor throws.
  const bool got = std::fgets(line, sizeof line, out) != nullptr;
  std::fclose(out);
  std::cmatch m;
  if (!got || !std::regex_search(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+))")))
    throw std::runtime_error("norvan-server did not start");
  port_ = std::stoi(m[1]);
}

ServerProcess::~ServerProcess() {
  // A pid of 0 or less means there is no child to stop.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // After SIGTERM it waits up to 500 polls at 10 ms, about 5 s, then sends SIGKILL and reaps the
  // child with a blocking wait.
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

httplib::Client ServerProcess::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(60);
  c.set_write_timeout(60);
  return c;
}

bool ServerProcess::running() const {
  // With WNOHANG, waitpid returns 0 while the child is alive. Once the child has exited it is
  // reaped here, and later calls return false.
  return waitpid(pid_, nullptr, WNOHANG) == 0;
}

namespace {
// Finds the line that starts with the key and a colon. stol skips the padding and stops at " kB",
// and dividing by 1024 truncates to MB: for example "VmRSS:  204800 kB" gives 200. Returns -1 when
// the key is absent.
long statusMb(int pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1)) / 1024;
  return -1;
}
}  // namespace

long ServerProcess::rssMb() const {
  return statusMb(pid_, "VmRSS");
}

long ServerProcess::peakRssMb() const {
  return statusMb(pid_, "VmHWM");
}

std::string fixture(const std::string& name) {
  // The file is read in binary, so the bytes are sent unchanged. A missing fixture throws.
  std::ifstream in(std::string(NORVAN_FIXTURES) + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

httplib::MultipartFormData filePart(const std::string& name, std::string bytes,
                                    const std::string& filename, const std::string& type) {
  return {name, std::move(bytes), filename, type};
}

httplib::MultipartFormData field(const std::string& name, const std::string& value) {
  return {name, value, "", ""};
}

cv::Mat decodeRgba(const std::string& bytes) {
  // Wraps the string's bytes without copying. The const_cast is needed only because this Mat
  // constructor takes a non-const pointer.
  const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8U, const_cast<char*>(bytes.data()));
  cv::Mat img = cv::imdecode(raw, cv::IMREAD_UNCHANGED);
  // IMREAD_UNCHANGED keeps alpha. Any reply that does not decode to four channels, such as RGB or
  // grey, gives an empty Mat.
  if (img.empty() || img.channels() != 4) return {};
  cv::cvtColor(img, img, cv::COLOR_BGRA2RGBA);
  return img;
}

std::string pngBytes(const cv::Mat& rgba) {
  cv::Mat bgra;
  // OpenCV's encoder expects BGR order, so the channels are swapped first.
  cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
  std::vector<unsigned char> buf;
  cv::imencode(".png", bgra, buf);
  return {buf.begin(), buf.end()};
}

cv::Mat fixtureRgba(const std::string& name) {
  // IMREAD_COLOR drops any alpha in the file. BGR2RGBA then adds an opaque alpha of 255.
  cv::Mat bgr = cv::imread(std::string(NORVAN_FIXTURES) + "/" + name, cv::IMREAD_COLOR);
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  return rgba;
}

std::string jsonError(const std::string& body) {
  // Captures the string value of "error", including escaped characters. The re delimiter is needed
  // because the pattern itself contains )".
  static const std::regex re(R"re("error"\s*:\s*"((?:[^"\\]|\\.)*)")re");
  std::smatch m;
  if (!std::regex_search(body, m, re)) return "";
  std::string out;
  const std::string raw = m[1].str();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    out += raw[i];
  }
  return out;
}

}  // namespace norvan::server::testing
