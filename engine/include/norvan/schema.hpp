// Parameter schemas. Every parameter record an operator takes lists its fields
// once, in a constexpr table beside the struct (`static constexpr auto
// schema()`): the name the page, the stored presets and the processing API know
// the field by, the member it lives in, and its range. A field's default is the
// struct's own member initialiser, so it is written in one place only.
//
// Everything else is derived from these tables: the WebAssembly interface
// unpacks its flat double arrays by walking them (engine/wasm), tools/schemagen
// emits the page's TypeScript records and packing functions from them, and the
// server reads its form fields through them.
//
// Names are dotted for nested records ("rgb.b", "bands.red.c"); a nested
// record or keyed array with an empty name puts its fields at the level of the
// parent ("red.h" in the HSL record).
//
// Versions: a record that is stored (presets, the session store) carries a
// version in its table. A change that alters what a stored record means (a
// field renamed, a range or a default changed, a field's maths changed) bumps
// the version and adds an upgrade from the previous version in
// web/engine/param-upgrades.ts, where stored records are read; adding a field
// whose default keeps old results unchanged needs no bump.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace norvan::schema {

/// A list of names a choice or a keyed array uses, with the names the page's
/// TypeScript gives the list and its element type (e.g. LOOK_CODES, LookCode).
struct Names {
  std::span<const std::string_view> (*items)();
  std::string_view listName;
  std::string_view typeName;
};

/// `Names::items` of a constexpr array of names.
template <const auto& List>
std::span<const std::string_view> listOf() {
  return List;
}

/// A number within [min, max].
template <class P>
struct Number {
  std::string_view name;
  double P::*member;
  double min, max;
};

/// A yes/no value (1 or 0 in the flat layout).
template <class P>
struct Flag {
  std::string_view name;
  bool P::*member;
};

/// One of `names`, stored as its index; when `noneAllowed`, -1 means none
/// (null in the page).
template <class P>
struct Choice {
  std::string_view name;
  int P::*member;
  Names names;
  bool noneAllowed;
};

/// A fixed number of values within [min, max] (a tuple in the page).
template <class P, std::size_t N>
struct Tuple {
  std::string_view name;
  std::array<double, N> P::*member;
  double min, max;
  std::string_view typeName;  ///< the page's name for the tuple type
};

/// An optional tuple: a presence flag (1 or 0), then the values (their
/// defaults when absent).
template <class P, std::size_t N>
struct OptionalTuple {
  std::string_view name;
  std::optional<std::array<double, N>> P::*member;
  double min, max;
  std::string_view typeName;
};

/// A nested record with a table of its own; an empty name embeds its fields.
template <class P, class Q>
struct Nested {
  std::string_view name;
  Q P::*member;
};

/// An array of records addressed by name (`keys[i]` names element i).
template <class P, class Q, std::size_t N>
struct Keyed {
  std::string_view name;
  std::array<Q, N> P::*member;
  Names keys;
};

template <class... F>
struct Table {
  std::string_view name;  ///< the record's name in the page's TypeScript
  int version;
  std::tuple<F...> fields;
};

template <class... F>
constexpr Table<F...> table(std::string_view name, int version, F... fields) {
  return {name, version, {fields...}};
}

template <class P>
constexpr Number<P> number(std::string_view name, double P::*m, double min, double max) {
  return {name, m, min, max};
}
template <class P>
constexpr Flag<P> flag(std::string_view name, bool P::*m) {
  return {name, m};
}
template <class P>
constexpr Choice<P> choice(std::string_view name, int P::*m, Names names, bool noneAllowed) {
  return {name, m, names, noneAllowed};
}
template <class P, std::size_t N>
constexpr Tuple<P, N> tuple(std::string_view name, std::array<double, N> P::*m, double min,
                            double max, std::string_view typeName = {}) {
  return {name, m, min, max, typeName};
}
template <class P, std::size_t N>
constexpr OptionalTuple<P, N> optionalTuple(std::string_view name,
                                            std::optional<std::array<double, N>> P::*m, double min,
                                            double max, std::string_view typeName = {}) {
  return {name, m, min, max, typeName};
}
template <class P, class Q>
constexpr Nested<P, Q> nested(std::string_view name, Q P::*m) {
  return {name, m};
}
template <class P, class Q, std::size_t N>
constexpr Keyed<P, Q, N> keyed(std::string_view name, std::array<Q, N> P::*m, Names keys) {
  return {name, m, keys};
}

template <class P>
concept Record = requires {
  P::schema();
};

// ---------------------------------------------------------------------------
// Walking a record

/// Calls the visitor for every field of `p` in table order, descending into
/// nested records. The visitor provides:
///   number(name, double&, min, max)      flag(name, bool&)
///   choice(name, int&, Names, noneAllowed)
///   tuple(name, std::span<double>, min, max, typeName)
///   optionalTuple(name, std::optional<std::array<double, N>>&, min, max, typeName)
///   enter(name, recordName) / leave()    around a named nested record
///   enterKeyed(name, Names, recordName) / leaveKeyed()   around a keyed array,
///   whose elements are entered by their key.
/// The flat layout of the WebAssembly interface is this order.
template <Record P, class V>
void walk(P& p, V& v);

namespace detail {

template <class P, class V>
void field(P& p, const Number<P>& f, V& v) {
  v.number(f.name, p.*f.member, f.min, f.max);
}
template <class P, class V>
void field(P& p, const Flag<P>& f, V& v) {
  v.flag(f.name, p.*f.member);
}
template <class P, class V>
void field(P& p, const Choice<P>& f, V& v) {
  v.choice(f.name, p.*f.member, f.names, f.noneAllowed);
}
template <class P, std::size_t N, class V>
void field(P& p, const Tuple<P, N>& f, V& v) {
  v.tuple(f.name, std::span<double>(p.*f.member), f.min, f.max, f.typeName);
}
template <class P, std::size_t N, class V>
void field(P& p, const OptionalTuple<P, N>& f, V& v) {
  v.optionalTuple(f.name, p.*f.member, f.min, f.max, f.typeName);
}
template <class P, class Q, class V>
void field(P& p, const Nested<P, Q>& f, V& v) {
  if (f.name.empty()) return walk(p.*f.member, v);
  v.enter(f.name, Q::schema().name);
  walk(p.*f.member, v);
  v.leave();
}
template <class P, class Q, std::size_t N, class V>
void field(P& p, const Keyed<P, Q, N>& f, V& v) {
  const auto keys = f.keys.items();
  v.enterKeyed(f.name, f.keys, Q::schema().name);
  for (std::size_t i = 0; i < N; ++i) {
    v.enter(keys[i], Q::schema().name);
    walk((p.*f.member)[i], v);
    v.leave();
  }
  v.leaveKeyed();
}

}  // namespace detail

template <Record P, class V>
void walk(P& p, V& v) {
  static constexpr auto t = P::schema();
  std::apply([&](const auto&... f) { (detail::field(p, f, v), ...); }, t.fields);
}

/// A visitor whose every hook does nothing; visitors derive from it and
/// override what they need.
struct Visitor {
  void number(std::string_view, double&, double, double) {}
  void flag(std::string_view, bool&) {}
  void choice(std::string_view, int&, const Names&, bool) {}
  void tuple(std::string_view, std::span<double>, double, double, std::string_view) {}
  template <std::size_t N>
  void optionalTuple(std::string_view, std::optional<std::array<double, N>>&, double, double,
                     std::string_view) {}
  void enter(std::string_view, std::string_view) {}
  void leave() {}
  void enterKeyed(std::string_view, const Names&, std::string_view) {}
  void leaveKeyed() {}
};

/// Reads a record from the flat layout (`values` in walk order). Flags are any
/// non-zero value; a choice must be a whole index in range, or the read fails.
/// Returns false (leaving `p` partly read) when a value is refused.
template <Record P>
bool unpack(const double* values, P& p);

/// Number of doubles in the flat layout of P.
template <Record P>
std::size_t flatSize();

/// The flat layout of `p` (the inverse of `unpack`).
template <Record P>
std::vector<double> pack(P p);

/// A visitor that keeps the dotted name of the field being visited:
/// `path(name)` is the full name of a leaf called `name` ("bands.red.c").
struct PathVisitor : Visitor {
  std::vector<std::string> parts;
  std::string path(std::string_view leaf) const {
    std::string s;
    for (const auto& p : parts) s += p + ".";
    return s.append(leaf);
  }
  void enter(std::string_view name, std::string_view) { parts.emplace_back(name); }
  void leave() { parts.pop_back(); }
  // A keyed array with an empty name puts its keys at the parent's level.
  void enterKeyed(std::string_view name, const Names&, std::string_view) {
    keyedNamed.push_back(!name.empty());
    if (!name.empty()) parts.emplace_back(name);
  }
  void leaveKeyed() {
    if (keyedNamed.back()) parts.pop_back();
    keyedNamed.pop_back();
  }

 private:
  std::vector<bool> keyedNamed;
};

namespace detail {

struct Unpacker : Visitor {
  const double* at;
  bool ok = true;
  void number(std::string_view, double& v, double, double) { v = *at++; }
  void flag(std::string_view, bool& v) { v = *at++ != 0; }
  void choice(std::string_view, int& v, const Names& names, bool noneAllowed) {
    const double d = *at++;
    const double lo = noneAllowed ? -1 : 0, hi = static_cast<double>(names.items().size()) - 1;
    if (!(d >= lo && d <= hi) || d != static_cast<double>(static_cast<int>(d))) ok = false;
    v = ok ? static_cast<int>(d) : -1;
  }
  void tuple(std::string_view, std::span<double> v, double, double, std::string_view) {
    for (double& x : v) x = *at++;
  }
  template <std::size_t N>
  void optionalTuple(std::string_view, std::optional<std::array<double, N>>& v, double, double,
                     std::string_view) {
    const bool present = *at++ != 0;
    std::array<double, N> values = v.value_or(std::array<double, N>{});
    for (double& x : values) x = *at++;
    if (present)
      v = values;
    else
      v.reset();
  }
};

struct Packer : Visitor {
  std::vector<double> out;
  void number(std::string_view, double& v, double, double) { out.push_back(v); }
  void flag(std::string_view, bool& v) { out.push_back(v ? 1 : 0); }
  void choice(std::string_view, int& v, const Names&, bool) { out.push_back(v); }
  void tuple(std::string_view, std::span<double> v, double, double, std::string_view) {
    out.insert(out.end(), v.begin(), v.end());
  }
  template <std::size_t N>
  void optionalTuple(std::string_view, std::optional<std::array<double, N>>& v, double, double,
                     std::string_view) {
    out.push_back(v ? 1 : 0);
    const std::array<double, N> values = v.value_or(std::array<double, N>{});
    out.insert(out.end(), values.begin(), values.end());
  }
};

struct Counter : Visitor {
  std::size_t n = 0;
  void number(std::string_view, double&, double, double) { ++n; }
  void flag(std::string_view, bool&) { ++n; }
  void choice(std::string_view, int&, const Names&, bool) { ++n; }
  void tuple(std::string_view, std::span<double> v, double, double, std::string_view) {
    n += v.size();
  }
  template <std::size_t N>
  void optionalTuple(std::string_view, std::optional<std::array<double, N>>&, double, double,
                     std::string_view) {
    n += 1 + N;
  }
};

}  // namespace detail

template <Record P>
bool unpack(const double* values, P& p) {
  detail::Unpacker u;
  u.at = values;
  walk(p, u);
  return u.ok;
}

template <Record P>
std::vector<double> pack(P p) {
  detail::Packer k;
  walk(p, k);
  return std::move(k.out);
}

template <Record P>
std::size_t flatSize() {
  P p{};
  detail::Counter c;
  walk(p, c);
  return c.n;
}

}  // namespace norvan::schema
