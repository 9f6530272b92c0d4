#pragma once
#include <functional>

class QMenuBar;

namespace norvan {

// Builds the application menu in Vietnamese or English. `runInPage` evaluates
// a guarded page-hook script; `quit` ends the application.
void buildMenuBar(QMenuBar* bar, bool english,
                  const std::function<void(const char* script)>& runInPage,
                  const std::function<void()>& quit);

}  // namespace norvan
