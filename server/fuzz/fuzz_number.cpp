// parseDecimal on any text: never crashes, and what it accepts is the number
// strtod reads from the same text.
#include <cmath>
#include <cstdlib>
#include <string>

#include "http/form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto value = norvan::server::parseDecimal(text);
  if (!value) return 0;
  if (!std::isfinite(*value)) std::abort();
  // Only decimals reach here, which strtod reads the same way (it also takes
  // leading spaces, and trailing ones are all that may follow).
  char* end = nullptr;
  const double expected = std::strtod(text.c_str(), &end);
  if (expected != *value) std::abort();
  return 0;
}
