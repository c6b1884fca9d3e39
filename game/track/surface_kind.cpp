#include "game/track/surface_kind.hpp"

#include <string>

namespace game::track {

namespace {

struct Word {
    std::string_view word;
    SurfaceKind kind;
};

// First match wins; every word is a whole lower-case prefix.
constexpr Word words[] = {
    {"asphalt", SurfaceKind::Asphalt}, {"road", SurfaceKind::Asphalt},      {"track", SurfaceKind::Asphalt},
    {"tarmac", SurfaceKind::Asphalt},  {"concrete", SurfaceKind::Concrete}, {"kerb", SurfaceKind::Kerb},
    {"curb", SurfaceKind::Kerb},       {"rumble", SurfaceKind::Kerb},       {"dirt", SurfaceKind::Dirt},
    {"earth", SurfaceKind::Dirt},      {"gravel", SurfaceKind::Gravel},     {"grass", SurfaceKind::Grass},
    {"turf", SurfaceKind::Turf},       {"lawn", SurfaceKind::Turf},         {"sand", SurfaceKind::Sand},
    {"ice", SurfaceKind::Ice},         {"snow", SurfaceKind::Snow},         {"metal", SurfaceKind::Metal},
    {"steel", SurfaceKind::Metal},     {"wood", SurfaceKind::Wood},         {"plank", SurfaceKind::Wood},
    {"plastic", SurfaceKind::Plastic}, {"wall", SurfaceKind::Wall},         {"fence", SurfaceKind::Wall},
    {"block", SurfaceKind::Wall},      {"barrier", SurfaceKind::Wall},      {"invisible", SurfaceKind::Wall},
    {"mud", SurfaceKind::Mud},
};

constexpr std::string_view lower_names[] = {
    "asphalt", "concrete", "kerb",  "dirt", "gravel",  "grass", "turf", "sand",
    "ice",     "snow",     "metal", "wood", "plastic", "wall",  "mud",  "none",
};

constexpr std::string_view variant_names[] = {
    "Asphalt", "Concrete", "Kerb",  "Dirt", "Gravel",  "Grass", "Turf", "Sand",
    "Ice",     "Snow",     "Metal", "Wood", "Plastic", "Wall",  "Mud",  "None",
};

bool is_separator(char c) {
    return c == ' ' || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::optional<SurfaceKind> from_material_name(std::string_view name) {
    // The separators are ASCII, and no byte of a multi-byte UTF-8 character
    // is, so scanning bytes finds the same first separator as scanning characters.
    std::size_t end = 0;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (end == 0) return std::nullopt;
    std::string prefix(name.substr(0, end));
    for (char& c : prefix) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const Word& w : words) {
        if (prefix == w.word) return w.kind;
    }
    return std::nullopt;
}

std::string_view surface_name(SurfaceKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(lower_names) ? lower_names[index] : lower_names[15];
}

std::string_view debug_name(SurfaceKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(variant_names) ? variant_names[index] : variant_names[15];
}

}  // namespace game::track
