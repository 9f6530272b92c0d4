// Whole requests as a client could send them (request line, headers, chunked
// or sized bodies, multipart and URL-encoded forms) through the server's
// screening, the library's parsing and the typed form fields.
#include <cstdlib>
#include <string_view>

#include "http/app.hpp"

namespace {

norvan::server::App& app() {
  static norvan::server::App* instance = [] {
    norvan::server::ServerOptions o;
    o.threads = 1;
    o.queue = 1;
    o.accessLog = false;
    o.maxUploadMb = 1;
    o.memoryMb = 64;
    auto* a = new norvan::server::App(o);
    a->getJson("/health", [](norvan::server::RequestContext&) {
      return norvan::server::Json::object({{"status", "ok"}});
    });
    a->postJson("/fields", [](norvan::server::RequestContext& ctx) {
      const auto& f = ctx.form();
      const double n = f.number("n", -1e6, 1e6, 0);
      const std::string mode = f.choice("mode", {"a", "b"}, "a");
      const bool on = f.flag("on", false);
      const std::string* file = f.optionalFile("file");
      return norvan::server::Json::object(
          {{"n", n}, {"mode", mode}, {"on", on}, {"file", static_cast<double>(file ? file->size() : 0)}});
    });
    return a;
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string reply = app().http().serveBytes(bytes);
  // Every reply the server writes is a complete HTTP response.
  if (!reply.empty() && reply.rfind("HTTP/1.1 ", 0) != 0) std::abort();
  return 0;
}
