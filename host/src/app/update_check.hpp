#pragma once
// Where the host's update checks start. The host has no updater yet: a check
// the user asks for (the command kiem_tra_cap_nhat, the menu's update items)
// says so in the page, and the silent check at start-up has nothing to say.
// The updater replaces the body of check(), not its callers.
#include <functional>

#include "page_interface.hpp"

namespace norvan {

class UpdateCheck {
 public:
  // `english` tells the page's base language (the menu bar's, kept in step by the page).
  UpdateCheck(PageReplies replies, std::function<bool()> english)
      : replies_(replies), english_(std::move(english)) {}

  void check(bool userRequested) const;

 private:
  PageReplies replies_;
  std::function<bool()> english_;
};

}  // namespace norvan
