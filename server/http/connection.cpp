#include "http/connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace norvan::server {
namespace {

using Clock = Connection::Clock;
using std::chrono::milliseconds;

// Longest a refused upload is read and discarded before the socket closes.
constexpr milliseconds kMaxDrain{10'000};

thread_local Connection* tConnection = nullptr;
// When the connection now being served was accepted (set by the task queue).
thread_local Clock::time_point tAcceptedAt{};

// Waits until `fd` has `events` or `deadline` passes; true when it has them.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 60'000)));
    if (n > 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && left > 60'000) continue;
    return false;
  }
}

void ipAndPort(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  ip = text;
}

// Records when each connection was accepted, so that time spent waiting for a
// free thread counts against its head deadline.
class TimedThreadPool : public httplib::TaskQueue {
 public:
  explicit TimedThreadPool(std::size_t threads) : pool_(threads) {}
  void enqueue(std::function<void()> fn) override {
    pool_.enqueue([fn = std::move(fn), at = Clock::now()] {
      tAcceptedAt = at;
      fn();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
};

}  // namespace

/// The socket as the library reads it: buffered, every read bounded by the
/// request's deadline and the body by its size.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(Connection& conn) : conn_(conn) {}

  bool is_readable() const override {
    return start_ < end_ || waitFor(conn_.fd_, POLLIN, conn_.readDeadline());
  }
  bool is_writable() const override {
    return waitFor(conn_.fd_, POLLOUT, Clock::now() + conn_.limits_.write);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (conn_.readFailed_) return -1;
    if (start_ == end_ && !fill()) return -1;
    std::size_t n = std::min(size, end_ - start_);
    if (conn_.phase_ == Connection::Phase::Body) {
      if (conn_.bodyBytes_ + static_cast<std::int64_t>(n) > conn_.limits_.maxBodyBytes) {
        conn_.tooLarge_ = conn_.readFailed_ = true;
        return -1;
      }
      conn_.bodyBytes_ += static_cast<std::int64_t>(n);
    }
    std::copy_n(buf_ + start_, n, ptr);
    start_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(conn_.fd_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(conn_.fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      ipAndPort(addr, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(conn_.fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      ipAndPort(addr, ip, port);
  }
  socket_t socket() const override { return conn_.fd_; }
  bool buffered() const { return start_ < end_; }

 private:
  bool fill() {
    if (!waitFor(conn_.fd_, POLLIN, conn_.readDeadline())) {
      conn_.timedOut_ = conn_.readFailed_ = true;
      return false;
    }
    const ssize_t n = ::recv(conn_.fd_, buf_, sizeof buf_, 0);
    if (n <= 0) {
      conn_.readFailed_ = true;
      return false;
    }
    start_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
  }

  Connection& conn_;
  char buf_[16 * 1024];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// Bytes in, bytes out, for serveBytes.
class MemoryStream : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view in) : in_(in) {}
  bool is_readable() const override { return !in_.empty(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, in_.size());
    std::copy_n(in_.data(), n, ptr);
    in_.remove_prefix(n);
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 1;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 2;
  }
  socket_t socket() const override { return INVALID_SOCKET; }
  bool done() const { return in_.empty(); }
  std::string out;

 private:
  std::string_view in_;
};

void Connection::beginRequest(Clock::time_point arrived, milliseconds headLimit) {
  phase_ = Phase::Head;
  // A connection that waited for a thread still gets a moment: a real
  // client's head is already in the socket buffer, or about to be.
  headDeadline_ = std::max(arrived + headLimit, Clock::now() + milliseconds(500));
  contentLength_ = bodyBytes_ = 0;
  closeAfterReply_ = tooLarge_ = timedOut_ = readFailed_ = false;
}

void Connection::headDone(std::int64_t contentLength) {
  if (phase_ == Phase::Body) return;
  phase_ = Phase::Body;
  bodyStart_ = Clock::now();
  contentLength_ = contentLength;
}

void Connection::endRequest() {
  hold_.reset();
}

bool Connection::bodyUnread() const {
  if (phase_ != Phase::Body) return false;
  if (closeAfterReply_ || readFailed_) return true;
  return contentLength_ > 0 && bodyBytes_ < contentLength_;
}

Clock::time_point Connection::readDeadline() const {
  if (phase_ == Phase::Head) return headDeadline_;
  // The body may take the grace period plus the time its bytes so far would
  // take at the minimum rate: a client that keeps up never meets the deadline.
  const auto earned =
      milliseconds(bodyBytes_ * 1000 / std::max<std::int64_t>(1, limits_.bodyBytesPerSecond));
  return bodyStart_ + limits_.bodyGrace + earned;
}

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
  const auto threads = static_cast<std::size_t>(std::max(4, limits_.threads));
  new_task_queue = [threads] { return new TimedThreadPool(threads); };
  set_socket_options([this](socket_t fd) {
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenFd_ = fd;
  });
  set_keep_alive_max_count(100);
  set_payload_max_length(static_cast<std::size_t>(limits_.maxBodyBytes));
}

Connection* GuardedServer::current() {
  return tConnection;
}

void GuardedServer::raiseBacklog() {
  // The library listens with a backlog of 5; a burst of clients beyond it is
  // refused by the kernel before any reply can be written.
  if (listenFd_ >= 0) ::listen(listenFd_, limits_.backlog);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  ++active_;
  Connection conn(sock, limits_);
  DeadlineStream stream(conn);
  tConnection = &conn;
  const auto accepted = tAcceptedAt != Clock::time_point{} ? tAcceptedAt : Clock::now();
  auto remaining = keep_alive_max_count_;
  bool first = true;
  while (svr_sock_ != INVALID_SOCKET && remaining > 0) {
    auto arrived = accepted;
    if (!first) {
      // A kept connection gives its thread back at once when others need it.
      const auto idle = underLoad() ? milliseconds(0) : limits_.idle;
      if (!stream.buffered() && !waitFor(sock, POLLIN, Clock::now() + idle)) break;
      arrived = Clock::now();
    }
    first = false;
    conn.beginRequest(arrived, underLoad() ? limits_.headUnderLoad : limits_.head);
    bool closed = false;
    const bool ok = process_request(stream, remaining == 1, closed, nullptr);
    const bool mustClose = conn.closeAfterReply_ || conn.readFailed_ || conn.bodyUnread();
    conn.endRequest();
    if (!ok || closed || mustClose) break;
    --remaining;
  }
  tConnection = nullptr;
  lingeringClose(conn);
  ::close(sock);
  --active_;
  return true;
}

std::string GuardedServer::serveBytes(std::string_view bytes) {
  Connection conn(-1, limits_);
  MemoryStream stream(bytes);
  tConnection = &conn;
  for (int remaining = 8; remaining > 0 && !stream.done(); --remaining) {
    conn.beginRequest(Clock::now(), limits_.head);
    bool closed = false;
    const bool ok = process_request(stream, remaining == 1, closed, nullptr);
    conn.endRequest();
    if (!ok || closed || conn.closeAfterReply_) break;
  }
  tConnection = nullptr;
  return std::move(stream.out);
}

void GuardedServer::lingeringClose(Connection& conn) {
  if (!conn.bodyUnread()) {
    ::shutdown(conn.fd_, SHUT_RDWR);
    return;
  }
  // Closing with unread bytes makes the kernel answer with a reset, which
  // discards the reply the client has not read yet. Stop writing, then read
  // and discard what is still coming, for as long as it keeps the body rate
  // and at most a few seconds; reading costs no memory.
  ::shutdown(conn.fd_, SHUT_WR);
  char sink[16 * 1024];
  std::int64_t drained = 0;
  const auto start = Clock::now();
  const auto rate = std::max<std::int64_t>(1, limits_.bodyBytesPerSecond);
  const auto deadline = [&] {
    return std::min(start + kMaxDrain,
                    start + limits_.bodyGrace + milliseconds(drained * 1000 / rate));
  };
  while (waitFor(conn.fd_, POLLIN, deadline())) {
    const ssize_t n = ::recv(conn.fd_, sink, sizeof sink, 0);
    if (n <= 0) break;
    drained += n;
  }
}

}  // namespace norvan::server
