// norvan-server: the local processing server of Norvan Studio.
#include <malloc.h>
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "http/app.hpp"
#include "routes/routes.hpp"

int main(int argc, char** argv) {
  using namespace norvan::server;
  const ParsedCommandLine cmd = parseCommandLine(argc, argv);
  if (!cmd.options) {
    std::fputs(cmd.message.c_str(), cmd.exitCode == 0 ? stdout : stderr);
    return cmd.exitCode;
  }
  const ServerOptions& options = *cmd.options;

  // Image buffers are mapped and unmapped on their own, and few heaps are
  // kept, so that what a large request freed goes back to the system instead
  // of staying in the process.
  mallopt(M_MMAP_THRESHOLD, 2 << 20);
  mallopt(M_ARENA_MAX, 4);

  std::error_code ec;
  std::filesystem::create_directories(options.dataDir, ec);
  if (ec) {
    std::fprintf(stderr, "norvan-server: cannot create data folder %s: %s\n",
                 options.dataDir.c_str(), ec.message().c_str());
    return 1;
  }

  // SIGINT and SIGTERM are taken by one thread with sigwait, so that stopping
  // the server happens outside a signal handler. Blocked before any other
  // thread starts, so every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  App app(options);
  registerAllRoutes(app);
  if (!app.bind()) {
    std::fprintf(stderr, "norvan-server: cannot listen on %s:%d\n", options.host.c_str(),
                 options.port);
    return 1;
  }
  std::printf("norvan-server listening on http://%s:%d (%d workers)\n", options.host.c_str(),
              app.port(), options.workerCount());
  std::fflush(stdout);

  std::thread signalThread([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    app.stop();
  });
  const bool ok = app.listen();
  // Wake the signal thread when the server ended by itself.
  pthread_kill(signalThread.native_handle(), SIGTERM);
  signalThread.join();
  std::printf("norvan-server stopped\n");
  return ok ? 0 : 1;
}
