#pragma once
// The picture atlases of the screens and their list, built into the program
// (tools/signs/build_signs.cpp writes them), so every machine shows the same
// pictures whatever lies in its data folder.

#include <string_view>

namespace client::scene::built_in {

std::string_view signs_png();   // data/signs/signs.png
std::string_view signs_json();  // data/signs/signs.json
std::string_view pads_png();    // data/pads/pads.png

}  // namespace client::scene::built_in
