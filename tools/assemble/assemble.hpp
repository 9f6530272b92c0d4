#pragma once
// Page assembly: builds the index page from the studio page, the host bridge
// and the desktop layers. Pure text in, text out; the command-line tool does
// the file work around it.
#include <string>
#include <vector>

namespace norvan::assemble {

struct Script {
  std::string name;  // file name, shown in messages and in the marker comment
  std::string text;
};

struct Result {
  bool ok = false;
  bool unchanged = false;        // the page already carried the bridge
  std::string page;              // the assembled page (or the input when unchanged)
  std::vector<std::string> log;  // summary and warnings, one line each
  std::string error;             // the failure message when !ok
  int suffixesRemoved = 0;
  int fontLinksReplaced = 0;
  int preconnectsRemoved = 0;
};

inline constexpr const char* kBridgeMarker = "<!-- NORVIK_DESKTOP_BRIDGE -->";

// `layers` must already be the desktop-* scripts in the order to insert them
// (sorted by file name, the bridge excluded).
Result assemblePage(const Script& studio, const Script& bridge, const std::vector<Script>& layers);

}  // namespace norvan::assemble
