// norvan-devserver [PORT] [ROOT]
// A static file server for opening the web build in an ordinary browser. ROOT
// defaults to the web build next to the executable (build/web for
// build/bin/norvan-devserver), else the current folder. Every
// answer forbids caching and carries no validators, so the browser always
// fetches the files as they are now. Listens on 127.0.0.1 only.
#include <httplib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "../common/mime.hpp"

namespace fs = std::filesystem;

namespace {

httplib::Server* gServer = nullptr;

void onSignal(int) {
  if (gServer) gServer->stop();
}

// The file for a request path, or empty when it is missing or lies outside
// root. The server has already percent-decoded the path: decoding it again
// would turn a file named "a%41.txt" into "aA.txt".
fs::path resolve(const fs::path& root, const std::string& decodedPath) {
  std::error_code ec;
  fs::path candidate = fs::weakly_canonical(root / fs::path(decodedPath).relative_path(), ec);
  if (ec) return {};
  const auto rel = candidate.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return {};
  if (fs::is_directory(candidate, ec)) candidate /= "index.html";
  if (!fs::is_regular_file(candidate, ec)) return {};
  return candidate;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8766;
  if (argc > 1) {
    try {
      port = std::stoi(argv[1]);
    } catch (...) {
      std::cerr << "norvan-devserver: the port must be a number\n";
      return 2;
    }
  }
  std::error_code ec;
  fs::path wanted = argc > 2 ? fs::path(argv[2]) : fs::current_path();
  if (argc <= 2) {
    const fs::path besideBinary =
        fs::canonical("/proc/self/exe", ec).parent_path().parent_path() / "web";
    if (!ec && fs::is_directory(besideBinary, ec)) wanted = besideBinary;
  }
  const fs::path root = fs::canonical(wanted, ec);
  if (ec) {
    std::cerr << "norvan-devserver: no such folder: " << (argc > 2 ? argv[2] : ".") << "\n";
    return 2;
  }

  httplib::Server server;
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store, no-cache, must-revalidate, max-age=0");
    res.set_header("Pragma", "no-cache");
    res.set_header("Expires", "0");
  });
  server.Get(R"(/.*)", [&root](const httplib::Request& req, httplib::Response& res) {
    const fs::path file = resolve(root, req.path);
    if (file.empty()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string body = ss.str();
    res.set_content(body, norvan::contentTypeFor(file.string(), body).c_str());
  });

  gServer = &server;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  if (!server.bind_to_port("127.0.0.1", port)) {
    std::cerr << "norvan-devserver: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  std::cout << "norvan-devserver: serving " << root.string() << " on http://127.0.0.1:" << port
            << "/" << std::endl;
  server.listen_after_bind();
  return 0;
}
