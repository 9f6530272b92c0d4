/*
 * Holds canonical root folders and tests canonical paths against them. resolve and mayQuery both
 * reduce their input to a canonical existing path before calling inside, so links and ".." are
 * resolved before the comparison.
 */
#include "fs_scope.hpp"

#include <QDir>
#include <QFileInfo>

namespace norvan {

FsScope::FsScope(QStringList roots) {
  for (const auto& r : roots) {
    const QString canonical = QFileInfo(r).canonicalFilePath();
    // A root that does not exist canonicalises to an empty text and is dropped; roots that resolve
    // to the same folder are kept once.
    if (!canonical.isEmpty() && !roots_.contains(canonical)) roots_ << canonical;
  }
}

bool FsScope::inside(const QString& canonical) const {
  for (const auto& root : roots_) {
    // Appending '/' stops /home/u from also covering /home/us; a root that already ends in '/',
    // such as the file-system root, is used as it is.
    if (canonical == root || canonical.startsWith(root.endsWith('/') ? root : root + '/'))
      return true;
  }
  return false;
}

std::optional<QString> FsScope::resolve(const QString& path) const {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return std::nullopt;
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty() || !inside(canonical)) return std::nullopt;
  return canonical;
}

bool FsScope::mayQuery(const QString& path) const {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  QString probe = QDir::cleanPath(path);
  // Walks up until a path exists. For example /home/u/new/a.txt, when "new" does not exist, is
  // judged by /home/u. Reaching a path that is its own parent refuses.
  while (!QFileInfo::exists(probe)) {
    const QString parent = QFileInfo(probe).path();
    if (parent == probe) return false;
    probe = parent;
  }
  const QString canonical = QFileInfo(probe).canonicalFilePath();
  return !canonical.isEmpty() && inside(canonical);
}

}  // namespace norvan
