#pragma once
// The application menu as data: the tree with identifiers, labels in both
// languages and accelerators, and what each identifier does. Widgets are
// built from it elsewhere; here it can be checked without a window.
#include <QString>
#include <optional>
#include <vector>

namespace norvan::menu {

enum class Kind {
  Item,
  Separator,
  Submenu,
  StandardCopy,
  StandardPaste,
  StandardCloseWindow,
  StandardQuit
};

struct Entry {
  Kind kind = Kind::Item;
  QString id;
  QString vi;
  QString en;
  QString accelerator;  // registered with the window; empty for none
  QString hint;         // shown after a tab, for keys the page handles itself
  std::vector<Entry> children;

  QString label(bool english) const;
};

struct Menu {
  QString vi;
  QString en;
  std::vector<Entry> entries;
};

// The seven top-level menus in order.
const std::vector<Menu>& menuTree();

// What choosing an item does, apart from the window actions handled by the host.
struct Action {
  enum class Type {
    None,
    Script,
    OpenUrl,
    Restart,
    Hide,
    Minimise,
    ToggleMaximise,
    ToggleFullScreen,
    ScriptThenUpdateCheck
  };
  Type type = Type::None;
  QString script;  // for Script and ScriptThenUpdateCheck
  QString url;     // for OpenUrl
};

// `apiBase` is read from the host's state when the action runs (network diagnostics).
// Identifiers that are not items of the menu tree do nothing.
Action actionFor(const QString& id, const QString& version, const QString& siteBase,
                 const QString& apiBase);

// "0.8.4" → "0.8.004": the last part padded to three digits.
QString displayVersion(const QString& version);

// The toast shown when the default browser cannot be opened.
QString browserFailureScript(const QString& systemError);

}  // namespace norvan::menu
