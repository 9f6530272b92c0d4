/*
 * Looks up and decompresses assets in the table linked into the program. find binary-searches the
 * entries by UTF-8 path, so the table must be sorted by path. read inflates one entry's Brotli
 * bytes from the shared blob into a buffer of the entry's recorded size.
 */
#include "asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "embedded_assets.hpp"

namespace norvan {
namespace {

const assets::Entry* find(const QString& key) {
  const QByteArray utf8 = key.toUtf8();
  const std::string_view wanted(utf8.constData(), static_cast<size_t>(utf8.size()));
  const auto all = assets::entries();
  const auto it =
      std::lower_bound(all.begin(), all.end(), wanted,
                       [](const assets::Entry& e, std::string_view k) { return e.path < k; });
  if (it == all.end() || it->path != wanted || it->path.empty()) return nullptr;
  return &*it;
}

}  // namespace

bool AssetStore::contains(const QString& key) {
  return find(key) != nullptr;
}

std::optional<QByteArray> AssetStore::read(const QString& key) {
  const auto* entry = find(key);
  if (!entry) return std::nullopt;
  QByteArray out(static_cast<qsizetype>(entry->size), Qt::Uninitialized);
  size_t size = entry->size;
  const auto blob = assets::blob();
  const auto result = BrotliDecoderDecompress(
      entry->compressedSize, reinterpret_cast<const uint8_t*>(blob.data() + entry->offset), &size,
      reinterpret_cast<uint8_t*>(out.data()));
  // Output of any other length than the recorded one counts as a failure, the same as a decoding
  // error.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry->size) return std::nullopt;
  return out;
}

}  // namespace norvan
