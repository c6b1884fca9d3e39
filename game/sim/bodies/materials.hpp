#pragma once
// The ten materials of loose bodies. The material word in a body's
// `body_material` key picks one; it decides the surface kind of the body's own
// collision triangles (a fixed table) and, through the car parameters'
// `body_materials` (ten MaterialProps in material order, tunable), the
// friction, bounce and rolling of the body's contacts.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "game/sim/num/fixed.hpp"
#include "game/track/surface_kind.hpp"

namespace game::sim::bodies {

// Stored as one byte; the value is the index into the tables below.
enum class Material : std::uint8_t {
    Cardboard = 0,
    Foam = 1,
    Wood = 2,
    Metal = 3,
    Stone = 4,
    Rubber = 5,
    Plastic = 6,
    Ice = 7,
    RubberFoam = 8,
    Iron = 9,
};

inline constexpr std::size_t material_count = 10;

struct MaterialInfo {
    Material material;
    std::string_view word;     // as a map writes it in `body_material`, and in knob names
    std::string_view section;  // the tuning section of its knobs
    track::SurfaceKind surface;
};

// In material order.
inline constexpr std::array<MaterialInfo, material_count> materials{{
    {Material::Cardboard, "cardboard", "Bodies: cardboard", track::SurfaceKind::Wood},
    {Material::Foam, "foam", "Bodies: foam", track::SurfaceKind::Plastic},
    {Material::Wood, "wood", "Bodies: wood", track::SurfaceKind::Wood},
    {Material::Metal, "metal", "Bodies: metal", track::SurfaceKind::Metal},
    {Material::Stone, "stone", "Bodies: stone", track::SurfaceKind::Concrete},
    {Material::Rubber, "rubber", "Bodies: rubber", track::SurfaceKind::Plastic},
    {Material::Plastic, "plastic", "Bodies: plastic", track::SurfaceKind::Plastic},
    {Material::Ice, "ice", "Bodies: ice", track::SurfaceKind::Ice},
    {Material::RubberFoam, "rubber_foam", "Bodies: rubber foam", track::SurfaceKind::Plastic},
    {Material::Iron, "iron", "Bodies: iron", track::SurfaceKind::Metal},
}};

constexpr const MaterialInfo& info(Material m) {
    return materials[static_cast<std::size_t>(m)];
}

// The material whose word is exactly `word` (case matters: "Metal" and
// "rubber foam" are none).
std::optional<Material> material_named(std::string_view word);

// "cardboard, foam, …, iron": the words in material order, for messages.
std::string_view material_words();

// How a body's contacts behave; the car parameters hold one per material.
struct MaterialProps {
    Fixed friction;              // mu
    Fixed restitution;           // share of the normal speed given back
    Fixed rolling;               // rolling resistance, share
    track::SurfaceKind surface;  // the same as the fixed table; no knob changes it

    friend constexpr bool operator==(const MaterialProps&, const MaterialProps&) = default;
};

// The stock car's values, in material order.
std::array<MaterialProps, material_count> stock_body_materials();

// The range of each material knob: least 0, greatest as here.
struct MaterialKnob {
    std::string_view field;  // "friction", "restitution", "rolling"
    std::string_view unit;   // "mu" or "share"
    double greatest;
};
inline constexpr std::array<MaterialKnob, 3> material_knobs{{
    {"friction", "mu", 1.5},
    {"restitution", "share", 0.95},
    {"rolling", "share", 5.0},
}};

}  // namespace game::sim::bodies
