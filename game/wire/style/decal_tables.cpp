#include "game/wire/style/decal_tables.hpp"

namespace game::wire::style {

// The font files are not part of the game yet: their digests and sizes are
// filled in when they are.
const std::array<DecalFont, 17> DECAL_FONTS = {{
    {"stock", "Stock", "", 0},
    {"alfa_slab_one", "Alfa Slab One", "", 0},
    {"anton", "Anton", "", 0},
    {"audiowide", "Audiowide", "", 0},
    {"bebas_neue", "Bebas Neue", "", 0},
    {"black_ops_one", "Black Ops One", "", 0},
    {"bungee", "Bungee", "", 0},
    {"changa_one_italic", "Changa One Italic", "", 0},
    {"faster_one", "Faster One", "", 0},
    {"graduate", "Graduate", "", 0},
    {"kanit_black_italic", "Kanit Black Italic", "", 0},
    {"michroma", "Michroma", "", 0},
    {"monoton", "Monoton", "", 0},
    {"racing_sans_one", "Racing Sans One", "", 0},
    {"righteous", "Righteous", "", 0},
    {"russo_one", "Russo One", "", 0},
    {"saira_stencil_one", "Saira Stencil One", "", 0},
}};

}  // namespace game::wire::style
