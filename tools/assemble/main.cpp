// norvan-assemble STUDIO_HTML BRIDGE_JS OUTPUT_HTML
// Inlines the host bridge and the desktop-* layers found next to it into the
// studio page. Writes nothing when an input is refused.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "assemble.hpp"

namespace fs = std::filesystem;
using norvan::assemble::Script;

namespace {

// Reads the whole file as bytes; false when it cannot be opened or the stream ends failed for a
// reason other than end of file.
bool readFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return static_cast<bool>(in) || in.eof();
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage; 1 means an unreadable, refused or unwritable input.
  if (argc != 4) {
    std::cerr << "usage: norvan-assemble STUDIO_HTML BRIDGE_JS OUTPUT_HTML\n";
    return 2;
  }
  const fs::path studioPath = argv[1], bridgePath = argv[2], outPath = argv[3];
  Script studio{studioPath.filename().string(), {}}, bridge{bridgePath.filename().string(), {}};
  if (!readFile(studioPath, studio.text)) {
    std::cerr << "LOI: khong doc duoc " << studioPath.string() << "\n";
    return 1;
  }
  if (!readFile(bridgePath, bridge.text)) {
    std::cerr << "LOI: khong doc duoc " << bridgePath.string() << "\n";
    return 1;
  }

  std::vector<Script> layers;
  std::error_code ec;
  // Layers are looked up beside the bridge, and a bare file name means the current folder.
  const fs::path dir = bridgePath.has_parent_path() ? bridgePath.parent_path() : fs::path(".");
  // A folder that cannot be listed sets ec and yields no layers instead of throwing.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.rfind("desktop-", 0) != 0 ||
        entry.path().extension() != ".js")
      continue;
    // Skips the bridge itself when its name also matches desktop-*.js, comparing file identity
    // rather than names.
    if (fs::equivalent(entry.path(), bridgePath, ec)) continue;
    Script layer{name, {}};
    if (!readFile(entry.path(), layer.text)) {
      std::cerr << "LOI: khong doc duoc " << name << "\n";
      return 1;
    }
    layers.push_back(std::move(layer));
  }
  // directory_iterator gives no order, so the layers are sorted by name in byte order as
  // assemblePage expects: desktop-10-a.js before desktop-20-b.js.
  std::sort(layers.begin(), layers.end(),
            [](const Script& a, const Script& b) { return a.name < b.name; });

  const auto result = norvan::assemble::assemblePage(studio, bridge, layers);
  if (!result.ok) {
    std::cerr << result.error << "\n";
    return 1;
  }
  // Write through a temporary file so a failed write never leaves a partial page.
  const bool sameFile = fs::exists(outPath) && fs::equivalent(studioPath, outPath, ec);
  // When the page already carried the bridge and the output is the studio file itself, nothing is
  // written.
  if (!(result.unchanged && sameFile)) {
    const fs::path tmp = outPath.string() + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << result.page;
      if (!out.flush()) {
        std::cerr << "LOI: khong ghi duoc " << outPath.string() << "\n";
        fs::remove(tmp, ec);
        return 1;
      }
    }
    fs::rename(tmp, outPath);
  }
  // Reports the size only for a page that changed; the log lines follow either way.
  if (!result.unchanged)
    std::cout << "Da ghi " << outPath.filename().string() << ": " << result.page.size()
              << " byte\n";
  for (const auto& line : result.log) std::cout << line << "\n";
  return 0;
}
