#include "http/app.hpp"

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "http/errors.hpp"

namespace norvan::server {
namespace {

using Clock = std::chrono::steady_clock;

// Start of the request the current connection thread is serving (set by the
// pre-routing hook; requests refused before routing, such as oversized bodies,
// log no duration).
thread_local Clock::time_point tRequestStart{};

std::mutex gLogMutex;

// Working copies an operation keeps beside its decoded RGBA input, in RGBA
// images of the same size (measured peak of the heaviest route, /detail, is
// about five; one more for the PNG reply).
constexpr std::int64_t kWorkingCopies = 6;
// How long a decode waits for other requests to give memory back.
constexpr std::chrono::milliseconds kMemoryWait{20'000};

std::int64_t megabytes(std::int64_t bytes) {
  return (bytes + (1 << 20) - 1) >> 20;
}

// What a request keeps from its headers until its reply is written.
struct Admitted {
  Admitted(WorkerPool& workers, MemoryBudget& memory) : place(workers), body(memory) {}
  WorkerPool::Admission place;
  MemoryBudget::Hold body;
};

const char* statusText(int status) {
  switch (status) {
    case 400:
      return "malformed request: the form could not be read";
    case 404:
      return "no such endpoint";
    case 405:
      return "method not allowed";
    case 413:
      return "request body is too large";
    case 414:
      return "request line is too long";
    case 408:
      return "request timeout: the request arrived too slowly";
    case 416:
      return "range not satisfiable";
    case 503:
      return "server busy";
    default:
      return status >= 500 ? "internal server error" : "request failed";
  }
}

}  // namespace

void writeError(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(Json::object({{"error", message}}).dump(), "application/json");
}

RequestContext::RequestContext(const httplib::Request& req, const ServerOptions& options,
                               MemoryBudget* budget)
    : req_(req), form_(req), options_(options) {
  if (budget) memory_ = std::make_unique<MemoryBudget::Hold>(*budget);
}

DecodedImage RequestContext::image(const std::string& field) const {
  return decodeImage(form_.file(field), options_.maxPixels, field, [&](const ImageHeader& h) {
    if (!memory_) return;
    const std::int64_t need = h.decodeBytes() + h.width * h.height * 4 * kWorkingCopies;
    const std::int64_t total = options_.memoryMb << 20;
    if (need + memory_->bytes() > total)
      throw HttpError(413, "field \"" + field + "\": a " + std::to_string(h.width) + "x" +
                               std::to_string(h.height) + " image needs about " +
                               std::to_string(megabytes(need)) +
                               " MB to process, above this server's limit of " +
                               std::to_string(options_.memoryMb) + " MB");
    if (!memory_->take(need, kMemoryWait))
      throw HttpError(503, "server busy: not enough free memory for this image, try again shortly");
  });
}

void RequestContext::reserve(std::int64_t bytes, const std::string& what) const {
  if (!memory_) return;
  const std::int64_t total = options_.memoryMb << 20;
  if (bytes + memory_->bytes() > total)
    throw HttpError(
        413, what + " needs about " + std::to_string(megabytes(bytes + memory_->bytes())) +
                 " MB, above this server's limit of " + std::to_string(options_.memoryMb) + " MB");
  if (!memory_->take(bytes, kMemoryWait))
    throw HttpError(503, "server busy: not enough free memory for this image, try again shortly");
}

App::App(ServerOptions options)
    : options_(std::move(options)),
      workers_(options_.workerCount(), options_.queueLimit()),
      memory_(options_.memoryMb << 20) {
  ConnectionLimits limits;
  // Connection threads only read, wait and write: image work runs on the
  // workers. Admitted requests need one each, the rest serve cheap requests
  // (/health) and refusals while the image routes are full.
  limits.threads = std::max(192, 2 * (options_.workerCount() + options_.queueLimit()) + 64);
  limits.maxBodyBytes = options_.maxUploadMb << 20;
  http_ = std::make_unique<GuardedServer>(limits);
  http_->set_keep_alive_timeout(3);
  http_->set_read_timeout(10);
  http_->set_write_timeout(60);
  // Freed image buffers go back to the system once the workers are idle, so
  // that one large request does not keep the server large.
  workers_.onIdle([] { malloc_trim(0); });
  installCommonHandlers();
}

App::~App() {
  stop();
}

void App::applyCors(const httplib::Request& req, httplib::Response& res) const {
  const std::string origin = req.get_header_value("Origin");
  if (origin.empty()) return;
  res.set_header("Vary", "Origin");
  const auto& allowed = options_.corsOrigins;
  if (std::find(allowed.begin(), allowed.end(), origin) == allowed.end()) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Expose-Headers", "X-Retouch-Engine");
}

httplib::Server::HandlerResponse App::screen(const httplib::Request& req, httplib::Response& res) {
  Connection* conn = GuardedServer::current();
  if (conn && conn->holding()) return httplib::Server::HandlerResponse::Unhandled;
  // Replies are never split into ranges: a range list would repeat an image
  // reply once per range.
  const_cast<httplib::Request&>(req).ranges.clear();

  const std::string encoding = req.get_header_value("Transfer-Encoding");
  const bool chunked = encoding.find("chunked") != std::string::npos;
  std::int64_t length = 0;
  if (req.has_header("Content-Length")) {
    const std::string text = req.get_header_value("Content-Length");
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec != std::errc() || end != text.data() + text.size() || length < 0) length = -2;
  }
  if (conn) conn->headDone(chunked ? -1 : std::max<std::int64_t>(length, 0));
  if (!chunked && length == 0) return httplib::Server::HandlerResponse::Unhandled;

  const auto refuse = [&](int status, const std::string& message) {
    writeError(res, status, message);
    res.set_header("Connection", "close");
    if (status == 503) res.set_header("Retry-After", "1");
    if (conn) conn->closeAfterReply();
    return httplib::Server::HandlerResponse::Handled;
  };
  if (length == -2) return refuse(400, "malformed request: bad Content-Length");
  // Everything below is decided before a byte of the body is read.
  const std::string coding = req.get_header_value("Content-Encoding");
  if (!coding.empty() && coding != "identity")
    return refuse(415, "request bodies are not accepted with Content-Encoding \"" +
                           coding.substr(0, 40) + "\"; send the form as it is");
  if (req.method != "POST") return refuse(400, "this request takes no body");
  if (!postPaths_.count(req.path))
    return refuse(404, "no such endpoint: " + req.path.substr(0, 200));
  const std::int64_t limit = options_.maxUploadMb << 20;
  if (length > limit)
    return refuse(413, std::string(statusText(413)) + " (limit " +
                           std::to_string(options_.maxUploadMb) + " MB)");
  std::shared_ptr<Admitted> admitted;
  try {
    admitted = std::make_shared<Admitted>(workers_, memory_);
  } catch (const HttpError& e) {
    return refuse(e.status(), e.what());
  }
  // A body is kept in a string that grows by doubling, so it may hold twice
  // its size; a chunked body may grow to the upload limit.
  if (!admitted->body.take(2 * (chunked ? limit : length), std::chrono::milliseconds(0)))
    return refuse(503, "server busy: too much image data is in flight, try again shortly");
  if (conn) conn->holdUntilReplied(std::move(admitted));
  return httplib::Server::HandlerResponse::Unhandled;
}

void App::installCommonHandlers() {
  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    tRequestStart = Clock::now();
    return screen(req, res);
  });
  // A client that waits for "100 Continue" learns of a refusal before it
  // sends the body at all.
  http_->set_expect_100_continue_handler(
      [this](const httplib::Request& req, httplib::Response& res) {
        return screen(req, res) == httplib::Server::HandlerResponse::Handled ? res.status : 100;
      });

  // Every reply, errors included, carries the CORS headers of its origin.
  http_->set_post_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { applyCors(req, res); });

  http_->Options(".*", [this](const httplib::Request& req, httplib::Response& res) {
    res.status = 204;
    const std::string origin = req.get_header_value("Origin");
    const auto& allowed = options_.corsOrigins;
    if (origin.empty() || std::find(allowed.begin(), allowed.end(), origin) == allowed.end())
      return;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    const std::string asked = req.get_header_value("Access-Control-Request-Headers");
    res.set_header("Access-Control-Allow-Headers", asked.empty() ? "Content-Type" : asked);
    res.set_header("Access-Control-Max-Age", "600");
    if (req.get_header_value("Access-Control-Request-Private-Network") == "true")
      res.set_header("Access-Control-Allow-Private-Network", "true");
  });

  // Errors raised by the library itself (unknown path, oversized body, bad
  // request line) get the same JSON shape as the routes' own errors.
  const httplib::Server::HandlerWithResponse onError = [this](const httplib::Request& req,
                                                              httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    // The library reports a body cut off by our limits as a bad request.
    if (const Connection* conn = GuardedServer::current()) {
      if (conn->bodyTooLarge())
        res.status = 413;
      else if (conn->timedOut())
        res.status = 408;
    }
    std::string message = statusText(res.status);
    if (res.status == 404) message += ": " + req.path;
    if (res.status == 413) message += " (limit " + std::to_string(options_.maxUploadMb) + " MB)";
    writeError(res, res.status, message);
    return httplib::Server::HandlerResponse::Handled;
  };
  http_->set_error_handler(onError);

  http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (!options_.accessLog) return;
    long long ms = -1;
    if (tRequestStart != Clock::time_point{}) {
      ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tRequestStart)
               .count();
      tRequestStart = {};
    }
    // Only the path (never the query, headers or body) goes to the log, with
    // control characters masked so that a request cannot forge log lines.
    std::string path = req.path.substr(0, 200);
    for (char& ch : path)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    std::lock_guard lock(gLogMutex);
    if (ms >= 0)
      std::fprintf(stdout, "%s %s %d %zu %lldms\n", req.method.c_str(), path.c_str(), res.status,
                   res.body.size(), ms);
    else
      std::fprintf(stdout, "%s %s %d %zu -\n", req.method.c_str(), path.c_str(), res.status,
                   res.body.size());
    std::fflush(stdout);
  });
}

void App::guarded(const httplib::Request&, httplib::Response& res,
                  const std::function<void()>& body) const {
  try {
    body();
  } catch (const HttpError& e) {
    writeError(res, e.status(), e.what());
    if (e.status() == 503) res.set_header("Retry-After", "1");
  } catch (const cv::Exception& e) {
    writeError(res, 500, "image operation failed");
  } catch (const std::bad_alloc&) {
    writeError(res, 500, "not enough memory for this image");
  } catch (const std::exception& e) {
    writeError(res, 500, std::string("internal error: ") + e.what());
  }
}

void App::getJson(const std::string& path, JsonHandler handler) {
  http_->Get(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&] {
      RequestContext ctx(req, options_);
      res.set_content(handler(ctx).dump(), "application/json");
    });
  });
}

void App::runImageWork(const httplib::Request& req, httplib::Response& res,
                       const std::function<void(RequestContext&)>& work) {
  guarded(req, res, [&] {
    RequestContext ctx(req, options_, &memory_);
    WorkerPool::Slot slot(workers_);
    slot.run([&] { work(ctx); });
  });
}

void App::postJson(const std::string& path, JsonHandler handler) {
  postPaths_.insert(path);
  http_->Post(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
    runImageWork(req, res, [&](RequestContext& ctx) {
      res.set_content(handler(ctx).dump(), "application/json");
    });
  });
  http_->Get(path, [](const httplib::Request&, httplib::Response& res) {
    writeError(res, 405, "use POST with a multipart form");
    res.set_header("Allow", "POST, OPTIONS");
  });
}

void App::postImage(const std::string& path, ImageHandler handler) {
  postPaths_.insert(path);
  http_->Post(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
    runImageWork(req, res, [&](RequestContext& ctx) {
      const ImageReply reply = handler(ctx);
      res.set_content(encodeRgbaPng(reply.rgba), "image/png");
    });
  });
  http_->Get(path, [](const httplib::Request&, httplib::Response& res) {
    writeError(res, 405, "use POST with a multipart form");
    res.set_header("Allow", "POST, OPTIONS");
  });
}

bool App::bind() {
  if (options_.port == 0) {
    port_ = http_->bind_to_any_port(options_.host);
  } else if (http_->bind_to_port(options_.host, options_.port)) {
    port_ = options_.port;
  }
  if (port_ <= 0) return false;
  http_->raiseBacklog();
  return true;
}

bool App::listen() {
  return http_->listen_after_bind();
}

void App::stop() {
  if (http_) http_->stop();
}

}  // namespace norvan::server
