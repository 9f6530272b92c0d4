// Command line of norvan-server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvan::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8799;      ///< 0 picks a free port
  std::string dataDir;  ///< state of later parts (account, tether); created at start
  int threads = 0;      ///< image workers; 0 = one per core
  int queue = 0;        ///< requests that may wait for a worker; 0 = 4 per worker
  std::vector<std::string> corsOrigins = {"http://127.0.0.1:8766", "norvan://app"};
  std::int64_t maxUploadMb = 256;  ///< request bodies above this get 413
  std::int64_t maxPixels = 100'000'000;
  /// Memory all requests together may hold (bodies, decoded images and the
  /// operations' working copies); a request that could never fit gets 413.
  std::int64_t memoryMb = 768;
  bool accessLog = true;

  int workerCount() const;
  int queueLimit() const;
};

struct ParsedCommandLine {
  std::optional<ServerOptions> options;  ///< set when the server should start
  int exitCode = 0;                      ///< otherwise: exit with this code
  std::string message;                   ///< help text (stdout) or error (stderr)
};

ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

/// The default data folder: $XDG_DATA_HOME/norvan-server, else
/// $HOME/.local/share/norvan-server, else ./norvan-data.
std::string defaultDataDir();

}  // namespace norvan::server
