/*
 * Turns the Json variant into compact JSON text and edits arrays and objects in place. push and
 * set change only a value of the matching kind and quietly ignore any other. dump starts one
 * string that write appends to as it recurses through arrays and objects, and jsonQuote escapes
 * both string values and object keys.
 */
#include "http/json.hpp"

#include <cmath>
#include <cstdio>

namespace norvan::server {

void Json::push(Json item) {
  if (auto* a = std::get_if<Array>(&value_)) a->push_back(std::move(item));
}

void Json::set(const std::string& key, Json item) {
  auto* o = std::get_if<Object>(&value_);
  if (!o) return;
  // A linear scan over the member list: a replaced key keeps its first position, and a new key
  // goes at the end, so the output order is the order of first insertion.
  for (auto& [k, v] : *o)
    if (k == key) {
      v = std::move(item);
      return;
    }
  o->emplace_back(key, std::move(item));
}

std::string Json::dump() const {
  std::string out;
  write(out);
  return out;
}

void Json::write(std::string& out) const {
  if (std::holds_alternative<std::nullptr_t>(value_)) {
    out += "null";
  } else if (const bool* b = std::get_if<bool>(&value_)) {
    out += *b ? "true" : "false";
  } else if (const double* d = std::get_if<double>(&value_)) {
    // NaN and infinities have no JSON form, so they are written as null.
    if (!std::isfinite(*d)) {
      out += "null";
    } else if (*d == std::trunc(*d) && std::abs(*d) < 1e15) {
      out += std::to_string(static_cast<long long>(*d));
    } else {
      char buf[32];
      // Other numbers keep six significant digits, so 0.1234567 becomes "0.123457" and precision
      // is lost.
      std::snprintf(buf, sizeof buf, "%.6g", *d);
      out += buf;
    }
  } else if (const auto* s = std::get_if<std::string>(&value_)) {
    out += jsonQuote(*s);
  } else if (const auto* a = std::get_if<Array>(&value_)) {
    out += '[';
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i) out += ',';
      (*a)[i].write(out);
    }
    out += ']';
  } else if (const auto* o = std::get_if<Object>(&value_)) {
    out += '{';
    for (std::size_t i = 0; i < o->size(); ++i) {
      if (i) out += ',';
      out += jsonQuote((*o)[i].first);
      out += ':';
      (*o)[i].second.write(out);
    }
    out += '}';
  }
}

std::string jsonQuote(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace norvan::server
