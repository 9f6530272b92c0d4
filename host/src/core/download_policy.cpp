/*
 * Accepts a download only when it comes from a studio blob or a data URL, then cleans the
 * suggested name and checks its extension.
 */
#include "download_policy.hpp"

#include <QStringList>

namespace norvan {

std::optional<QString> exportDownloadName(const QUrl& source, const QString& studioOrigin,
                                          const QString& suggested) {
  static const QStringList kExports{"png", "jpg", "jpeg", "webp", "zip", "webm", "json"};
  // A blob URL's path is the origin that made it, then '/' and an identifier, so this prefix ties
  // the blob to the studio.
  const bool fromStudio = source.scheme() == "blob" && source.path().startsWith(studioOrigin + '/');
  if (!fromStudio && source.scheme() != "data") return std::nullopt;
  // Keeps the text after the last '/' or '\'. For example "x\.png" becomes ".png", then "png",
  // which is refused because it has no dot left.
  QString name = suggested.section('/', -1).section('\\', -1);
  while (name.startsWith('.')) name.remove(0, 1);
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
  const qsizetype dot = name.lastIndexOf('.');
  if (dot <= 0 || !kExports.contains(name.mid(dot + 1).toLower())) return std::nullopt;
  return name;
}

}  // namespace norvan
