#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace norvan {

// Read access to the Brotli-compressed asset table linked into the executable.
class AssetStore {
 public:
  static bool contains(const QString& key);
  static std::optional<QByteArray> read(const QString& key);
};

}  // namespace norvan
