#include "game/sim/bodies/materials.hpp"

namespace game::sim::bodies {

std::optional<Material> material_named(std::string_view word) {
    for (const MaterialInfo& m : materials) {
        if (m.word == word) return m.material;
    }
    return std::nullopt;
}

std::string_view material_words() {
    return "cardboard, foam, wood, metal, stone, rubber, plastic, ice, rubber_foam, iron";
}

std::array<MaterialProps, material_count> stock_body_materials() {
    using track::SurfaceKind;
    const auto props = [](double friction, double restitution, double rolling, SurfaceKind surface) {
        return MaterialProps{Fixed(friction), Fixed(restitution), Fixed(rolling), surface};
    };
    return {
        props(0.6, 0.15, 0.15, SurfaceKind::Wood),     // cardboard
        props(0.9, 0.05, 0.2, SurfaceKind::Plastic),   // foam
        props(0.55, 0.25, 0.05, SurfaceKind::Wood),    // wood
        props(0.35, 0.2, 0.02, SurfaceKind::Metal),    // metal
        props(0.7, 0.1, 0.04, SurfaceKind::Concrete),  // stone
        props(1.0, 0.6, 0.06, SurfaceKind::Plastic),   // rubber
        props(0.4, 0.35, 0.08, SurfaceKind::Plastic),  // plastic
        props(0.05, 0.1, 0.05, SurfaceKind::Ice),      // ice
        props(1.2, 0.1, 0.1, SurfaceKind::Plastic),    // rubber_foam
        props(1.0, 0.05, 3.0, SurfaceKind::Metal),     // iron
    };
}

}  // namespace game::sim::bodies
