#pragma once
// Which downloads the studio page may make: the exports it hands over (photos,
// ZIP archives, slide-show videos, preset files), built in the page itself.
#include <QString>
#include <QUrl>
#include <optional>

namespace norvan {

// The file name to save under for a download of `source` (a blob: of the
// studio's origin, or a data: URL) suggested as `suggested`; nothing when
// the download is not an export. The name loses any folder part and leading
// dots, and must end in an export's extension.
std::optional<QString> exportDownloadName(const QUrl& source, const QString& studioOrigin,
                                          const QString& suggested);

}  // namespace norvan
