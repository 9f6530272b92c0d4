// A parameter record read from a request's form through the record's schema
// table (norvan/schema.hpp): ranges and defaults are the engine's, field names
// the processing API's. A route lists the fields it reads and, where the API
// names one differently from the table, the form's name for it.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/form.hpp"
#include "norvan/schema.hpp"

namespace norvan::server {

/// A field a route reads: its (dotted) name in the record's table and, when
/// the API calls it otherwise, its name in the form.
struct FormField {
  std::string_view field;
  std::string_view form = {};
};

/// Reads the listed fields of a P from the form (every number and flag of the
/// table when the list is empty); the others keep their defaults. A value out
/// of the table's range is the form's 400 naming the form field. Listing a
/// field the table lacks, or one no form can carry (a tuple, a choice), throws
/// std::logic_error: a route's mistake, not the caller's.
template <schema::Record P>
P readRecord(const Form& form, std::initializer_list<FormField> fields = {});

namespace detail {

// Which fields a route reads, and which of them the walk has met.
class FieldList {
 public:
  FieldList(std::initializer_list<FormField> fields, std::string_view record)
      : fields_(fields), met_(fields.size(), false), record_(record) {}
  /// The form's name for the table field `path`; empty when it is not read.
  std::string formName(const std::string& path);
  /// A field of a kind no form carries: fine unless the route lists it.
  void refuse(const std::string& path);
  /// Throws when a listed field was never met.
  void checkAllMet() const;

 private:
  std::vector<FormField> fields_;
  std::vector<bool> met_;
  std::string_view record_;
};

struct FormReader : schema::PathVisitor {
  const Form& form;
  FieldList& list;
  FormReader(const Form& f, FieldList& l) : form(f), list(l) {}

  void number(std::string_view leaf, double& v, double min, double max) {
    if (const std::string n = list.formName(path(leaf)); !n.empty())
      v = form.number(n, min, max, v);
  }
  void flag(std::string_view leaf, bool& v) {
    if (const std::string n = list.formName(path(leaf)); !n.empty()) v = form.flag(n, v);
  }
  void choice(std::string_view leaf, int&, const schema::Names&, bool) { list.refuse(path(leaf)); }
  void tuple(std::string_view leaf, std::span<double>, double, double, std::string_view) {
    list.refuse(path(leaf));
  }
  template <std::size_t N>
  void optionalTuple(std::string_view leaf, std::optional<std::array<double, N>>&, double, double,
                     std::string_view) {
    list.refuse(path(leaf));
  }
};

}  // namespace detail

template <schema::Record P>
P readRecord(const Form& form, std::initializer_list<FormField> fields) {
  P p{};
  detail::FieldList list(fields, P::schema().name);
  detail::FormReader reader(form, list);
  schema::walk(p, reader);
  list.checkAllMet();
  return p;
}

}  // namespace norvan::server
