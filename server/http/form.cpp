/*
 * Reads and checks the fields of one form request. Each accessor looks for a name among the
 * uploaded parts first and then among the parameters. A value that is blank after trimming counts
 * as absent and yields the fallback. A malformed or out-of-range value becomes a 400 error whose
 * message names the field and what it accepts.
 */
#include "http/form.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include "http/errors.hpp"

namespace norvan::server {
namespace {

// Characters go through unsigned char because isspace and tolower are undefined for negative char
// values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string formatBound(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

// Accepts an optional sign, digits with an optional fraction, and an optional exponent. Rejects
// text over 64 characters, with no mantissa digit, or an exponent with no digits. For example, "
// -.5e2 " trims to "-.5e2", is converted as "0.5e2" to 50, and returns -50; "." and "1e" both give
// nullopt.
std::optional<double> parseDecimal(std::string_view text) {
  std::string_view s = trim(text);
  if (s.empty() || s.size() > 64) return std::nullopt;
  std::size_t i = 0;
  const bool negative = s[0] == '-';
  if (s[0] == '+' || s[0] == '-') ++i;
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars takes no leading '+', and the sign is applied by hand.
  std::string_view body = s.substr(s[0] == '+' || s[0] == '-' ? 1 : 0);
  std::string buf(body);
  // A bare fraction gets a leading zero, so ".5" is converted as "0.5".
  if (buf.front() == '.') buf.insert(buf.begin(), '0');
  double value = 0;
  const auto [end, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), value);
  // Overflow such as "1e999" sets an error code, and an infinite value is also refused, so only
  // finite numbers come back.
  if (ec != std::errc() || end != buf.data() + buf.size() || !std::isfinite(value))
    return std::nullopt;
  return negative ? -value : value;
}

bool Form::empty() const {
  return req_.files.empty() && req_.params.empty();
}

bool Form::has(const std::string& name) const {
  return req_.files.count(name) > 0 || req_.params.count(name) > 0;
}

const std::string* Form::optionalFile(const std::string& name) const {
  const auto it = req_.files.find(name);
  return it == req_.files.end() ? nullptr : &it->second.content;
}

const std::string& Form::file(const std::string& name) const {
  const std::string* bytes = optionalFile(name);
  if (!bytes) throw badRequest("missing field \"" + name + "\" (an image file)");
  return *bytes;
}

// A part that carries a filename is an upload and is refused here, while a part without one is
// read as text. A part of that name takes precedence over a parameter of the same name.
std::optional<std::string> Form::text(const std::string& name) const {
  if (const auto it = req_.files.find(name); it != req_.files.end()) {
    if (!it->second.filename.empty())
      throw badRequest("field \"" + name + "\" must be a text value, not a file");
    return it->second.content;
  }
  if (const auto it = req_.params.find(name); it != req_.params.end()) return it->second;
  return std::nullopt;
}

// Both bounds are inclusive: with lo 0 and hi 1, "1" passes and "1.5" fails with "must be a number
// from 0 to 1".
double Form::number(const std::string& name, double lo, double hi, double fallback) const {
  const auto raw = text(name);
  if (!raw || trim(*raw).empty()) return fallback;
  const auto value = parseDecimal(*raw);
  if (!value || *value < lo || *value > hi)
    throw badRequest("field \"" + name + "\" must be a number from " + formatBound(lo) + " to " +
                     formatBound(hi));
  return *value;
}

double Form::requiredNumber(const std::string& name, double lo, double hi) const {
  const auto raw = text(name);
  if (!raw || trim(*raw).empty())
    throw badRequest("missing field \"" + name + "\" (a number from " + formatBound(lo) + " to " +
                     formatBound(hi) + ")");
  // The field was just found non-blank, so the fallback 0 is never returned.
  return number(name, lo, hi, 0);
}

// Matching ignores case and surrounding space, and the spelling from `allowed` is returned: "JPEG"
// against {"png", "jpeg"} gives "jpeg".
std::string Form::choice(const std::string& name, std::initializer_list<std::string_view> allowed,
                         std::string_view fallback) const {
  const auto raw = text(name);
  if (!raw || trim(*raw).empty()) return std::string(fallback);
  const std::string got = lower(trim(*raw));
  for (const auto option : allowed)
    if (got == lower(option)) return std::string(option);
  std::string list;
  for (const auto option : allowed) list += (list.empty() ? "" : ", ") + std::string(option);
  throw badRequest("field \"" + name + "\" must be one of: " + list);
}

// Takes true/1/on/yes and false/0/off/no in any case; anything else is a 400.
bool Form::flag(const std::string& name, bool fallback) const {
  const auto raw = text(name);
  if (!raw || trim(*raw).empty()) return fallback;
  const std::string got = lower(trim(*raw));
  if (got == "true" || got == "1" || got == "on" || got == "yes") return true;
  if (got == "false" || got == "0" || got == "off" || got == "no") return false;
  throw badRequest("field \"" + name + "\" must be \"true\" or \"false\"");
}

}  // namespace norvan::server
