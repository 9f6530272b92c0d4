// A real server on a loopback port picked by the system, and request helpers.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/app.hpp"

namespace norvan::server::testing {

class TestServer {
 public:
  explicit TestServer(ServerOptions options = defaults());
  ~TestServer();

  static ServerOptions defaults();
  int port() const { return app_->port(); }
  httplib::Client client() const;

 private:
  std::unique_ptr<App> app_;
  std::thread thread_;
};

/// The built norvan-server executable on a free port, stopped (SIGTERM) when
/// this goes away.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  int pid() const { return pid_; }
  httplib::Client client() const;
  bool running() const;
  /// Resident memory now and at its peak, in MB (from /proc).
  long rssMb() const;
  long peakRssMb() const;

 private:
  int pid_ = -1;
  int port_ = 0;
};

/// Bytes of a file in fixtures/photos.
std::string fixture(const std::string& name);

/// One multipart file part.
httplib::MultipartFormData filePart(const std::string& name, std::string bytes,
                                    const std::string& filename = "photo.png",
                                    const std::string& type = "image/png");
/// One multipart text field.
httplib::MultipartFormData field(const std::string& name, const std::string& value);

/// Decodes an RGBA PNG reply; empty on failure.
cv::Mat decodeRgba(const std::string& bytes);
/// An RGBA image as PNG bytes (OpenCV's encoder, independent of the server's).
std::string pngBytes(const cv::Mat& rgba);
/// A fixture decoded to RGBA.
cv::Mat fixtureRgba(const std::string& name);

/// The text of the "error" member of a JSON body, or "" when there is none.
std::string jsonError(const std::string& body);

}  // namespace norvan::server::testing
