#include "game/wire/style/decal_tables.hpp"

namespace game::wire::style {

// Written by tools/decals/build_decal_library.py from the decal library
// (tools/decals/library/): each font file's SHA-256 and bytes. The stock
// font is built into the program and has no file.
// clang-format off
const std::array<DecalFont, 17> DECAL_FONTS = {{
    {"stock", "Stock", "", 0},
    {"alfa_slab_one", "Alfa Slab One", "63fa9d93f6606ac492b6de9482e472d27a10ea2605e21e933c2520f91abcc394", 46944},
    {"anton", "Anton", "56ff0da14df67cbdd38d47bd657c7bb65c3defe2af792472c895c21cb1c4e341", 43796},
    {"audiowide", "Audiowide", "8771afa1fd3acb0dde9a3c58b648b8fbdd1143fc400d4db3121e366eed9d4815", 33448},
    {"bebas_neue", "Bebas Neue", "1551a5e5f8c3288fcb62dd7438525748e3e541d58683911392da95883bcbfa4e", 35004},
    {"black_ops_one", "Black Ops One", "945a77f18de98af217c308eb26b15c2a2a068bab29125d2755160bc98395181e", 79736},
    {"bungee", "Bungee", "17de1613df1bc321fb8f810c5637b248ae150715f3c84f954bc9bf0a4ca979c4", 39892},
    {"changa_one_italic", "Changa One Italic", "0597d2ae33cdab3591f8fe59bfbc64cbdba751ce2e6cbb4353472c688f9f7c71", 21340},
    {"faster_one", "Faster One", "51ed3425a422d9c32be3d3aea57b260e0b685d2e89c81ae4f6fafe58e9a668cf", 67856},
    {"graduate", "Graduate", "4b07485b03e68363a9647bef83186b04ad015a902eb0325c08c5c7d45723f89b", 18324},
    {"kanit_black_italic", "Kanit Black Italic", "4c4512d2034d441582b3d9dc78197288fda6edb99b85a5c9328bed3cf2427715", 52868},
    {"michroma", "Michroma", "69c48c75c56f4ac34338a759787167f090fbc6e21addc9ce8522190c21b075db", 38168},
    {"monoton", "Monoton", "a3213f27b9f05964cd1f71b404026ce3627dcd76e018863edd3a35eb5bd31f88", 39676},
    {"racing_sans_one", "Racing Sans One", "34eb4ab4b1230fc8ae2a0c9d08d0f21f3854e4e48ed580f4055bbeb9d4e0007e", 61820},
    {"righteous", "Righteous", "b6998bb899a287a682c53f561d91bcac51ff250d813d1eb3f8b7fdf8eb2a5d5d", 31780},
    {"russo_one", "Russo One", "599b20d95ebff4e39cc125cdac17bebc345053bc417d5202dcfc8000f617dac1", 18568},
    {"saira_stencil_one", "Saira Stencil One", "9357cf625be9e9429bd2827290976b2d97139c0d89757612212353f297553113", 49148},
}};
// clang-format on

}  // namespace game::wire::style
