#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace norvan {

struct DroppedFile {
  QString name;      // base name of the dropped path
  QByteArray bytes;  // the whole file
};

// True when the last element's text after its last dot (ASCII lower-cased) is
// one of the accepted image extensions. A name whose only dot is its first
// character has no extension.
bool hasAcceptedImageExtension(const QString& path);

// The largest dropped file taken: its bytes cross to the page inside one
// event, several times inflated on the way.
inline constexpr qint64 kMaxDroppedFileBytes = 150LL << 20;

struct DropResult {
  std::vector<DroppedFile> files;
  QStringList tooLarge;  // base names of accepted files over the size limit
};

// Reads the accepted files among `paths`, in order, silently skipping the
// rest and anything that cannot be read or is not a regular file (a folder
// or a FIFO named like an image, a locked file). Never blocks on a special
// file; may take long on big files, so callers run it off the window's thread.
DropResult readDroppedImages(const QStringList& paths, qint64 maxBytes = kMaxDroppedFileBytes);

}  // namespace norvan
