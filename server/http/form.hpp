// Typed, validated access to the fields of a request's multipart form.
#pragma once

#include <httplib.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace norvan::server {

/// Parses a general decimal as the page and its callers write numbers: an
/// optional sign, digits with an optional fraction ("12", "0.7", "1.40", ".5")
/// and an optional exponent. Surrounding spaces are ignored. Anything else
/// (empty text, "1,5", "0x10", "nan", "inf") gives nothing.
std::optional<double> parseDecimal(std::string_view text);

/// The fields of one request. Text fields come from multipart parts without a
/// file name, or from a URL-encoded body or query. Every accessor that fails
/// throws an HttpError 400 whose message names the field.
class Form {
 public:
  explicit Form(const httplib::Request& req) : req_(req) {}

  /// True when the request carries no field at all (the page's empty-form probe).
  bool empty() const;
  bool has(const std::string& name) const;

  /// The bytes of a required file part.
  const std::string& file(const std::string& name) const;
  /// The bytes of an optional file part, or null.
  const std::string* optionalFile(const std::string& name) const;

  /// A number within [lo, hi]; `fallback` when the field is absent or empty.
  double number(const std::string& name, double lo, double hi, double fallback) const;
  /// A required number within [lo, hi].
  double requiredNumber(const std::string& name, double lo, double hi) const;
  /// One of `allowed` (compared case-insensitively, returned as listed);
  /// `fallback` when absent.
  std::string choice(const std::string& name, std::initializer_list<std::string_view> allowed,
                     std::string_view fallback) const;
  /// "true"/"false", "1"/"0", "on"/"off", "yes"/"no"; `fallback` when absent.
  bool flag(const std::string& name, bool fallback) const;

 private:
  std::optional<std::string> text(const std::string& name) const;
  const httplib::Request& req_;
};

}  // namespace norvan::server
