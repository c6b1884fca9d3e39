#pragma once
// The campaign index as the game ships it: the JSON text of
// data/campaign/index.json, built into the program when it is compiled.

#include <string_view>

namespace game::race {

std::string_view campaign_text();

}  // namespace game::race
