// norvan-engine-cli: runs one entry of the C interface natively, so that the
// browser tests can compare engine.wasm with the native build byte for byte.
//
//   norvan-engine-cli <operator> <width> <height> [name=value ...]  < rgba  > rgba
//   norvan-engine-cli <entry> <width> <height> [p0,p1,...]           < rgba  > result
//
// An operator of operators.hpp takes its record field by field, by the dotted
// names of its schema table (`rgb.b=10`, `bands.red.c=-20`); tuples as
// comma-separated values (`lum=0,70,140,200,255`), choices by name
// (`look=C07`, `look=` for none), flags as 1 or 0. A name the table does not
// have is refused, so the page's names are checked against the table here.
// The record is then packed and handed to the exported entry, as the page does.
//
// The other entries (filter_chain, apply_lut3, png_encode) take their flat
// list; the result is the processed RGBA, or the PNG bytes for `png_encode`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "abi.hpp"
#include "norvan/schema.hpp"

using namespace norvan;

namespace {

std::vector<double> parseList(const char* s) {
  std::vector<double> v;
  while (s && *s) {
    char* end = nullptr;
    v.push_back(std::strtod(s, &end));
    if (end == s) break;
    s = *end == ',' ? end + 1 : end;
  }
  v.resize(v.size() + 64, 0.0);  // entries read fixed layouts; missing values are 0
  return v;
}

int fail(const std::string& msg) {
  std::fprintf(stderr, "norvan-engine-cli: %s\n", msg.c_str());
  return 2;
}

// Fills a record from name=value assignments, taking each one it uses out of
// `given`; whatever is left afterwards names no field.
struct Assign : schema::PathVisitor {
  std::map<std::string, std::string>& given;
  std::string error;
  explicit Assign(std::map<std::string, std::string>& g) : given(g) {}

  const std::string* take(std::string_view leaf, std::string& name) {
    name = path(leaf);
    const auto it = given.find(name);
    if (it == given.end()) return nullptr;
    held = it->second;
    given.erase(it);
    return &held;
  }
  void number(std::string_view leaf, double& v, double, double) {
    std::string name;
    if (const auto* s = take(leaf, name)) v = std::strtod(s->c_str(), nullptr);
  }
  void flag(std::string_view leaf, bool& v) {
    std::string name;
    if (const auto* s = take(leaf, name)) v = *s == "1" || *s == "true";
  }
  void choice(std::string_view leaf, int& v, const schema::Names& names, bool noneAllowed) {
    std::string name;
    const auto* s = take(leaf, name);
    if (!s) return;
    if (s->empty() && noneAllowed) {
      v = -1;
      return;
    }
    const auto items = names.items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i] == *s) {
        v = static_cast<int>(i);
        return;
      }
    error = "unknown " + name + " " + *s;
  }
  void tuple(std::string_view leaf, std::span<double> v, double, double, std::string_view) {
    std::string name;
    if (const auto* s = take(leaf, name)) {
      const std::vector<double> values = parseList(s->c_str());
      for (std::size_t i = 0; i < v.size(); ++i) v[i] = values[i];
    }
  }
  template <std::size_t N>
  void optionalTuple(std::string_view leaf, std::optional<std::array<double, N>>& v, double, double,
                     std::string_view) {
    std::string name;
    if (const auto* s = take(leaf, name)) {
      const std::vector<double> values = parseList(s->c_str());
      std::array<double, N> a{};
      for (std::size_t i = 0; i < N; ++i) a[i] = values[i];
      v = a;
    }
  }

 private:
  std::string held;
};

using Entry = int (*)(std::uint8_t*, int, int, const double*);

template <class Record>
int runOperator(Entry entry, std::uint8_t* px, int w, int h, int argc, char** argv) {
  std::map<std::string, std::string> given;
  for (int i = 0; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (!eq) return fail(std::string("expected name=value, got ") + argv[i]);
    given[std::string(argv[i], static_cast<std::size_t>(eq - argv[i]))] = eq + 1;
  }
  Record r{};
  Assign a(given);
  schema::walk(r, a);
  if (!a.error.empty()) return fail(a.error);
  if (!given.empty()) return fail("no field " + given.begin()->first + " in this operator");
  const std::vector<double> flat = schema::pack(r);
  if (entry(px, w, h, flat.data()) != 0) return fail("entry rejected its arguments");
  return 0;
}

struct Operator {
  const char* name;
  int (*run)(Entry, std::uint8_t*, int, int, int, char**);
  Entry entry;
};

#define NORVAN_OPERATOR_ROW(name, Record, fn) {#name, &runOperator<Record>, &norvan_##name},
constexpr Operator kOperators[] = {NORVAN_OPERATORS(NORVAN_OPERATOR_ROW)};
#undef NORVAN_OPERATOR_ROW

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: norvan-engine-cli <entry> <width> <height> [params]");
  const std::string entry = argv[1];
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > (1LL << 28)) return fail("bad size");
  std::vector<std::uint8_t> img(static_cast<std::size_t>(w) * h * 4);
  if (std::fread(img.data(), 1, img.size(), stdin) != img.size()) return fail("short input");
  std::uint8_t* px = img.data();

  for (const Operator& op : kOperators)
    if (entry == op.name) {
      if (const int rc = op.run(op.entry, px, w, h, argc - 4, argv + 4); rc != 0) return rc;
      std::fwrite(img.data(), 1, img.size(), stdout);
      return 0;
    }

  const std::vector<double> p = parseList(argc > 4 ? argv[4] : "");
  int rc = 0;
  if (entry == "png_encode") {
    const int n = norvan_png_encode(px, w, h);
    if (n < 0) return fail("encode failed");
    std::fwrite(norvan_png_data(), 1, static_cast<std::size_t>(n), stdout);
    return 0;
  }
  if (entry == "apply_lut3") {
    std::vector<std::uint8_t> luts(768);
    for (int i = 0; i < 768; ++i) luts[i] = static_cast<std::uint8_t>(p[i]);
    rc = norvan_apply_lut3(px, w, h, luts.data());
  } else if (entry == "filter_chain") {
    rc = norvan_filter_chain(px, w, h, p.data());
  } else {
    return fail("unknown entry " + entry);
  }
  if (rc != 0) return fail("entry rejected its arguments");
  std::fwrite(img.data(), 1, img.size(), stdout);
  return 0;
}
