#include "http/app.hpp"

#include <algorithm>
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

App::App(ServerOptions options)
    : options_(std::move(options)),
      http_(std::make_unique<httplib::Server>()),
      workers_(options_.workerCount(), options_.queueLimit()) {
  // Connection threads: every worker and every waiting request holds one, and a
  // few more stay free for /health, /capabilities and preflights.
  const std::size_t connections =
      static_cast<std::size_t>(options_.workerCount() + options_.queueLimit() + 8);
  http_->new_task_queue = [connections] { return new httplib::ThreadPool(connections); };
  http_->set_payload_max_length(static_cast<std::size_t>(options_.maxUploadMb) * 1024 * 1024);
  http_->set_keep_alive_timeout(3);
  http_->set_read_timeout(10);
  http_->set_write_timeout(60);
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

void App::installCommonHandlers() {
  http_->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    tRequestStart = Clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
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

void App::postJson(const std::string& path, JsonHandler handler) {
  http_->Post(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&] {
      RequestContext ctx(req, options_);
      WorkerPool::Slot slot(workers_);
      res.set_content(handler(ctx).dump(), "application/json");
    });
  });
  http_->Get(path, [](const httplib::Request&, httplib::Response& res) {
    writeError(res, 405, "use POST with a multipart form");
    res.set_header("Allow", "POST, OPTIONS");
  });
}

void App::postImage(const std::string& path, ImageHandler handler) {
  http_->Post(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&] {
      RequestContext ctx(req, options_);
      WorkerPool::Slot slot(workers_);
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
    return port_ > 0;
  }
  if (!http_->bind_to_port(options_.host, options_.port)) return false;
  port_ = options_.port;
  return true;
}

bool App::listen() {
  return http_->listen_after_bind();
}

void App::stop() {
  if (http_) http_->stop();
}

}  // namespace norvan::server
