// The belt materials of a track and their scrolling speed.
#include "client/scene/map_render.hpp"

#include <string>

namespace client::scene::map_render {

std::vector<BeltScreen> belt_screens(
    const std::map<std::string, kelvane_material::MaterialResource>& materials) {
    std::vector<BeltScreen> out;
    for (const auto& [key, index] : {std::pair<const char*, std::uint8_t>{"belt", 0}, {"belt_slow", 1}})
        if (const auto found = materials.find(key); found != materials.end())
            out.push_back({found->second, index});
    return out;
}

ScreenLists screen_lists(const std::map<std::string, kelvane_material::MaterialResource>& materials) {
    constexpr std::string_view pad = "pad_screen_";
    constexpr std::string_view speed = "pad_screen_speed_";
    ScreenLists out;
    for (const auto& [name, material] : materials) {
        if (!name.starts_with(pad)) continue;
        out.pad_screens.push_back(material);
        if (name.starts_with(speed)) out.led_screens.push_back(material);
    }
    if (const auto found = materials.find("sign_screen"); found != materials.end())
        out.sign_screen = found->second;
    return out;
}

std::string screen_names(const std::map<std::string, kelvane_material::MaterialResource>& materials) {
    std::string out;
    for (const auto& [name, material] : materials) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

void run_belts(std::span<const BeltScreen> belts, const std::array<double, 6>& speeds) {
    for (const BeltScreen& belt : belts) {
        auto guard = belt.material.untyped.lock();
        if (!guard->state.is_ok()) continue;
        auto* material = dynamic_cast<kelvane_material::Material*>(guard->state.data());
        if (material == nullptr) continue;
        material->set_property("speed", static_cast<float>(speeds[belt.speed_index]));
    }
}

}  // namespace client::scene::map_render
