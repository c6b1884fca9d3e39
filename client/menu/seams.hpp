#pragma once
// Stand-in for the menus until they land.

namespace velarkin_client::menu {

struct Menu {};

}  // namespace velarkin_client::menu
