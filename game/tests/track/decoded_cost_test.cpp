// What a map's model decodes to in a driver's game, judged by the map reader
// that the room server, host mode and track_view share: pictures that do not
// decode, morph targets past what the drawing stores, and maps that cost
// more than a track may, each refused with its sentence; shipped tracks
// within the bound.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/tests/support/glb_builder.hpp"
#include "game/track/decoded_cost.hpp"
#include "game/track/map_glb.hpp"
#include "game/track/track.hpp"
#include "gltf/glb.hpp"

namespace game::track {
namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> test_loop() {
    return read_file(std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/maps/test_loop/map.glb");
}

// A side × side picture's bytes with its mip levels, four bytes a texel.
std::uint64_t with_levels(std::uint64_t side) {
    std::uint64_t total = 0;
    for (; side >= 1; side /= 2) total += side * side * 4;
    return total;
}

// Bytes as whole megabytes, rounded up.
std::uint64_t mb(std::uint64_t bytes) {
    return (bytes + 999'999) / 1'000'000;
}

// test_loop's meshes, as the drawing builds them.
std::uint64_t test_loop_geometry() {
    const std::vector<std::uint8_t> loop = test_loop();
    const auto glb = read_map_glb(loop);
    EXPECT_TRUE(glb);
    std::uint64_t total = 0;
    for (const DecodedPart& part : geometry_parts(glb->document)) total += part.bytes;
    return total;
}

TEST(TrackDecodedCost, TheMapReaderRefusesWhatTheDrawingCannotDecodeOrHoldAsTheDrawingDoes) {
    const std::vector<std::uint8_t> small = tests::plain_png(16);
    const std::vector<std::uint8_t> large = tests::plain_png(2048);
    // 65535 vertices are 128 rows of 512 in a morph target's layer, 18 bytes each.
    const std::uint64_t layer = 512 * 128 * 18;
    std::vector<std::uint8_t> junk(2048);
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> cut = small;
    cut.resize(cut.size() / 2);
    struct Case {
        std::string what;
        std::function<void(tests::MapEdit&)> craft;
        std::string problem;  // empty: it loads
    };
    const std::vector<Case> cases = {
        {"a picture", [&](tests::MapEdit& c) { c.add_pictures(small, 1); }, ""},
        {"bytes typed PNG that are no picture", [&](tests::MapEdit& c) { c.add_pictures(junk, 1); },
         "image 0 'Sail' cannot be decoded: The TGA file is damaged: unknown error."},
        // Tried as TGA as well, as the game's textures try it: that refusal is told.
        {"a PNG cut short", [&](tests::MapEdit& c) { c.add_pictures(cut, 1); },
         "image 0 'Sail' cannot be decoded: The TGA file"},
        {"a texture of no image",
         [&](tests::MapEdit& c) { c.json()["textures"].push_back(nlohmann::json::object()); },
         "texture 0 names no image, and the drawing draws a texture's image"},
        {"one 2048 by 2048 picture drawn by one texture",
         [&](tests::MapEdit& c) { c.add_pictures(large, 1); }, ""},
        {"one 2048 by 2048 picture drawn by sixteen textures",
         [&](tests::MapEdit& c) {
             c.add_pictures(large, 1);
             for (int t = 1; t < 16; ++t) c.json()["textures"].push_back({{"source", 0}});
         },
         ""},
        {"sixteen images of one 2048 by 2048 picture", [&](tests::MapEdit& c) { c.add_pictures(large, 16); },
         fmt::format(
             "its pictures, morph targets and meshes need {} MB decoded, and a track may need at most 128 "
             "MB; the most of it is image 0 'Sail': a 2048 by 2048 picture with its mip levels, {} MB",
             mb(16 * with_levels(2048) + test_loop_geometry()), mb(with_levels(2048)))},
        {"200 morph targets over 65535 vertices", [&](tests::MapEdit& c) { c.add_morph_targets(65535, 200); },
         fmt::format(
             "mesh 'Sail': 200 morph targets over 65535 vertices need {} MB, and a track may need at most "
             "128 MB",
             mb(200 * layer))},
        {"70000 morph targets naming one accessor",
         [&](tests::MapEdit& c) { c.add_morph_targets(65535, 70000); },
         fmt::format(
             "mesh 'Sail': 70000 morph targets over 65535 vertices need {} MB, and a track may need at "
             "most 128 MB",
             mb(70000 * layer))},
        {"20 morph targets over 65535 vertices", [&](tests::MapEdit& c) { c.add_morph_targets(65535, 20); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tests::MapEdit crafted(test_loop());
        c.craft(crafted);
        const common::Result<Track> track = Track::from_glb(crafted.build(), "crafted", "mem");
        if (c.problem.empty()) {
            EXPECT_TRUE(track) << track.error().message;
            continue;
        }
        ASSERT_FALSE(track);
        const std::string opening = "track 'crafted' at mem cannot be used:\n  - ";
        EXPECT_EQ(track.error().message.substr(0, opening.size() + c.problem.size()), opening + c.problem);
    }
}

// What a picture costs follows how the drawing keeps it: with its mip
// levels unless its first texture samples its largest level alone, once
// however many textures draw it, once for every image that holds it.
TEST(TrackDecodedCost, APictureCostsWhatTheDrawingKeepsOfIt) {
    const std::vector<std::uint8_t> picture = tests::plain_png(1024);
    const std::uint64_t level = 1024 * 1024 * 4;
    const std::uint64_t levels = with_levels(1024);
    struct Case {
        std::string what;
        std::size_t images;
        std::optional<std::string> sampler;  // JSON text
        std::uint64_t pictures;  // bytes the pictures take
    };
    const Case cases[] = {
        {"mip-mapped", 1, std::nullopt, levels},
        {"sampled with mip levels", 1, R"({"minFilter": 9987})", levels},
        {"sampled nearest", 1, R"({"minFilter": 9728})", level},
        {"sampled linear", 1, R"({"minFilter": 9729})", level},
        {"in two images", 2, std::nullopt, 2 * levels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tests::MapEdit crafted(test_loop());
        crafted.add_pictures(picture, c.images, c.sampler);
        const std::vector<std::uint8_t> bytes = crafted.build();
        const auto glb = read_map_glb(bytes);
        ASSERT_TRUE(glb) << glb.error().message;
        std::uint64_t geometry = 0;
        for (const DecodedPart& part : geometry_parts(glb->document)) geometry += part.bytes;
        // Within a bound of exactly what it needs it is taken, a byte less refused.
        const std::uint64_t needs = geometry + c.pictures;
        EXPECT_TRUE(undecodable_model(glb->document, *glb->bin, needs).empty());
        const auto over = undecodable_model(glb->document, *glb->bin, needs - 1);
        ASSERT_EQ(over.size(), 1u);
        EXPECT_NE(over[0].find("image 0 'Sail': a 1024 by 1024 picture"), std::string::npos) << over[0];
    }
}

// Each mesh counts the vertices and triangles the drawing builds of it: 64
// bytes a vertex with normals, 12 a triangle, for test_loop's every mesh.
TEST(TrackDecodedCost, ShippedTracksAreWithinTheBound) {
    const std::vector<std::uint8_t> loop = test_loop();
    const auto glb = read_map_glb(loop);
    ASSERT_TRUE(glb) << glb.error().message;
    std::uint64_t expected = 0;
    for (const ::gltf::Mesh& mesh : glb->document.meshes) {
        for (const ::gltf::Primitive& primitive : mesh.primitives) {
            ASSERT_TRUE(primitive.attribute("NORMAL"));
            expected += glb->document.accessors[*primitive.attribute("POSITION")].count * 64;
            expected += glb->document.accessors[*primitive.indices].count / 3 * 12;
        }
    }
    std::uint64_t counted = 0;
    for (const DecodedPart& part : geometry_parts(glb->document)) counted += part.bytes;
    EXPECT_EQ(counted, expected);

    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/maps")) {
        if (entry.path().filename() != "map.glb") continue;
        SCOPED_TRACE(entry.path().string());
        const std::vector<std::uint8_t> bytes = read_file(entry.path());
        const auto map = read_map_glb(bytes);
        ASSERT_TRUE(map) << map.error().message;
        EXPECT_EQ(undecodable_model(map->document, *map->bin), std::vector<std::string>{});
        EXPECT_TRUE(Track::from_glb(bytes, "shipped", entry.path().string()));
    }
}

}  // namespace
}  // namespace game::track
