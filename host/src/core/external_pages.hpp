#pragma once
#include <QString>
#include <optional>

namespace norvan {

// The fixed table of product web pages the page may ask the host to open.
// The page passes only keys; keys are exact (case-sensitive).
std::optional<QString> externalPageUrl(const QString& key, const QString& siteBase,
                                       const QString& accountBase);

}  // namespace norvan
