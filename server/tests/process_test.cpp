// The real executable as the studio and the end-to-end tests start it: a free
// port, /health, and a clean stop on SIGTERM and SIGINT.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

namespace {

// A forked server: its pid and the read end of a pipe carrying its stdout. A pid of -1 means the
// pipe could not be made.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child spawnServer(std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  // Only the child runs this branch. Its stdout becomes the pipe's write end, and both original
  // descriptors are closed. Exit code 127 signals that execv failed.
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    // argv needs non-const char*, which a named string's data() provides.
    static std::string bin = NORVAN_SERVER_BIN;
    argv.push_back(bin.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes its copy of the write end, so a read sees EOF once the child has exited.
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

int waitExit(pid_t pid) {
  // Polls up to 1000 times at 10 ms, about 10 s. It returns the exit code, -1 if a signal ended
  // the child, or -2 after forcing a SIGKILL.
  for (int i = 0; i < 1000; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -2;
}

TEST(Process, StartsOnAFreePortAndStopsCleanlyOnSignals) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    // With port 0 the system picks a free port. The server's first stdout line carries its URL,
    // and the port is parsed from it.
    Child child = spawnServer({"--port", "0", "--data-dir", ::testing::TempDir() + "/norvan-data",
                               "--cors-origin", "http://127.0.0.1:45678"});
    ASSERT_GT(child.pid, 0);
    char line[256] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, child.out));
    std::cmatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+))"))) << line;
    const int port = std::stoi(m[1]);

    httplib::Client c("127.0.0.1", port);
    auto health = c.Get("/health", {{"Origin", "http://127.0.0.1:45678"}});
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    // The allowed origin passed on the command line must be echoed back for a request from that
    // origin.
    EXPECT_EQ(health->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:45678");

    kill(child.pid, sig);
    // Exit code 0 means the signal was handled as a normal stop. Termination by the default signal
    // action would make waitExit return -1.
    EXPECT_EQ(waitExit(child.pid), 0);
    std::fclose(child.out);
  }
}

TEST(Process, HelpAndBadOptions) {
  Child help = spawnServer({"--help"});
  char line[256] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, help.out));
  EXPECT_NE(std::string(line).find("Usage: norvan-server"), std::string::npos);
  EXPECT_EQ(waitExit(help.pid), 0);
  std::fclose(help.out);

  Child bad = spawnServer({"--port", "banana"});
  // An option value that cannot be parsed must end the process with status 2.
  EXPECT_EQ(waitExit(bad.pid), 2);
  std::fclose(bad.out);
}

}  // namespace
