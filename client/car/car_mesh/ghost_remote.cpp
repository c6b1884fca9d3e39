#include "client/car/car_mesh/ghost_remote.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/wire/style/style_check.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace client::car::car_mesh {

namespace ks = kelvane_impl::scene;

namespace ghost_remote_detail {

constexpr std::string_view remote_log = "velarkin_client::car_mesh";

std::uint8_t hue_byte(float c) {
    return static_cast<std::uint8_t>(std::clamp(c * 255.0f, 0.0f, 255.0f));
}

}  // namespace ghost_remote_detail

CarAppearance ghost_appearance() {
    const Color pale = Color::opaque(235, 235, 240);
    CarAppearance a;
    a.body_color = pale;
    a.paint_angle = 0.0f;
    a.paint_spacing = 1.0f;
    a.paint_blend = 1.0f;
    a.trim = BodyTrim::of(game::wire::style::CarStyle{}, pale);
    a.underglow_style = "steady";
    a.car_flag = "off";
    a.flag_side = "right";
    a.spring_color = pale;
    a.tach_colors = {Color::opaque(90, 255, 110), Color::opaque(255, 210, 40), Color::opaque(255, 60, 50)};
    a.rim_finish = RimFinish::Plastic;
    a.digit_color = pale;
    a.tyre_wall = TyreWall::Ring;
    a.tread = Tread::Grooved;
    a.rim_style = RimStyle::Race;
    return a;
}

CarNodes build_ghost(ks::Scene& scene, const game::sim::car::CarParams& params, std::string_view name,
                     const CarLook& look) {
    CarNodes car = CarNodes::build(scene, params, ghost_appearance(), name, look);
    ks::graph::Graph& graph = scene.graph;
    std::vector<NodeHandle> stack{car.root};
    while (!stack.empty()) {
        const NodeHandle next = stack.back();
        stack.pop_back();
        auto* node = graph.try_get_mut(next);
        if (node == nullptr) common::panic("a car's node is in the scene");
        for (const NodeHandle child : node->base().children) stack.push_back(child);
        auto* mesh = node->cast_mut<ks::mesh::Mesh>();
        if (mesh == nullptr) continue;
        mesh->set_render_path(ks::mesh::RenderPath::Forward);
        if (*node->base().cast_shadows) node->base_mut().cast_shadows.set_value_and_mark(false);
    }
    car.set_opacity(graph, 1.0f);
    for (const auto& [material, colour] : car.looks) {
        auto guard = material.untyped.lock();
        if (!guard->state.is_ok()) continue;
        auto* m = dynamic_cast<kelvane_material::Material*>(guard->state.data());
        if (m == nullptr) continue;
        for (const char* plain : {"coat", "reflection", "softboxStrength", "stripStrength"})
            m->set_property(plain, 0.0f);
    }
    return car;
}

Color remote_hue(game::wire::PlayerId id) {
    using ghost_remote_detail::hue_byte;
    const std::uint32_t mixed = (id.value + 1u) * 2654435761u;
    const float h = static_cast<float>(mixed >> 8) * 5.9604645e-08f * 6.0f;  // 2^-24
    const float whole = std::floor(h);
    const int sector = static_cast<int>(whole) % 6;
    const float f = h - whole;
    const float p = 0.225f;
    const float q = (1.0f - 0.75f * f) * 0.9f;
    const float r = (1.0f - 0.75f * (1.0f - f)) * 0.9f;
    float red = 0.9f, green = r, blue = p;
    switch (sector) {
        case 1:
            red = q, green = 0.9f, blue = p;
            break;
        case 2:
            red = p, green = 0.9f, blue = r;
            break;
        case 3:
            red = p, green = q, blue = 0.9f;
            break;
        case 4:
            red = r, green = p, blue = 0.9f;
            break;
        case 5:
            red = 0.9f, green = p, blue = q;
            break;
        default:
            break;
    }
    return Color::opaque(hue_byte(red), hue_byte(green), hue_byte(blue));
}

std::string remote_root_name(game::wire::PlayerId id) {
    return fmt::format("remote_{}", id);
}

CarNodes build_remote_car(ks::Scene& scene, const game::sim::car::CarParams& params, const CarLook& look,
                          game::wire::PlayerId id, const game::wire::style::CarStyle& style,
                          const std::string& driver_name, const std::string& country_flag) {
    const Color hue = remote_hue(id);
    const game::wire::style::CarStyle stock{};
    const game::wire::style::CarStyle* drawn = &style;
    if (auto problem = game::wire::style::check(style)) {
        common::log::warn(ghost_remote_detail::remote_log,
                          "remote car {}: its look cannot be drawn ({}), the stock look is used", id,
                          *problem);
        drawn = &stock;
    }
    const CarAppearance appearance = CarAppearance::of(*drawn, hue, driver_name, country_flag);
    return CarNodes::build(scene, params, appearance, remote_root_name(id), look);
}

}  // namespace client::car::car_mesh
