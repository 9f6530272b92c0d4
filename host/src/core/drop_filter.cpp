#include "drop_filter.hpp"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

DropResult readDroppedImages(const QStringList& paths, qint64 maxBytes) {
  DropResult out;
  for (const auto& path : paths) {
    if (!hasAcceptedImageExtension(path)) continue;
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty()) continue;
    // Non-blocking open, then the type of what was opened: a FIFO neither
    // blocks here nor passes, and nothing can be swapped in after the check.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      continue;
    }
    if (st.st_size > maxBytes) {
      ::close(fd);
      out.tooLarge << name;
      continue;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      continue;
    }
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) continue;
    if (bytes.size() > maxBytes) {  // grew while read
      out.tooLarge << name;
      continue;
    }
    out.files.push_back({name, std::move(bytes)});
  }
  return out;
}

}  // namespace norvan
