// A record's schema table as plain data, for writing it out in another
// language: every field with its kind, range and default, in the order of the
// flat layout.
#pragma once

#include <string>
#include <vector>

#include "norvan/schema.hpp"

namespace norvan::schemagen {

struct Node {
  enum class Kind { Number, Flag, Choice, Tuple, OptionalTuple, Record, Keyed };
  Kind kind = Kind::Record;
  std::string name;      ///< the field's name; empty for a keyed array embedded in its parent
  std::string typeName;  ///< record, tuple or choice type name
  double min = 0, max = 0;
  std::vector<double> defaults;  ///< number, flag (0/1), choice (index), tuple: its values
  schema::Names names{};         ///< choice options, keyed array keys
  bool noneAllowed = false;
  std::vector<Node> children;  ///< fields of a record; one record per key of a keyed array
  int version = 0;             ///< the table's version (the root record only)
};

namespace detail {

struct Describer : schema::Visitor {
  std::vector<Node*> stack;
  Node& top() { return *stack.back(); }
  Node& add(Node n) {
    top().children.push_back(std::move(n));
    return top().children.back();
  }
  void leaf(Node::Kind kind, std::string_view name, std::vector<double> defaults, double min = 0,
            double max = 0, std::string_view typeName = {}) {
    Node n;
    n.kind = kind;
    n.name = name;
    n.defaults = std::move(defaults);
    n.min = min;
    n.max = max;
    n.typeName = typeName;
    add(std::move(n));
  }
  void number(std::string_view name, double& v, double min, double max) {
    leaf(Node::Kind::Number, name, {v}, min, max);
  }
  void flag(std::string_view name, bool& v) { leaf(Node::Kind::Flag, name, {v ? 1.0 : 0.0}); }
  void choice(std::string_view name, int& v, const schema::Names& names, bool noneAllowed) {
    leaf(Node::Kind::Choice, name, {static_cast<double>(v)}, 0, 0, names.typeName);
    top().children.back().names = names;
    top().children.back().noneAllowed = noneAllowed;
  }
  void tuple(std::string_view name, std::span<double> v, double min, double max,
             std::string_view typeName) {
    leaf(Node::Kind::Tuple, name, {v.begin(), v.end()}, min, max, typeName);
  }
  template <std::size_t N>
  void optionalTuple(std::string_view name, std::optional<std::array<double, N>>&, double min,
                     double max, std::string_view typeName) {
    leaf(Node::Kind::OptionalTuple, name, std::vector<double>(N, 0.0), min, max, typeName);
  }
  void enter(std::string_view name, std::string_view recordName) {
    Node n;
    n.kind = Node::Kind::Record;
    n.name = name;
    n.typeName = recordName;
    stack.push_back(&add(std::move(n)));
  }
  void leave() { stack.pop_back(); }
  void enterKeyed(std::string_view name, const schema::Names& keys, std::string_view recordName) {
    Node n;
    n.kind = Node::Kind::Keyed;
    n.name = name;
    n.typeName = recordName;
    n.names = keys;
    stack.push_back(&add(std::move(n)));
  }
  void leaveKeyed() { stack.pop_back(); }
};

}  // namespace detail

/// The tree of a record type, its fields at their defaults.
template <schema::Record P>
Node describe() {
  Node root;
  root.typeName = P::schema().name;
  root.version = P::schema().version;
  P p{};
  detail::Describer d;
  d.stack.push_back(&root);
  schema::walk(p, d);
  return root;
}

}  // namespace norvan::schemagen
