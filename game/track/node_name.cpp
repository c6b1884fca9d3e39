#include "game/track/node_name.hpp"

#include <algorithm>

namespace game::track {

std::string_view strip_blender_suffix(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return name;
    const std::string_view suffix = name.substr(dot + 1);
    if (suffix.empty()) return name;
    if (!std::ranges::all_of(suffix, [](char c) { return c >= '0' && c <= '9'; })) return name;
    return name.substr(0, dot);
}

std::string node_key(std::string_view name) {
    std::string key(strip_blender_suffix(name));
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

}  // namespace game::track
