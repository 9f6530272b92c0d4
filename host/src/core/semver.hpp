#pragma once
// Semantic versions as releases are numbered: MAJOR.MINOR.PATCH with an
// optional pre-release (-rc.1) and build metadata (+abc), compared by the
// precedence rules of semantic versioning (build metadata never counts).
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

struct SemVer {
  quint64 major = 0, minor = 0, patch = 0;
  QStringList pre;  // dot-separated identifiers; empty for a release
  QString build;

  // Nothing unless `text` is exactly a semantic version: no leading zeros,
  // no "v" prefix, no surrounding space.
  static std::optional<SemVer> parse(const QString& text);
  QString toString() const;
};

// <0, 0 or >0 as a has lower, equal or higher precedence than b.
int compare(const SemVer& a, const SemVer& b);

}  // namespace norvan
