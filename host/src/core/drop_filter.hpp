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

// Reads the accepted files among `paths`, in order, silently skipping the
// rest and anything that cannot be read (a folder named like an image, a
// locked file).
std::vector<DroppedFile> readDroppedImages(const QStringList& paths);

}  // namespace norvan
