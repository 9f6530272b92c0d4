// The HTTP application: routing with JSON errors, CORS, limits, the image
// worker pool and the access log. Routes register themselves through it.
#pragma once

#include <httplib.h>
#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "http/connection.hpp"
#include "http/form.hpp"
#include "http/image_io.hpp"
#include "http/json.hpp"
#include "http/options.hpp"
#include "http/workers.hpp"

namespace norvan::server {

/// What a route handler sees of one request.
class RequestContext {
 public:
  /// `budget` is where decoded images take their memory from (none: no limit
  /// beyond the pixel limit).
  RequestContext(const httplib::Request& req, const ServerOptions& options,
                 MemoryBudget* budget = nullptr);

  const httplib::Request& request() const { return req_; }
  const Form& form() const { return form_; }
  const ServerOptions& options() const { return options_; }
  /// Decodes the image of file part `field` within the server's limits: the
  /// pixel limit, and the memory the decode and the operation's working
  /// copies need (413 when the budget could never hold it, 503 when others
  /// hold it for too long).
  DecodedImage image(const std::string& field = "file") const;
  /// Takes `bytes` more of the memory budget, for an operation whose result is
  /// larger than its input; `what` names the result in the 413 message.
  void reserve(std::int64_t bytes, const std::string& what) const;

 private:
  const httplib::Request& req_;
  Form form_;
  const ServerOptions& options_;
  std::unique_ptr<MemoryBudget::Hold> memory_;
};

/// An image reply: RGBA pixels of the result (CV_8UC4), sent as an RGBA PNG so
/// that transparency of the input or of the operation survives.
struct ImageReply {
  cv::Mat rgba;
};

class App {
 public:
  using JsonHandler = std::function<Json(RequestContext&)>;
  using ImageHandler = std::function<ImageReply(RequestContext&)>;

  explicit App(ServerOptions options);
  ~App();

  /// A cheap GET answered on the connection thread.
  void getJson(const std::string& path, JsonHandler handler);
  /// A POST whose work runs in a worker slot and answers JSON.
  void postJson(const std::string& path, JsonHandler handler);
  /// A POST image operation run in a worker slot; the reply is a PNG.
  void postImage(const std::string& path, ImageHandler handler);

  /// Binds the listening socket; false on failure. The bound port is port().
  bool bind();
  int port() const { return port_; }
  /// Serves until stop(); returns false when the server could not run.
  bool listen();
  void stop();

  const ServerOptions& options() const { return options_; }
  GuardedServer& http() { return *http_; }

 private:
  void installCommonHandlers();
  void applyCors(const httplib::Request& req, httplib::Response& res) const;
  void guarded(const httplib::Request& req, httplib::Response& res,
               const std::function<void()>& body) const;
  /// Decides from a request's headers, before its body is read, whether the
  /// body is taken in; Handled when the reply is already written.
  httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res);
  void runImageWork(const httplib::Request& req, httplib::Response& res,
                    const std::function<void(RequestContext&)>& work);

  ServerOptions options_;
  std::unique_ptr<GuardedServer> http_;
  WorkerPool workers_;
  MemoryBudget memory_;
  std::set<std::string> postPaths_;
  int port_ = 0;
};

/// Writes {"error": message} with `status` into `res`.
void writeError(httplib::Response& res, int status, const std::string& message);

}  // namespace norvan::server
