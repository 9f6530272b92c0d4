/*
 * Parses the server's command line into ServerOptions and works out the worker and queue counts.
 * parseCommandLine walks argv once and accepts "--name value" or "--name=value". It checks each
 * number against an inclusive range and returns either the options or an exit code with text: the
 * help text with code 0, or an error with code 2. The data folder is filled in from the
 * environment only after every argument has been read. workerCount and queueLimit turn settings of
 * zero into automatic values each time they are called.
 */
#include "http/options.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace norvan::server {
namespace {

constexpr const char* kHelp = R"(Usage: norvan-server [options]

Local processing server of Norvan Studio: image operations over HTTP.

Options:
  --host ADDR          address to listen on (default 127.0.0.1)
  --port N             TCP port (default 8799; 0 picks a free port and prints it)
  --data-dir DIR       folder for account and tether state
                       (default $XDG_DATA_HOME/norvan-server or ~/.local/share/norvan-server)
  --threads N          image workers running at once (default: one per core)
  --queue N            requests that may wait for a worker before the server answers
                       503 "busy" (default: 4 per worker)
  --cors-origin ORIGIN origin allowed to call from a browser page; repeatable. Giving it
                       replaces the defaults http://127.0.0.1:8766 and norvan://app
  --max-upload-mb N    largest request body in megabytes (default 256); larger gets 413
  --max-pixels N       largest image, in pixels, read from its header before decoding
                       (default 100000000); larger gets 413
  --memory-mb N        memory all requests together may hold, in megabytes (default 768):
                       bodies as they arrive, decoded images and working copies. A request
                       that would need more than this gets 413, one that must wait too
                       long for others gets 503
  --no-access-log      do not print one line per request
  --help               show this text

SIGINT or SIGTERM stops the server after the requests in progress.
)";

// from_chars takes an optional leading minus and digits only, and the whole text must be used:
// "12" parses, while "", "+12", " 12", "12mb" and out-of-range values give nothing.
std::optional<std::int64_t> parseInt(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

int ServerOptions::workerCount() const {
  if (threads > 0) return threads;
  // A threads value of zero or less means one worker per core. hardware_concurrency may report 0
  // when the count is unknown, and then 2 workers are used.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 2;
}

int ServerOptions::queueLimit() const {
  // By default the queue holds four requests per worker, so 8 workers allow 32 waiting requests.
  return queue > 0 ? queue : 4 * workerCount();
}

std::string defaultDataDir() {
  // An empty variable counts as unset. If neither variable is usable, the folder is the relative
  // "norvan-data" under the current directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/norvan-server";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/norvan-server";
  return "norvan-data";
}

ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
  ServerOptions o;
  bool originsGiven = false;
  const auto fail = [](std::string msg) {
    return ParsedCommandLine{std::nullopt, 2, "norvan-server: " + msg + " (see --help)\n"};
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string value;
    bool hasInlineValue = false;
    // Only arguments starting with "--" are split at the first '=': "--port=0" gives the name
    // "--port" and the value "0". "--no-access-log=1" keeps its name, and its value is ignored.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = std::string(arg.substr(eq + 1));
      arg = arg.substr(0, eq);
      hasInlineValue = true;
    }
    // Help wins at once with exit code 0, and the arguments after it are not checked.
    if (arg == "--help" || arg == "-h") return {std::nullopt, 0, kHelp};
    if (arg == "--no-access-log") {
      o.accessLog = false;
      continue;
    }
    const bool takesValue = arg == "--host" || arg == "--port" || arg == "--data-dir" ||
                            arg == "--threads" || arg == "--queue" || arg == "--cors-origin" ||
                            arg == "--max-upload-mb" || arg == "--max-pixels" ||
                            arg == "--memory-mb";
    if (!takesValue) return fail("unknown option " + std::string(arg));
    if (!hasInlineValue) {
      // The next argument is taken as it stands, so "--host --port" sets the host to "--port".
      if (i + 1 >= argc) return fail(std::string(arg) + " needs a value");
      value = argv[++i];
    }
    const auto number = [&](std::int64_t lo, std::int64_t hi) -> std::optional<std::int64_t> {
      const auto v = parseInt(value);
      if (!v || *v < lo || *v > hi) return std::nullopt;
      return v;
    };
    if (arg == "--host") {
      if (value.empty()) return fail("--host needs an address");
      o.host = value;
    } else if (arg == "--port") {
      const auto v = number(0, 65535);
      if (!v) return fail("--port must be 0..65535");
      o.port = static_cast<int>(*v);
    } else if (arg == "--data-dir") {
      if (value.empty()) return fail("--data-dir needs a folder");
      o.dataDir = value;
    } else if (arg == "--threads") {
      const auto v = number(1, 256);
      if (!v) return fail("--threads must be 1..256");
      o.threads = static_cast<int>(*v);
    } else if (arg == "--queue") {
      const auto v = number(1, 4096);
      if (!v) return fail("--queue must be 1..4096");
      o.queue = static_cast<int>(*v);
    } else if (arg == "--cors-origin") {
      if (value.empty()) return fail("--cors-origin needs an origin");
      // The first --cors-origin drops the default origins, and each later one adds another origin.
      if (!originsGiven) o.corsOrigins.clear();
      originsGiven = true;
      while (value.size() > 1 && value.back() == '/') value.pop_back();
      o.corsOrigins.push_back(value);
    } else if (arg == "--max-upload-mb") {
      const auto v = number(1, 1 << 20);
      if (!v) return fail("--max-upload-mb must be 1..1048576");
      o.maxUploadMb = *v;
    } else if (arg == "--memory-mb") {
      const auto v = number(16, 1 << 20);
      if (!v) return fail("--memory-mb must be 16..1048576");
      o.memoryMb = *v;
    } else if (arg == "--max-pixels") {
      const auto v = number(1, std::int64_t{1} << 31);
      if (!v) return fail("--max-pixels must be 1..2147483648");
      o.maxPixels = *v;
    }
  }
  // An empty folder here means --data-dir was never given, because an empty value fails above.
  if (o.dataDir.empty()) o.dataDir = defaultDataDir();
  return {o, 0, {}};
}

}  // namespace norvan::server
