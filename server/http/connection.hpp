// Connections that a slow or hostile client cannot hold: every request has an
// overall deadline (its head within a few seconds, its body at a minimum
// rate), its body is counted however it is framed, and a refused request is
// closed gracefully so that the client reads the refusal instead of a reset.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace norvan::server {

struct ConnectionLimits {
  std::chrono::milliseconds head{5000};           ///< request line and headers, from arrival
  std::chrono::milliseconds headUnderLoad{2000};  ///< the same while most threads are taken
  std::chrono::milliseconds idle{3000};          ///< wait for the next request on a kept connection
  std::chrono::milliseconds bodyGrace{5000};     ///< body time before the rate counts
  std::int64_t bodyBytesPerSecond = 256 * 1024;  ///< slowest body accepted after the grace
  std::int64_t maxBodyBytes = 0;                 ///< raw bytes after the head, framing included
  std::chrono::milliseconds write{60000};        ///< one write to a client that stopped reading
  int threads = 64;                              ///< connection threads
  int backlog = 1024;                            ///< pending connections the kernel keeps
};

/// The connection a server thread is serving, seen from the handlers of the
/// library (pre-routing, error, logger) that run on that thread.
class Connection {
 public:
  using Clock = std::chrono::steady_clock;

  Connection(int fd, const ConnectionLimits& limits) : fd_(fd), limits_(limits) {}

  /// The head of a request is complete; `contentLength` is -1 for a chunked
  /// body, 0 when there is none. From here on reads count as body.
  void headDone(std::int64_t contentLength);
  /// The reply goes out before the body was read: the connection is closed
  /// after it, and the unread body is drained first.
  void closeAfterReply() { closeAfterReply_ = true; }
  /// Something the request owns until its reply is written (its admission).
  void holdUntilReplied(std::shared_ptr<void> hold) { hold_ = std::move(hold); }
  bool holding() const { return hold_ != nullptr; }

  bool bodyTooLarge() const { return tooLarge_; }
  bool timedOut() const { return timedOut_; }

 private:
  friend class GuardedServer;
  friend class DeadlineStream;
  enum class Phase { Head, Body };

  void beginRequest(Clock::time_point arrived, std::chrono::milliseconds headLimit);
  void endRequest();
  bool bodyUnread() const;
  Clock::time_point readDeadline() const;

  int fd_;
  const ConnectionLimits& limits_;
  Phase phase_ = Phase::Head;
  Clock::time_point headDeadline_{};
  Clock::time_point bodyStart_{};
  std::int64_t contentLength_ = 0;
  std::int64_t bodyBytes_ = 0;
  bool closeAfterReply_ = false;
  bool tooLarge_ = false;
  bool timedOut_ = false;
  bool readFailed_ = false;
  std::shared_ptr<void> hold_;
};

/// cpp-httplib's server with its connection loop replaced (the library's own
/// reads have one timeout per read and no overall deadline, and close refused
/// uploads with a reset).
class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits);

  /// The connection the calling thread serves, or null on other threads.
  static Connection* current();
  /// Connections being served now.
  int active() const { return active_.load(); }
  /// Applies the backlog to the bound socket (after bind_to_port).
  void raiseBacklog();
  /// Serves the requests in `bytes` as if they came on one connection and
  /// returns what was written back; fuzzing drives request parsing with it.
  std::string serveBytes(std::string_view bytes);
  const ConnectionLimits& limits() const { return limits_; }

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool underLoad() const { return active_.load() * 4 >= limits_.threads * 3; }
  void lingeringClose(Connection& conn);

  ConnectionLimits limits_;
  std::atomic<int> active_{0};
  std::atomic<int> listenFd_{-1};
};

}  // namespace norvan::server
