#pragma once
// What a map node's name says. The modelling tool makes names unique by
// adding ".001", ".002", …; that suffix is no part of what the name means.

#include <string>
#include <string_view>

namespace game::track {

// The name without a trailing "." and digits: start.001 → start, .12 → "",
// while start. and start.1a stay as they are.
std::string_view strip_blender_suffix(std::string_view name);

// The key every keyword test of a node runs on: the name without its suffix,
// A to Z lower-cased (other bytes stay). Big_Finish_Arch.002 → big_finish_arch.
std::string node_key(std::string_view name);

}  // namespace game::track
