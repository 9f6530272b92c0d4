// The development server as a real process on a free port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Binding to port 0 on loopback lets the kernel pick a free port, read back with getsockname; the
// socket is closed so the server can bind the same number.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

class DevServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id, so separate test processes each get their own
    // folder.
    root_ = fs::temp_directory_path() / ("norvan-devserver-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "fonts");
    std::ofstream(root_ / "index.html") << "<!doctype html><title>x</title>";
    std::ofstream(root_ / "fonts" / "inter.css") << "@font-face{}";
    std::ofstream(root_ / "100%41.txt") << "percent in the name";
    std::ofstream(root_ / "100A.txt") << "decoded twice";
    // secret.txt sits one level above root, so any path that escapes the folder would reach it.
    std::ofstream(root_.parent_path() / "secret.txt") << "secret";
    port_ = freePort();
    pid_ = ::fork();
    // In the child, exec replaces the process with the server at NORVAN_DEVSERVER; 127 is the exit
    // code when exec fails.
    if (pid_ == 0) {
      const std::string port = std::to_string(port_);
      ::execl(NORVAN_DEVSERVER, NORVAN_DEVSERVER, port.c_str(), root_.c_str(), nullptr);
      ::_exit(127);
    }
    httplib::Client client("127.0.0.1", port_);
    // Polls up to 100 times at 50 ms, about five seconds, until the server answers.
    for (int i = 0; i < 100 && !client.Get("/"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  void TearDown() override {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The server's SIGTERM handler stops its listen loop, so its main returns 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGTERM stops it cleanly";
    fs::remove_all(root_);
    fs::remove(root_.parent_path() / "secret.txt");
  }
  fs::path root_;
  int port_ = 0;
  pid_t pid_ = 0;
};

}  // namespace

TEST_F(DevServer, ServesFilesWithoutCaching) {
  httplib::Client client("127.0.0.1", port_);
  for (const char* path : {"/", "/index.html", "/fonts/inter.css"}) {
    const auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->get_header_value("Cache-Control"),
              "no-store, no-cache, must-revalidate, max-age=0");
    EXPECT_EQ(res->get_header_value("Pragma"), "no-cache");
    EXPECT_EQ(res->get_header_value("Expires"), "0");
    EXPECT_FALSE(res->has_header("ETag"));
    EXPECT_FALSE(res->has_header("Last-Modified"));
  }
  EXPECT_EQ(client.Get("/fonts/inter.css")->get_header_value("Content-Type"),
            "text/css; charset=utf-8");
}

TEST_F(DevServer, StaysInsideItsFolder) {
  httplib::Client client("127.0.0.1", port_);
  // The server decodes %2e%2e to .. before resolve sees it, so all three escape attempts meet the
  // same check.
  for (const char* path :
       {"/missing.js", "/../secret.txt", "/%2e%2e/secret.txt", "/fonts/../../secret.txt"}) {
    const auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
  }
}

TEST_F(DevServer, DecodesThePathOnce) {
  httplib::Client client("127.0.0.1", port_);
  // %25 decodes to '%', leaving 100%41.txt, which must not be decoded a second time into 100A.txt.
  const auto res = client.Get("/100%2541.txt");  // the file named "100%41.txt"
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "percent in the name");
  const auto spaced = client.Get("/100%41.txt");  // the file named "100A.txt"
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->body, "decoded twice");
}
