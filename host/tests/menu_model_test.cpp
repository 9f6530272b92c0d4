/*
 * Tests the static menu tree and its action table: menu titles in both languages, unique item ids,
 * which keys are real accelerators and which only appear as label hints, and the scripts, URLs or
 * action types that ids produce. The helpers flatten the tree into items by recursing into
 * submenus and skipping other entry kinds, so every lookup by id searches all levels.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "core/menu_model.hpp"

using namespace norvan::menu;

namespace {

// Depth-first walk in tree order; entries that are neither a submenu nor an item, such as
// separators, are skipped.
void collect(const std::vector<Entry>& entries, std::vector<const Entry*>& out) {
  for (const auto& e : entries) {
    if (e.kind == Kind::Submenu)
      collect(e.children, out);
    else if (e.kind == Kind::Item)
      out.push_back(&e);
  }
}

// Builds a fresh flat list on every call.
std::vector<const Entry*> allItems() {
  std::vector<const Entry*> out;
  for (const auto& m : menuTree()) collect(m.entries, out);
  return out;
}

// Returns the first item with that id, or nullptr when none matches.
const Entry* find(const QString& id) {
  for (const auto* e : allItems())
    if (e->id == id) return e;
  return nullptr;
}

}  // namespace

TEST(MenuModel, SevenMenusInOrderWithBothLanguages) {
  QStringList vi, en;
  // The comma operator runs both appends for each menu, so the two lists stay aligned.
  for (const auto& m : menuTree()) vi << m.vi, en << m.en;
  EXPECT_EQ(vi,
            (QStringList{"Norvan", "Tệp", "Chỉnh sửa", "Ảnh", "Lượt xem", "Cửa sổ", "Trợ giúp"}));
  EXPECT_EQ(en, (QStringList{"Norvan", "File", "Edit", "Image", "View", "Window", "Help"}));
}

TEST(MenuModel, IdentifiersAreUniqueAndLanguagesComplete) {
  QSet<QString> ids;
  int languages = 0;
  for (const auto* e : allItems()) {
    EXPECT_FALSE(ids.contains(e->id)) << e->id.toStdString();
    ids.insert(e->id);
    if (e->id.startsWith("lang_")) ++languages;
  }
  EXPECT_EQ(languages, 22);  // 24 entries with the two separators
  // lang_km shows the same label in both languages.
  EXPECT_EQ(find("lang_km")->label(false), find("lang_km")->label(true));
}

TEST(MenuModel, KeysThePageHandlesCarryHintsNotAccelerators) {
  const struct {
    const char* id;
    const char* accelerator;
    const char* englishLabel;
  } cases[] = {
      {"rate_3", "", "3 Stars\t3"},
      {"rate_0", "", "Clear Rating\t0"},
      {"del_image", "", "Delete Image\tBackspace"},
      {"copy_fx", "", "Copy Settings\tCtrl+C"},
      {"zoom_in", "", "Zoom In\tCtrl++"},
      {"cmp_toggle", "", "Before / After\tSpace"},
      {"prev_img", "", "Previous Image\tLeft"},
      {"help_keys", "Ctrl+/", "Keyboard Shortcuts"},
      {"redo", "Ctrl+Shift+Z", "Redo"},
      {"zoom_100", "Ctrl+Alt+0", "Zoom to 100%"},
      {"fullscreen", "F11", "Full Screen"},
  };
  // Keys the page handles itself have an empty accelerator and show the key after a tab in the
  // label; the last four rows are real accelerators with plain labels.
  for (const auto& c : cases) {
    const Entry* e = find(c.id);
    ASSERT_TRUE(e) << c.id;
    EXPECT_EQ(e->accelerator, c.accelerator) << c.id;
    EXPECT_EQ(e->label(true), c.englishLabel) << c.id;
  }
}

TEST(MenuModel, ActionsCallGuardedPageHooks) {
  const auto scriptOf = [](const char* id) {
    // The version, site base and local base are passed through, and the about and net_check
    // scripts embed them.
    return actionFor(id, "0.8.4", "https://site.test", "http://127.0.0.1:8799").script;
  };
  EXPECT_EQ(scriptOf("rate_3"), "window.setRating && window.setRating(3)");
  EXPECT_EQ(scriptOf("lang_fr"), "window.__norvikSetLang && window.__norvikSetLang(\"fr\")");
  EXPECT_EQ(scriptOf("theme_dark"), "window.__norvikSetTheme && window.__norvikSetTheme(\"dark\")");
  // Tries the first hook and falls back to the second when the first is missing or returns a falsy
  // value.
  EXPECT_EQ(
      scriptOf("zoom_100"),
      "(window.ztZoomActual && window.ztZoomActual()) || (window.resetZoom && window.resetZoom())");
  EXPECT_EQ(scriptOf("open"), "document.querySelector('input[type=file]')?.click()");
  EXPECT_TRUE(scriptOf("about").contains("window.__norvikDesktop.version='0.8.4'"));
  // The notice shows the display version 0.8.004, while the version field keeps 0.8.4.
  EXPECT_TRUE(scriptOf("about").contains("notify('Norvan 0.8.004','ok')"));
  EXPECT_TRUE(scriptOf("net_check")
                  .startsWith("(async()=>{const t0=Date.now();try{const r=await "
                              "fetch(\"http://127.0.0.1:8799\"+'/health')"));
  // Link items return a url built on the site base; help_proxy gets the base itself.
  EXPECT_EQ(actionFor("help_center", "0.8.4", "https://site.test", "").url,
            "https://site.test/help");
  EXPECT_EQ(actionFor("help_proxy", "0.8.4", "https://site.test", "").url, "https://site.test");
  EXPECT_EQ(actionFor("check_update2", "0.8.4", "", "").type, Action::Type::ScriptThenUpdateCheck);
  EXPECT_EQ(actionFor("win_max", "0.8.4", "", "").type, Action::Type::ToggleMaximise);
  // Unknown ids and out-of-range ratings both give Type::None.
  EXPECT_EQ(actionFor("no_such_item", "0.8.4", "", "").type, Action::Type::None);
  EXPECT_EQ(actionFor("rate_9", "0.8.4", "", "").type, Action::Type::None);
}

TEST(MenuModel, VersionDisplayAndBrowserFailure) {
  // The last part is padded to three digits (4 becomes 004, 345 stays), and a single-part version
  // is padded too (7 becomes 007).
  EXPECT_EQ(displayVersion("0.8.4"), "0.8.004");
  EXPECT_EQ(displayVersion("1.2.345"), "1.2.345");
  EXPECT_EQ(displayVersion("7"), "007");
  // Single quotes in the message become spaces, so it cannot end the script's quoted argument.
  EXPECT_EQ(
      browserFailureScript("can't start 'xdg-open'"),
      "window.toast && window.toast('Không mở được trình duyệt: can t start  xdg-open ','err')");
}
