// Speed bands: the words, keys and field colours of an entry, the lettering
// of a row, one picture against its golden, and the band surfaces with
// their entries, distances and shared materials.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "client/scene/assets.hpp"
#include "client/scene/speed_signs.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::scene {
namespace speed_signs_test_cases {

namespace ks = kelvane_impl::scene;
using game::scenery::BandLimit;
using game::scenery::SpeedBand;

class SpeedBands : public ::testing::Test {
protected:
    SpeedBands() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~SpeedBands() override { std::filesystem::current_path(before_); }

    static kelvane_ui::GlyphReader font() {
        return *kelvane_ui::GlyphReader::from_memory(scene::assets::read(scene::speed_signs::font_path));
    }

private:
    std::filesystem::path before_;
};

std::vector<std::string> texts(const std::vector<scene::speed_signs::Word>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back(w.text);
    return out;
}

TEST(SpeedBandWords, NumbersRoundTowardsTheSafeSideOfTheStep) {
    using V = std::vector<std::string>;
    struct Case {
        BandLimit limit;
        float speed;
        bool miles;
        std::uint32_t step;
        V words;
    };
    for (const Case& c : {
             Case{BandLimit::Max, 33.3f, false, 10, V{"MAX", "110", "KM/H"}},
             Case{BandLimit::Min, 33.3f, false, 10, V{"MIN", "120", "KM/H"}},
             Case{BandLimit::Max, 33.3f, false, 1, V{"MAX", "119", "KM/H"}},
             Case{BandLimit::Min, 33.3f, false, 1, V{"MIN", "120", "KM/H"}},
             Case{BandLimit::Max, 26.8224f, true, 1, V{"MAX", "60", "MPH"}},
             Case{BandLimit::Min, 26.8224f, true, 5, V{"MIN", "60", "MPH"}},
             Case{BandLimit::Flat, 50.0f, true, 1, V{"FLAT OUT"}},
             Case{BandLimit::Max, -3.0f, false, 1, V{"MAX", "0", "KM/H"}},
         })
        EXPECT_EQ(texts(scene::speed_signs::words(SpeedBand{c.limit, c.speed, {}, 0.5f}, c.miles, c.step)),
                  c.words)
            << c.speed;
    EXPECT_EQ(26.8224f * 3600.0f / 1609.344f, 60.0f);
    const auto sizes = scene::speed_signs::words(SpeedBand{BandLimit::Max, 10.0f, {}, 0.5f}, false, 1);
    EXPECT_EQ(sizes[0].px, 128.0f);
    EXPECT_EQ(sizes[1].px, 160.0f);
    EXPECT_EQ(sizes[2].px, 128.0f);
}

TEST(SpeedBandWords, KeysHoldHundredthsAndLightPercent) {
    struct Case {
        SpeedBand entry;
        const char* key;
    };
    for (const Case& c : {
             Case{{BandLimit::Max, 33.3f, {}, 0.5f}, "speed_max_3330_50"},
             Case{{BandLimit::Min, 26.8224f, {}, 1.7f}, "speed_min_2682_100"},
             Case{{BandLimit::Flat, 12.0f, {}, -0.2f}, "speed_flat_out_0"},
             Case{{BandLimit::Flat, 99.0f, {}, 0.0f}, "speed_flat_out_0"},
             Case{{BandLimit::Max, std::nanf(""), {}, 0.125f}, "speed_max_0_13"},
         })
        EXPECT_EQ(scene::speed_signs::key(c.entry), c.key);
}

TEST(SpeedBandWords, TheFieldFollowsTheLight) {
    using C = std::array<std::uint8_t, 3>;
    const C green{16, 140, 56}, amber{160, 126, 0}, red{176, 24, 20};
    for (auto [light, colour] :
         {std::pair{0.0f, green}, std::pair{-1.0f, green}, std::pair{0.2499f, green}, std::pair{0.25f, amber},
          std::pair{0.5f, amber}, std::pair{0.75f, red}, std::pair{std::nanf(""), red}})
        EXPECT_EQ(scene::speed_signs::field_colour(light), colour) << light;
}

TEST_F(SpeedBands, RowsKeepASpareColumnAndTheFontsLineHeight) {
    const auto f = font();
    const float scale = 128.0f / static_cast<float>(f.units_per_em());
    const auto height = static_cast<std::size_t>(std::ceil((f.ascent() - f.descent()) * scale));
    const auto empty = scene::speed_signs::lay(f, "", 128.0f);
    EXPECT_EQ(empty.width, 1u);
    EXPECT_EQ(empty.height, height);
    EXPECT_EQ(empty.ascent, static_cast<std::size_t>(std::round(f.ascent() * scale)));
    EXPECT_EQ(std::count(empty.pixels.begin(), empty.pixels.end(), 0), static_cast<long>(height));

    const auto max = scene::speed_signs::lay(f, "MAX", 128.0f);
    float advances = 0.0f;
    for (char c : std::string("MAX")) advances += f.rasterise(f.glyph_index(c), 128.0f)->advance;
    EXPECT_EQ(max.width, static_cast<std::size_t>(std::ceil(advances)) + 1);
    EXPECT_EQ(max.height, height);
    EXPECT_GT(*std::max_element(max.pixels.begin(), max.pixels.end()), 200);
    // A character the face lacks is drawn as glyph 0 with its advance.
    const auto missing = scene::speed_signs::lay(f, "\x7f", 128.0f);
    EXPECT_EQ(missing.width, static_cast<std::size_t>(std::ceil(f.rasterise(0, 128.0f)->advance)) + 1);
}

TEST_F(SpeedBands, AMaximumOnAmberMatchesItsGolden) {
    const auto rgba =
        scene::speed_signs::picture(font(), SpeedBand{BandLimit::Max, 33.3f, {}, 0.5f}, false, 10);
    ASSERT_EQ(rgba.size(), 512u * 256u * 4u);
    // The corners show the field.
    EXPECT_EQ(rgba[0], 160);
    EXPECT_EQ(rgba[1], 126);
    EXPECT_EQ(rgba[2], 0);
    std::vector<std::uint8_t> bottom_up(rgba.size());
    for (std::size_t y = 0; y < 256; ++y)
        std::copy_n(rgba.begin() + std::ptrdiff_t((255 - y) * 512 * 4), 512 * 4,
                    bottom_up.begin() + std::ptrdiff_t(y * 512 * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "speed_band_max_110_kmh",
                                                              bottom_up, 512, 256, {0, 0.0}));
}

// A band mesh: flat 2 × 1 m quads (screen coordinates 0 to 1) at the x given.
ks::mesh::surface::Surface band(const std::vector<float>& xs) {
    std::vector<ks::mesh::vertex::StaticVertex> vertices;
    std::vector<kelvane_math::TriangleDefinition> triangles;
    for (float x : xs) {
        const auto first = static_cast<std::uint32_t>(vertices.size());
        const std::array<glm::vec3, 4> corners{glm::vec3(x - 1, 0, -0.5f), glm::vec3(x + 1, 0, -0.5f),
                                               glm::vec3(x + 1, 0, 0.5f), glm::vec3(x - 1, 0, 0.5f)};
        const std::array<glm::vec2, 4> uv{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
        for (int i = 0; i < 4; ++i) {
            ks::mesh::vertex::StaticVertex v;
            v.position = corners[i];
            v.third_tex_coord = uv[i];
            vertices.push_back(v);
        }
        triangles.push_back({{first, first + 1, first + 2}});
        triangles.push_back({{first, first + 2, first + 3}});
    }
    auto buffer = ks::mesh::buffer::VertexBuffer::new_from_vertices(
        std::span<const ks::mesh::vertex::StaticVertex>(vertices));
    return ks::mesh::surface::SurfaceBuilder(
               ks::mesh::surface::SurfaceResource::new_embedded(
                   std::make_unique<ks::mesh::surface::SurfaceData>(
                       std::move(*buffer), ks::mesh::buffer::TriangleBuffer(triangles))))
        .build();
}

TEST_F(SpeedBands, PiecesTakeTheNearestEntryAndEqualEntriesShareAMaterial) {
    const std::vector<SpeedBand> entries{{BandLimit::Max, 33.3f, {0, 0, 2.0f}, 0.5f},
                                         {BandLimit::Min, 20.0f, {10, 0, 0}, 0.9f},
                                         {BandLimit::Max, 33.3f, {20, 0, 0}, 0.5f},
                                         {BandLimit::Flat, 1.0f, {20, 0, 0.5f}, 0.0f}};
    scene::screens::Materials materials;
    const std::vector<ks::mesh::surface::Surface> one{band({0, 10, 20})};
    auto made =
        scene::speed_signs::band_surfaces(one, glm::mat4(1.0f), entries, materials, false, 10, "t", "b");
    ASSERT_TRUE(made) << made.error().message;
    // Pieces 0 and 2 share the key of the maximum, piece 1 is the minimum;
    // groups in key order.
    ASSERT_EQ(made->size(), 2u);
    EXPECT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials.begin()->first, "pad_screen_speed_max_3330_50");
    EXPECT_EQ(made->at(0).data->data_ref()->geometry_buffer.triangles().size(), 4u);
    EXPECT_EQ(made->at(1).data->data_ref()->geometry_buffer.triangles().size(), 2u);
    EXPECT_EQ(made->at(0).data->data_ref()->vertex_buffer.vertex_count(), 12u);
    EXPECT_EQ(made->at(0).material->untyped.identity(), materials.begin()->second.untyped.identity());

    // A second band mesh elsewhere reuses the picture; moved by the node.
    const std::vector<ks::mesh::surface::Surface> other{band({0})};
    auto again =
        scene::speed_signs::band_surfaces(other, glm::translate(glm::mat4(1.0f), glm::vec3(20, 0, 0)),
                                          entries, materials, false, 10, "t", "b2");
    ASSERT_TRUE(again);
    ASSERT_EQ(again->size(), 1u);
    EXPECT_EQ(materials.size(), 2u);
    EXPECT_EQ(again->at(0).material->untyped.identity(), materials.begin()->second.untyped.identity());
}

TEST_F(SpeedBands, FarOrMissingEntriesAreMapFaults) {
    scene::screens::Materials materials;
    const std::vector<ks::mesh::surface::Surface> one{band({0})};
    const std::vector<SpeedBand> far{{BandLimit::Max, 10.0f, {0, 0, 2.01f}, 0.5f}};
    auto refused =
        scene::speed_signs::band_surfaces(one, glm::mat4(1.0f), far, materials, false, 1, "t", "Band_1");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "track 't': the speed band 'Band_1' at [0, 0, 0] lies 2.0 m from the nearest speed the map "
              "lists for a "
              "band");
    auto none =
        scene::speed_signs::band_surfaces(one, glm::mat4(1.0f), {}, materials, false, 1, "t", "Band_1");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message,
              "track 't': the speed band 'Band_1' at [0, 0, 0] has no speed: the map lists none");
    EXPECT_TRUE(materials.empty());
    // Exactly 2 m is near enough; of two at one distance the first wins.
    const std::vector<SpeedBand> tie{{BandLimit::Max, 10.0f, {0, 0, 2.0f}, 0.1f},
                                     {BandLimit::Max, 20.0f, {0, 0, -2.0f}, 0.1f}};
    auto taken =
        scene::speed_signs::band_surfaces(one, glm::mat4(1.0f), tie, materials, true, 0, "t", "Band_1");
    ASSERT_TRUE(taken) << taken.error().message;
    EXPECT_EQ(materials.begin()->first, "pad_screen_speed_max_1000_10");
}

}  // namespace speed_signs_test_cases
}  // namespace client::scene
