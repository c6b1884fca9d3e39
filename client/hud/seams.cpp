#include "client/hud/seams.hpp"

#include <fmt/format.h>

#include "client/settings/game_settings.hpp"

namespace velarkin_client::hud {

void interval_screenshot(Game&) {}

}  // namespace velarkin_client::hud
