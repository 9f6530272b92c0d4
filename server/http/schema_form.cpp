/*
 * Bookkeeping for readRecord's schema walk: formName maps each table field to its form name and
 * marks listed fields as met, refuse rejects listed fields no form can carry, and checkAllMet
 * afterwards catches listed names the table never produced.
 */
#include "http/schema_form.hpp"

#include <stdexcept>

namespace norvan::server::detail {

std::string FieldList::formName(const std::string& path) {
  // An empty list reads every field under its table name, and nothing is marked.
  if (fields_.empty()) return path;
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].field == path) {
      met_[i] = true;
      return std::string(fields_[i].form.empty() ? fields_[i].field : fields_[i].form);
    }
  // An unlisted field gets the empty name, which makes the reader keep the field's default.
  return {};
}

void FieldList::refuse(const std::string& path) {
  for (const FormField& f : fields_)
    if (f.field == path)
      throw std::logic_error("field \"" + path + "\" of " + std::string(record_) +
                             " cannot be read from a form");
}

void FieldList::checkAllMet() const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (!met_[i])
      throw std::logic_error("no field \"" + std::string(fields_[i].field) + "\" in " +
                             std::string(record_));
}

}  // namespace norvan::server::detail
