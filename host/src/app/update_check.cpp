#include "update_check.hpp"

#include "core/menu_model.hpp"

namespace norvan {

void UpdateCheck::check(bool userRequested) const {
  if (!userRequested) return;
  replies_.evaluate(menu::updateCheckUnavailableScript(english_ && english_()));
}

}  // namespace norvan
