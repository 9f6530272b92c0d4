// A small JSON value for building replies (objects keep insertion order).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace norvan::server {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;

  Json() : value_(nullptr) {}
  Json(std::nullptr_t) : value_(nullptr) {}
  Json(bool b) : value_(b) {}
  Json(int n) : value_(static_cast<double>(n)) {}
  Json(long n) : value_(static_cast<double>(n)) {}
  Json(long long n) : value_(static_cast<double>(n)) {}
  Json(double d) : value_(d) {}
  Json(const char* s) : value_(std::string(s)) {}
  Json(std::string s) : value_(std::move(s)) {}
  Json(std::string_view s) : value_(std::string(s)) {}
  Json(Array a) : value_(std::move(a)) {}
  Json(Object o) : value_(std::move(o)) {}

  static Json object(std::initializer_list<std::pair<std::string, Json>> members) {
    return Json(Object(members));
  }
  static Json array(std::initializer_list<Json> items = {}) { return Json(Array(items)); }

  /// Appends to an array value (no effect on other kinds).
  void push(Json item);
  /// Sets a member of an object value, replacing an existing one.
  void set(const std::string& key, Json item);

  std::string dump() const;

 private:
  void write(std::string& out) const;
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value_;
};

/// Escapes `text` as a JSON string literal (with the quotes).
std::string jsonQuote(std::string_view text);

}  // namespace norvan::server
