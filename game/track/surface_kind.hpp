#pragma once
// The surface of a triangle: what tyres and the hull meet there. A map names
// it through its material (or mesh) names: "Grass.003", "road_wet" and "KERB"
// name grass, asphalt and kerb; the first word of the name decides.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace game::track {

// One byte. `None` is the byte a stored optional kind holds for "no surface"
// or "no hit"; it is never the surface of a triangle.
enum class SurfaceKind : std::uint8_t {
    Asphalt = 0,
    Concrete = 1,
    Kerb = 2,
    Dirt = 3,
    Gravel = 4,
    Grass = 5,
    Turf = 6,
    Sand = 7,
    Ice = 8,
    Snow = 9,
    Metal = 10,
    Wood = 11,
    Plastic = 12,
    Wall = 13,
    Mud = 14,
    None = 15,
};

inline constexpr std::size_t surface_kind_count = 15;

// Every kind in value order.
inline constexpr std::array<SurfaceKind, surface_kind_count> all_surface_kinds = {
    SurfaceKind::Asphalt, SurfaceKind::Concrete, SurfaceKind::Kerb,    SurfaceKind::Dirt, SurfaceKind::Gravel,
    SurfaceKind::Grass,   SurfaceKind::Turf,     SurfaceKind::Sand,    SurfaceKind::Ice,  SurfaceKind::Snow,
    SurfaceKind::Metal,   SurfaceKind::Wood,     SurfaceKind::Plastic, SurfaceKind::Wall, SurfaceKind::Mud,
};

// The kind a material or mesh name gives: its text up to the first space,
// "-", "." or "_", lower-cased (ASCII letters only), must be one of the
// kind's words exactly ("road" and "tarmac" are asphalt, "fence" is a wall).
// "darkgrass", "grassy" and "_grass" give none.
std::optional<SurfaceKind> from_material_name(std::string_view name);

// The lower-case name ("asphalt"), as the drive hash, the canonical order and
// messages use it; "none" for `None`.
std::string_view surface_name(SurfaceKind kind);

// The debug form: the variant name ("Asphalt"); "None" for `None`.
std::string_view debug_name(SurfaceKind kind);

// The one-byte form of an optional kind, and back; a byte above 15 reads as none.
constexpr std::uint8_t to_byte(std::optional<SurfaceKind> kind) {
    return static_cast<std::uint8_t>(kind.value_or(SurfaceKind::None));
}
constexpr std::optional<SurfaceKind> from_byte(std::uint8_t byte) {
    if (byte >= surface_kind_count) return std::nullopt;
    return static_cast<SurfaceKind>(byte);
}

}  // namespace game::track
