#include "menu_model.hpp"

#include <QStringList>

namespace norvan::menu {
namespace {

Entry item(const char* id, const char* vi, const char* en, const char* accelerator = "",
           const char* hint = "") {
  return {Kind::Item, id, QString::fromUtf8(vi), QString::fromUtf8(en), accelerator, hint, {}};
}
Entry separator() {
  return {Kind::Separator, {}, {}, {}, {}, {}, {}};
}
Entry standard(Kind kind, const char* vi, const char* en) {
  return {kind, {}, QString::fromUtf8(vi), QString::fromUtf8(en), {}, {}, {}};
}
Entry submenu(const char* vi, const char* en, std::vector<Entry> children) {
  return {Kind::Submenu,      {}, QString::fromUtf8(vi), QString::fromUtf8(en), {}, {},
          std::move(children)};
}

std::vector<Entry> languageItems() {
  const auto lang = [](const char* code, const char* name) {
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
  std::vector<Entry> rating{item("rate_1", "1 sao", "1 Star", "", "1")};
  for (int n = 2; n <= 5; ++n) {
    const std::string id = "rate_" + std::to_string(n), digit = std::to_string(n);
    rating.push_back(
        item(id.c_str(), (digit + " sao").c_str(), (digit + " Stars").c_str(), "", digit.c_str()));
  }
  rating.push_back(item("rate_0", "Xoá đánh giá sao", "Clear Rating", "", "0"));

  std::vector<Entry> image = rating;
  image.push_back(separator());
  image.push_back(item("copy_fx", "Sao chép hiệu ứng", "Copy Settings", "", "Ctrl+C"));
  image.push_back(item("paste_fx", "Dán hiệu ứng", "Paste Settings", "", "Ctrl+V"));
  image.push_back(item("sync_batch", "Đồng bộ cài đặt", "Sync Settings", "Ctrl+Shift+S"));
  image.push_back(item("save_preset", "Lưu cài sẵn mới", "Save New Preset", "Ctrl+Shift+N"));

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

Action script(QString text) {
  return {Action::Type::Script, std::move(text), {}};
}

}  // namespace

QString Entry::label(bool english) const {
  const QString text = english ? en : vi;
  return hint.isEmpty() ? text : text + '\t' + hint;
}

const std::vector<Menu>& menuTree() {
  static const std::vector<Menu> tree = buildTree();
  return tree;
}

QString jsQuoted(const QString& text) {
  QString out = text;
  out.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n").replace('\r', "\\r");
  return '"' + out + '"';
}

QString displayVersion(const QString& version) {
  QStringList parts = version.split('.');
  parts.last() = parts.last().rightJustified(3, '0');
  return parts.join('.');
}

QString browserFailureScript(const QString& systemError) {
  QString text = systemError;
  text.replace('\'', ' ');
  return "window.toast && window.toast('Không mở được trình duyệt: " + text + "','err')";
}

Action actionFor(const QString& id, const QString& version, const QString& siteBase,
                 const QString& apiBase) {
  if (id.startsWith("lang_"))
    return script("window.__norvikSetLang && window.__norvikSetLang(" + jsQuoted(id.mid(5)) + ")");
  if (id.startsWith("theme_"))
    return script("window.__norvikSetTheme && window.__norvikSetTheme(" + jsQuoted(id.mid(6)) +
                  ")");
  if (id.startsWith("rate_") && id.size() == 6 && id[5] >= '0' && id[5] <= '5')
    return script("window.setRating && window.setRating(" + id.mid(5) + ")");

  struct Simple {
    const char* id;
    const char* script;
  };
  static constexpr Simple kScripts[] = {
      {"settings",
       "if(window.ztMoCaiDat) window.ztMoCaiDat(); else if(window.setTool) "
       "window.setTool('settings')"},
      {"account",
       "if(window.ztMoTaiKhoan) window.ztMoTaiKhoan(); else (async()=>{try{const r=await "
       "fetch('/api/me');const t=await "
       "r.text();window.__norvikDesktop.notify('Tài khoản: "
       "'+t,'ok');}catch(e){window.__norvikDesktop.notify('Không "
       "lấy được thông tin tài khoản: '+e.message,'err');}})()"},
      {"open", "document.querySelector('input[type=file]')?.click()"},
      {"export", "window.confirmExport && window.confirmExport()"},
      {"undo", "window.undo && window.undo()"},
      {"redo", "window.redo && window.redo()"},
      {"del_image",
       "window.delImage && typeof active!=='undefined' && active>=0 && window.delImage(active)"},
      {"sel_all", "window.selAll && window.selAll()"},
      {"sel_none", "window.clearSel && window.clearSel()"},
      {"prev_img", "window.nav && window.nav(-1)"},
      {"next_img", "window.nav && window.nav(1)"},
      {"copy_fx", "window.ztCopySettings && window.ztCopySettings()"},
      {"paste_fx", "window.ztPasteSettings && window.ztPasteSettings()"},
      {"sync_batch", "window.syncBatch && window.syncBatch()"},
      {"save_preset", "window.savePreset && window.savePreset()"},
      {"zoom_in", "window.zoomBy && window.zoomBy(1.25)"},
      {"zoom_out", "window.zoomBy && window.zoomBy(0.8)"},
      {"zoom_100",
       "(window.ztZoomActual && window.ztZoomActual()) || (window.resetZoom && "
       "window.resetZoom())"},
      {"zoom_fit", "window.resetZoom && window.resetZoom()"},
      {"cmp_toggle", "window.ztToggleViewMode && window.ztToggleViewMode()"},
      {"cmp_multi", "window.ztCompareView && window.ztCompareView()"},
      {"help_keys", "window.toggleKbHelp && window.toggleKbHelp()"},
  };
  for (const auto& s : kScripts) {
    if (id == QLatin1String(s.id)) return script(QString::fromUtf8(s.script));
  }

  if (id == "about") {
    return script("if(window.__norvikDesktop) window.__norvikDesktop.version='" + version +
                  "';if(window.ztMoVeApp) window.ztMoVeApp();else if(window.__norvikDesktop) "
                  "window.__norvikDesktop.notify('Norvan " +
                  displayVersion(version) + "','ok')");
  }
  if (id == "net_check") {
    return script("(async()=>{const t0=Date.now();try{const r=await fetch(" + jsQuoted(apiBase) +
                  "+'/health');const ms=Date.now()-t0;window.__norvikDesktop.notify((r.ok?'Máy chủ "
                  "bình thường — ':'Máy chủ "
                  "trả mã '+r.status+' — ')+ms+' "
                  "ms',r.ok?'ok':'err');}catch(e){window.__norvikDesktop.notify('Không nối được "
                  "máy chủ: '+e.message,'err');}})()");
  }
  if (id == "check_update" || id == "check_update2")
    return {
        Action::Type::ScriptThenUpdateCheck, "window.ztMoThoaThuan && window.ztMoThoaThuan()", {}};
  if (id == "restart") return {Action::Type::Restart, {}, {}};
  if (id == "hide") return {Action::Type::Hide, {}, {}};
  if (id == "win_min") return {Action::Type::Minimise, {}, {}};
  if (id == "win_max") return {Action::Type::ToggleMaximise, {}, {}};
  if (id == "fullscreen") return {Action::Type::ToggleFullScreen, {}, {}};
  if (id == "help_cskh" || id == "help_whatsnew" || id == "help_onboard" || id == "help_feedback" ||
      id == "help_proxy")
    return {Action::Type::OpenUrl, {}, siteBase};
  if (id == "help_center") return {Action::Type::OpenUrl, {}, siteBase + "/help"};
  return {};
}

}  // namespace norvan::menu
