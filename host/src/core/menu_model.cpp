/*
 * Defines the application menu as a fixed tree built once, and turns a chosen item's id into an
 * Action. buildTree lays out each menu with Vietnamese and English labels, ids, shortcut texts and
 * hints, and menuTree keeps it in a function-local static. actionFor first requires the id to be
 * an item somewhere in that tree. It then takes the first kActions row matching the id, exactly or
 * by prefix, and fills that row's script template through js::fill with the version, the base
 * addresses and the rest of the id. A failed fill, like an unknown id, gives an empty Action.
 */
#include "menu_model.hpp"

#include <QStringList>
#include <algorithm>

#include "js_literal.hpp"

namespace norvan::menu {
namespace {

// Labels are UTF-8 literals decoded here. Several entries pass an empty accelerator and only a
// hint, which label shows after a tab.
Entry item(const char* id, const char* vi, const char* en, const char* accelerator = "",
           const char* hint = "") {
  return {Kind::Item, id, QString::fromUtf8(vi), QString::fromUtf8(en), accelerator, hint, {}};
}
// A separator has no id and is not an Item, so inTree never matches it.
Entry separator() {
  return {Kind::Separator, {}, {}, {}, {}, {}, {}};
}
// These entries carry only a kind and labels, with no id, so actionFor can never map them.
Entry standard(Kind kind, const char* vi, const char* en) {
  return {kind, {}, QString::fromUtf8(vi), QString::fromUtf8(en), {}, {}, {}};
}
Entry submenu(const char* vi, const char* en, std::vector<Entry> children) {
  return {Kind::Submenu,      {}, QString::fromUtf8(vi), QString::fromUtf8(en), {}, {},
          std::move(children)};
}

std::vector<Entry> languageItems() {
  const auto lang = [](const char* code, const char* name) {
    // The id is "lang_" plus the code, for example "lang_fil". The native name serves as both
    // labels, so these do not change with the menu language. The temporary std::string lives until
    // the end of the full expression, so c_str stays valid inside item().
    return item(("lang_" + std::string(code)).c_str(), name, name);
  };
  return {lang("vi", "Tiếng Việt"),
          lang("en", "English"),
          separator(),
          lang("zh", "中文"),
          lang("ja", "日本語"),
          lang("ko", "한국어"),
          lang("th", "ไทย"),
          lang("id", "Bahasa Indonesia"),
          lang("ms", "Bahasa Melayu"),
          lang("fil", "Filipino"),
          lang("km", "ខ្មែរ"),
          lang("lo", "ລາວ"),
          lang("my", "မြန်မာ"),
          separator(),
          lang("fr", "Français"),
          lang("de", "Deutsch"),
          lang("es", "Español"),
          lang("pt", "Português"),
          lang("it", "Italiano"),
          lang("nl", "Nederlands"),
          lang("ru", "Русский"),
          lang("tr", "Türkçe"),
          lang("ar", "العربية"),
          lang("hi", "हिन्दी")};
}

std::vector<Menu> buildTree() {
  // "1 Star" is singular; the loop adds 2 to 5 with plural labels, and the digit is each entry's
  // hint.
  std::vector<Entry> rating{item("rate_1", "1 sao", "1 Star", "", "1")};
  for (int n = 2; n <= 5; ++n) {
    const std::string id = "rate_" + std::to_string(n), digit = std::to_string(n);
    rating.push_back(
        item(id.c_str(), (digit + " sao").c_str(), (digit + " Stars").c_str(), "", digit.c_str()));
  }
  rating.push_back(item("rate_0", "Xoá đánh giá sao", "Clear Rating", "", "0"));

  // The Image menu starts with a copy of the rating entries, so rate_0 to rate_5 appear in it
  // before the clipboard and preset items.
  std::vector<Entry> image = rating;
  image.push_back(separator());
  image.push_back(item("copy_fx", "Sao chép hiệu ứng", "Copy Settings", "", "Ctrl+C"));
  image.push_back(item("paste_fx", "Dán hiệu ứng", "Paste Settings", "", "Ctrl+V"));
  image.push_back(item("sync_batch", "Đồng bộ cài đặt", "Sync Settings", "Ctrl+Shift+S"));
  image.push_back(item("save_preset", "Lưu cài sẵn mới", "Save New Preset", "Ctrl+Shift+N"));

  // Seven menus in order, each given as its Vietnamese title, its English title and its entries.
  return {
      {"Norvan",
       "Norvan",
       {item("about", "Về Norvan", "About Norvan"), item("settings", "Cài đặt", "Settings"),
        submenu("Giao diện", "Appearance",
                {item("theme_light", "Sáng", "Light"), item("theme_dark", "Tối", "Dark"),
                 item("theme_system", "Theo hệ thống", "System")}),
        submenu("Ngôn ngữ", "Language", languageItems()),
        item("account", "Thông tin tài khoản", "Account"),
        item("check_update", "Kiểm tra cập nhật", "Check for Updates"),
        item("restart", "Khởi động lại để áp dụng cập nhật", "Restart to Apply Update"),
        separator(), item("hide", "Ẩn cửa sổ", "Hide Window", "Ctrl+H"),
        standard(Kind::StandardQuit, "Thoát Norvan", "Quit Norvan")}},
      {"Tệp",
       "File",
       {item("open", "Mở ảnh…", "Open Images…", "Ctrl+O"),
        item("export", "Xuất ảnh…", "Export Images…", "Ctrl+S")}},
      {"Chỉnh sửa",
       "Edit",
       {item("undo", "Hoàn tác", "Undo", "Ctrl+Z"), item("redo", "Làm lại", "Redo", "Ctrl+Shift+Z"),
        separator(), standard(Kind::StandardCopy, "Sao chép", "Copy"),
        standard(Kind::StandardPaste, "Dán", "Paste"),
        item("del_image", "Xoá ảnh", "Delete Image", "", "Backspace"), separator(),
        item("sel_all", "Chọn tất cả", "Select All", "Ctrl+A"),
        item("sel_none", "Bỏ chọn tất cả", "Deselect All", "Ctrl+D"), separator(),
        item("prev_img", "Ảnh trước", "Previous Image", "", "Left"),
        item("next_img", "Ảnh tiếp theo", "Next Image", "", "Right")}},
      {"Ảnh", "Image", image},
      {"Lượt xem",
       "View",
       {item("zoom_in", "Phóng to", "Zoom In", "", "Ctrl++"),
        item("zoom_out", "Thu nhỏ", "Zoom Out", "Ctrl+-"),
        item("zoom_100", "Thu phóng đến 100%", "Zoom to 100%", "Ctrl+Alt+0"),
        item("zoom_fit", "Khôi phục kích thước mặc định", "Restore Default Size", "Ctrl+Alt+1"),
        separator(), item("cmp_toggle", "So sánh trước sau", "Before / After", "", "Space"),
        item("cmp_multi", "Xem nhiều ảnh", "Compare View")}},
      {"Cửa sổ",
       "Window",
       {standard(Kind::StandardCloseWindow, "Đóng cửa sổ", "Close Window"),
        item("win_min", "Thu nhỏ", "Minimize", "Ctrl+M"), item("win_max", "Phóng lớn", "Zoom"),
        separator(), item("fullscreen", "Chế độ toàn màn hình", "Full Screen", "F11")}},
      {"Trợ giúp",
       "Help",
       {item("help_cskh", "CSKH", "Customer Support"),
        item("help_whatsnew", "Có gì mới", "What's New"),
        item("help_onboard", "Hướng dẫn người mới", "Getting Started"),
        item("help_feedback", "Phản hồi", "Feedback"),
        item("help_center", "Trung Tâm Trợ Giúp", "Help Center"),
        item("help_keys", "Hướng dẫn phím tắt", "Keyboard Shortcuts", "Ctrl+/"),
        item("net_check", "Chẩn đoán mạng", "Network Diagnostics"),
        item("help_proxy", "Cài đặt Proxy", "Proxy Settings"), separator(),
        item("check_update2", "Kiểm tra cập nhật", "Check for Updates")}},
  };
}

}  // namespace

QString Entry::label(bool english) const {
  // Example: zoom_in in English gives "Zoom In\tCtrl++"; an entry without a hint gives the label
  // alone.
  const QString text = english ? en : vi;
  return hint.isEmpty() ? text : text + '\t' + hint;
}

const std::vector<Menu>& menuTree() {
  // Built on the first call only; the initialisation of a function-local static is thread-safe in
  // C++11.
  static const std::vector<Menu> tree = buildTree();
  return tree;
}

QString displayVersion(const QString& version) {
  // Pads the last dot-separated part to three digits: "1.4.7" shows as "1.4.007". A last part of
  // three or more digits is unchanged, and text without dots is padded as a whole.
  QStringList parts = version.split('.');
  parts.last() = parts.last().rightJustified(3, '0');
  return parts.join('.');
}

QString browserFailureScript(const QString& systemError) {
  QString text = systemError;
  // Single quotes in the system text become spaces; the prefix and the text then enter the toast
  // call as one single-quoted literal.
  text.replace('\'', ' ');
  // fill fails only on a missing name, an unclosed placeholder or a bad number; here 'text' is
  // supplied and quoted, so the empty fallback is not reached.
  return js::fill(u"window.toast && window.toast(${'text'},'err')",
                  {{"text", "Không mở được trình duyệt: " + text}})
      .value_or(QString());
}

namespace {

bool inTree(const std::vector<Entry>& entries, const QString& id) {
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
    // Recursing into children finds items inside submenus such as Appearance and Language.
    return (e.kind == Kind::Item && e.id == id) || inTree(e.children, id);
  });
}

// What each identifier does. A row whose id ends in '_' takes every item with
// that prefix and hands the rest of the identifier to its script as ${arg}.
// Scripts are templates filled by js::fill, so every piece of data in them
// is written by the one literal encoder.
struct Row {
  // An exact id, or a prefix ending in '_' that matches any id starting with it.
  const char* id;
  Action::Type type;
  // Empty for rows that run no script; actionFor tests its first character.
  const char* script;   // Script and ScriptThenUpdateCheck
  // Empty for most OpenUrl rows, which then open the site base itself.
  const char* urlPath;  // OpenUrl: appended to the site base
};
using T = Action::Type;
// The first matching row wins. No exact id here begins with one of the three prefixes, so row
// order changes no result for the ids in the tree.
constexpr Row kActions[] = {
    {"lang_", T::Script, R"(window.__norvikSetLang && window.__norvikSetLang(${"arg"}))", ""},
    {"theme_", T::Script, R"(window.__norvikSetTheme && window.__norvikSetTheme(${"arg"}))", ""},
    {"rate_", T::Script, "window.setRating && window.setRating(${arg})", ""},
    {"about", T::Script,
     "if(window.__norvikDesktop) window.__norvikDesktop.version=${'version'};if(window.ztMoVeApp) "
     "window.ztMoVeApp();else if(window.__norvikDesktop) "
     "window.__norvikDesktop.notify(${'aboutToast'},'ok')",
     ""},
    {"settings", T::Script,
     "if(window.ztMoCaiDat) window.ztMoCaiDat(); else if(window.setTool) "
     "window.setTool('settings')",
     ""},
    {"account", T::Script,
     "if(window.ztMoTaiKhoan) window.ztMoTaiKhoan(); else (async()=>{try{const r=await "
     "fetch('/api/me');const t=await r.text();window.__norvikDesktop.notify('Tài khoản: "
     "'+t,'ok');}catch(e){window.__norvikDesktop.notify('Không lấy được thông tin tài khoản: "
     "'+e.message,'err');}})()",
     ""},
    {"check_update", T::ScriptThenUpdateCheck, "window.ztMoThoaThuan && window.ztMoThoaThuan()",
     ""},
    {"check_update2", T::ScriptThenUpdateCheck, "window.ztMoThoaThuan && window.ztMoThoaThuan()",
     ""},
    {"restart", T::Restart, "", ""},
    {"hide", T::Hide, "", ""},
    {"open", T::Script, "document.querySelector('input[type=file]')?.click()", ""},
    {"export", T::Script, "window.confirmExport && window.confirmExport()", ""},
    {"undo", T::Script, "window.undo && window.undo()", ""},
    {"redo", T::Script, "window.redo && window.redo()", ""},
    {"del_image", T::Script,
     "window.delImage && typeof active!=='undefined' && active>=0 && window.delImage(active)", ""},
    {"sel_all", T::Script, "window.selAll && window.selAll()", ""},
    {"sel_none", T::Script, "window.clearSel && window.clearSel()", ""},
    {"prev_img", T::Script, "window.nav && window.nav(-1)", ""},
    {"next_img", T::Script, "window.nav && window.nav(1)", ""},
    {"copy_fx", T::Script, "window.ztCopySettings && window.ztCopySettings()", ""},
    {"paste_fx", T::Script, "window.ztPasteSettings && window.ztPasteSettings()", ""},
    {"sync_batch", T::Script, "window.syncBatch && window.syncBatch()", ""},
    {"save_preset", T::Script, "window.savePreset && window.savePreset()", ""},
    {"zoom_in", T::Script, "window.zoomBy && window.zoomBy(1.25)", ""},
    {"zoom_out", T::Script, "window.zoomBy && window.zoomBy(0.8)", ""},
    {"zoom_100", T::Script,
     "(window.ztZoomActual && window.ztZoomActual()) || (window.resetZoom && window.resetZoom())",
     ""},
    {"zoom_fit", T::Script, "window.resetZoom && window.resetZoom()", ""},
    {"cmp_toggle", T::Script, "window.ztToggleViewMode && window.ztToggleViewMode()", ""},
    {"cmp_multi", T::Script, "window.ztCompareView && window.ztCompareView()", ""},
    {"win_min", T::Minimise, "", ""},
    {"win_max", T::ToggleMaximise, "", ""},
    {"fullscreen", T::ToggleFullScreen, "", ""},
    {"help_cskh", T::OpenUrl, "", ""},
    {"help_whatsnew", T::OpenUrl, "", ""},
    {"help_onboard", T::OpenUrl, "", ""},
    {"help_feedback", T::OpenUrl, "", ""},
    {"help_proxy", T::OpenUrl, "", ""},
    {"help_center", T::OpenUrl, "", "/help"},
    {"help_keys", T::Script, "window.toggleKbHelp && window.toggleKbHelp()", ""},
    {"net_check", T::Script,
     R"((async()=>{const t0=Date.now();try{const r=await fetch(${"apiBase"}+'/health');)"
     "const ms=Date.now()-t0;window.__norvikDesktop.notify((r.ok?'Máy chủ bình thường — ':'Máy "
     "chủ trả mã '+r.status+' — ')+ms+' ms',r.ok?'ok':'err');}catch(e){"
     "window.__norvikDesktop.notify('Không nối được máy chủ: '+e.message,'err');}})()",
     ""},
};

}  // namespace

Action actionFor(const QString& id, const QString& version, const QString& siteBase,
                 const QString& apiBase) {
  const auto& tree = menuTree();
  // An id outside the tree never produces an action, even when a prefix row would accept it;
  // "lang_xx", for example, gives an empty Action.
  if (!std::any_of(tree.begin(), tree.end(), [&](const Menu& m) { return inTree(m.entries, id); }))
    return {};
  for (const Row& row : kActions) {
    const QLatin1String key(row.id);
    const bool prefix = key.endsWith('_');
    // Prefix rows match by start, all other rows only by equality.
    if (prefix ? !id.startsWith(key) : id != key) continue;
    Action action{row.type, {}, {}};
    // help_center gives siteBase + "/help"; the other OpenUrl rows give siteBase unchanged.
    if (row.type == T::OpenUrl) action.url = siteBase + QLatin1String(row.urlPath);
    // Rows with an empty script, such as Restart, Hide or the window rows, leave action.script
    // empty.
    if (*row.script) {
      // Every field is offered to every template, and fill ignores the ones a template does not
      // use. arg is the rest of the id for prefix rows, so "rate_4" yields "window.setRating &&
      // window.setRating(4)" and "theme_dark" passes "dark" as a quoted literal.
      const auto script = js::fill(QString::fromUtf8(row.script),
                                   {{"arg", prefix ? id.mid(key.size()) : QString()},
                                    {"version", version},
                                    {"aboutToast", "Norvan " + displayVersion(version)},
                                    {"apiBase", apiBase}});
      // A failed fill drops the whole action, so no partial script is run.
      if (!script) return {};
      action.script = *script;
    }
    return action;
  }
  // No row matched, so the result is the same empty Action as for an id outside the tree.
  return {};
}

}  // namespace norvan::menu
