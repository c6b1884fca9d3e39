#include "game/track/surface_kind.hpp"

#include <gtest/gtest.h>

#include "game/track/node_name.hpp"

namespace {

using game::track::SurfaceKind;

TEST(SurfaceKind, TheFirstWordOfAMaterialNameNamesTheSurface) {
    struct Case {
        const char* name;
        std::optional<SurfaceKind> kind;
    };
    const Case cases[] = {
        {"Grass.003", SurfaceKind::Grass},
        {"grass_dark", SurfaceKind::Grass},
        {"GRASS", SurfaceKind::Grass},
        {"road_wet_ice", SurfaceKind::Asphalt},
        {"Road", SurfaceKind::Asphalt},
        {"ROAD.001", SurfaceKind::Asphalt},
        {"road surface", SurfaceKind::Asphalt},
        {"tarmac-old", SurfaceKind::Asphalt},
        {"Curb", SurfaceKind::Kerb},
        {"lawn", SurfaceKind::Turf},
        {"steel_beam", SurfaceKind::Metal},
        {"invisible", SurfaceKind::Wall},
        {"Mud", SurfaceKind::Mud},
        {"darkgrass", std::nullopt},
        {"grassy", std::nullopt},
        {"roads", std::nullopt},
        {"", std::nullopt},
        {"_grass", std::nullopt},
        {"-road", std::nullopt},
        {"Gr\xC3\xA4s", std::nullopt},       // "Gräs": only A to Z are lower-cased
        {"ice\xC3\xA9-cold", std::nullopt},  // a non-ASCII letter is part of the word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(game::track::from_material_name(c.name), c.kind);
    }
}

// The byte values are stored in replays and hashed: their order is fixed.
TEST(SurfaceKind, ValuesNamesAndTheNoneByte) {
    struct Case {
        SurfaceKind kind;
        int value;
        const char* name;
        const char* debug;
    };
    const Case cases[] = {
        {SurfaceKind::Asphalt, 0, "asphalt", "Asphalt"},
        {SurfaceKind::Kerb, 2, "kerb", "Kerb"},
        {SurfaceKind::Turf, 6, "turf", "Turf"},
        {SurfaceKind::Plastic, 12, "plastic", "Plastic"},
        {SurfaceKind::Mud, 14, "mud", "Mud"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.kind), c.value);
        EXPECT_EQ(game::track::surface_name(c.kind), c.name);
        EXPECT_EQ(game::track::debug_name(c.kind), c.debug);
        EXPECT_EQ(game::track::from_byte(game::track::to_byte(c.kind)), c.kind);
    }
    EXPECT_EQ(game::track::to_byte(std::nullopt), 15);
    EXPECT_EQ(game::track::from_byte(15), std::nullopt);
    EXPECT_EQ(game::track::from_byte(200), std::nullopt);
}

TEST(NodeName, StripsOnlyANumericSuffix) {
    struct Case {
        const char* name;
        const char* stripped;
        const char* key;
    };
    const Case cases[] = {
        {"start.001", "start", "start"},
        {"Start.7", "Start", "start"},
        {".12", "", ""},
        {"start.", "start.", "start."},
        {"start.1a", "start.1a", "start.1a"},
        {"road.v2.003", "road.v2", "road.v2"},
        {"Big_Finish_Arch.002", "Big_Finish_Arch", "big_finish_arch"},
        {"CHECKPOINT_3B", "CHECKPOINT_3B", "checkpoint_3b"},
        {"\xC3\x84pfel.01", "\xC3\x84pfel", "\xC3\x84pfel"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(game::track::strip_blender_suffix(c.name), c.stripped);
        EXPECT_EQ(game::track::node_key(c.name), c.key);
    }
}

}  // namespace
