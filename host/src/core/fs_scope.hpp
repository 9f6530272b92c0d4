#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// Read-only file access for the page is limited to the user's home folder and
// the well-known user folders. A path is resolved (symbolic links, "..")
// before the check, so a link inside home that points elsewhere is refused.
class FsScope {
 public:
  explicit FsScope(QStringList roots);
  // The canonical path when `path` exists inside the scope; nullopt otherwise.
  std::optional<QString> resolve(const QString& path) const;
  // Like resolve, but for a path that may not exist (for "exists"): its
  // nearest existing parent must be inside the scope.
  bool mayQuery(const QString& path) const;

 private:
  bool inside(const QString& canonical) const;
  QStringList roots_;
};

}  // namespace norvan
