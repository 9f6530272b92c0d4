#include "drop_filter.hpp"

#include <QFile>
#include <QFileInfo>

namespace norvan {

bool hasAcceptedImageExtension(const QString& path) {
  static const QStringList kAccepted{"jpg", "jpeg", "png", "webp", "bmp", "tif", "tiff"};
  const QString name = path.section('/', -1);
  const qsizetype dot = name.lastIndexOf('.');
  if (dot <= 0) return false;
  QString ext = name.mid(dot + 1);
  // ASCII-only lower-casing: a non-ASCII letter never matches anyway.
  for (auto& ch : ext) {
    if (ch >= 'A' && ch <= 'Z') ch = QChar(ch.unicode() + 32);
  }
  return kAccepted.contains(ext);
}

std::vector<DroppedFile> readDroppedImages(const QStringList& paths) {
  std::vector<DroppedFile> out;
  for (const auto& path : paths) {
    if (!hasAcceptedImageExtension(path)) continue;
    const QFileInfo info(path);
    if (info.isDir()) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) continue;
    const QString name = info.fileName();
    if (name.isEmpty()) continue;
    out.push_back({name, std::move(bytes)});
  }
  return out;
}

}  // namespace norvan
