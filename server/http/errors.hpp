// Failures that become JSON error replies.
#pragma once

#include <stdexcept>
#include <string>

namespace norvan::server {

/// A request that cannot be served: becomes {"error": message} with `status`.
/// 4xx means the request was understood and there is nothing to do with it;
/// 5xx is a failure of the server.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline HttpError badRequest(const std::string& message) {
  return {400, message};
}

}  // namespace norvan::server
