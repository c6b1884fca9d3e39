// A tile map and a sprite drawn through the scene frame on a real GL context
// (a private Xvfb with Mesa), read back: a 2 × 2 map of atlas tiles shows
// each cell's quarter of the atlas, and a tinted sprite its four texels times
// the tint, at the pixels an orthographic camera puts them on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/scene/dim2/rectangle/rectangle.hpp"
#include "kelvane-impl/scene/tilemap/tile_map.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::tile_map_picture_tests {

namespace glt = kelvane_graphics_gl::testing;
using kelvane_core::color::Color;
using renderer::testing::placed;
using testing::handle;
using tile_source::GridPosition;

using Texel = std::array<std::uint8_t, 3>;

// The frame is 160 × 80 pixels; the camera looks along +z at (−2, 1, 0) and
// shows 4 units of height, so 20 pixels a unit, world +x to the left. The
// map's cell (x, y) covers world x from −(x + 1) to −x: pixels 40 + 20x to
// 60 + 20x from the left, rows 20 + 20y to 40 + 20y from the bottom.
constexpr glm::uvec2 frame_size{160, 80};

// The atlas: four 16 × 16 tiles of one colour each, the first rows on top.
constexpr Texel atlas_top_left{200, 40, 40};
constexpr Texel atlas_top_right{40, 180, 60};
constexpr Texel atlas_bottom_left{50, 80, 230};
constexpr Texel atlas_bottom_right{240, 220, 60};

// The sprite's 2 × 2 texture, row by row from the top, and its tint.
constexpr std::array<Texel, 4> sprite_texels{Texel{255, 255, 255}, Texel{255, 0, 0}, Texel{0, 255, 0},
                                             Texel{90, 160, 250}};
constexpr Color sprite_tint{255, 160, 64, 255};

kelvane_texture::Texture nearest(kelvane_texture::Texture texture) {
    texture.set_minification_filter(kelvane_texture::TextureMinificationFilter::Nearest);
    texture.set_magnification_filter(kelvane_texture::TextureMagnificationFilter::Nearest);
    texture.set_anisotropy(1.0f);
    return texture;
}

// A square texture of `side` texels whose quarters have the four colours.
renderer::cache::TextureResource quartered(std::uint32_t side, const std::array<Texel, 4>& quarters) {
    std::vector<std::uint8_t> texels;
    for (std::uint32_t row = 0; row < side; ++row) {
        for (std::uint32_t column = 0; column < side; ++column) {
            const Texel& t = quarters[(row < side / 2 ? 0 : 2) + (column < side / 2 ? 0 : 1)];
            texels.insert(texels.end(), {t[0], t[1], t[2], 255});
        }
    }
    return renderer::cache::testing::texture_resource(nearest(
        *kelvane_texture::Texture::from_bytes(kelvane_texture::texture_kind::Rectangle{side, side},
                                              kelvane_texture::TexturePixelKind::RGBA8, std::move(texels))));
}

kelvane_material::MaterialResource material_showing(const kelvane_material::shader::ShaderResource& shader,
                                                    const renderer::cache::TextureResource& texture) {
    kelvane_material::Material material = kelvane_material::Material::from_shader(shader);
    material.bind("diffuseTexture", kelvane_material::MaterialResourceBinding(texture));
    return kelvane_material::MaterialResource::new_embedded(
        std::make_unique<kelvane_material::Material>(std::move(material)));
}

// The frame's last step: the linear frame through the IEC sRGB encode.
std::uint8_t encoded(double linear) {
    const double e = linear < 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(255.0 * e));
}

// What the frame makes of a texel under a vertex colour: the 2D shaders
// take the texel from sRGB to linear and multiply it by the colour (and the
// white ambient light).
Texel through_frame(Texel texel, Color tint = Color{255, 255, 255, 255}) {
    const auto linear = [](std::uint8_t c) {
        const double v = c / 255.0;
        return v < 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return {encoded(linear(texel[0]) * tint.r / 255.0), encoded(linear(texel[1]) * tint.g / 255.0),
            encoded(linear(texel[2]) * tint.b / 255.0)};
}

// The scene's clear colour fills its frame as it is, a linear colour.
constexpr Color clear_colour{20, 20, 30, 255};
const Texel background{encoded(clear_colour.r / 255.0), encoded(clear_colour.g / 255.0),
                       encoded(clear_colour.b / 255.0)};

class TileMapPicture : public ::testing::Test {
protected:
    void SetUp() override {
        KELVANE_REQUIRE_DISPLAY();
        auto gl = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
        ASSERT_TRUE(gl.has_value()) << gl.error();
        server = *gl;
        auto made = renderer::Renderer::create(server, frame_size, manager);
        ASSERT_TRUE(made.has_value()) << made.error();
        r.emplace(std::move(*made));
        r->frame_size = frame_size;
        r->back_buffer = renderer::testing::screen(*server, frame_size);
        ASSERT_TRUE(r->back_buffer);
    }
    void TearDown() override {
        r.reset();
        server.reset();
    }

    // The map's four cells show the atlas's four tiles: (0, 0) its top left
    // quarter, (1, 0) its top right, (0, 1) its bottom left, (1, 1) its
    // bottom right. Beside it, the tinted sprite, 2 × 2 units at (−4, 1).
    Scene two_by_two_map_and_sprite() {
        Scene scene = Scene::create();
        // No sky: the lit frame draws the sky box where nothing stands, and
        // the background here is to show the clear colour.
        scene.sky_box.set_value_and_mark(std::nullopt);
        renderer::testing::set_options(scene, [](SceneRenderingOptions& o) {
            o.clear_color = clear_colour;
            o.ambient_lighting_color = Color{255, 255, 255, 255};
        });

        tileset::page_source::Atlas atlas;
        atlas.value.material = material_showing(
            kelvane_material::shader::standard_tile().resource,
            quartered(32, {atlas_top_left, atlas_top_right, atlas_bottom_left, atlas_bottom_right}));
        atlas.value.tile_size = {16, 16};
        for (GridPosition tile :
             {GridPosition(0, -1), GridPosition(1, -1), GridPosition(0, -2), GridPosition(1, -2)})
            atlas.value.tiles.insert(tile, tileset::TileData{});
        auto set = std::make_unique<tileset::TileSet>();
        set->pages.emplace(GridPosition(0, 0), tileset::TileSetPage{{}, std::move(atlas)});

        auto cells = std::make_unique<data::TileMapData>();
        testing::put_cell(*cells, {0, 0}, handle({0, 0}, {0, -1}));
        testing::put_cell(*cells, {1, 0}, handle({0, 0}, {1, -1}));
        testing::put_cell(*cells, {0, 1}, handle({0, 0}, {0, -2}));
        testing::put_cell(*cells, {1, 1}, handle({0, 0}, {1, -2}));

        TileMap map(placed({0, 0, 0}).build_base());
        map.tile_set.set_value_and_mark(TileSetResource::new_embedded(std::move(set)));
        map.tiles.set_value_and_mark(TileMapDataResource::new_embedded(std::move(cells)));
        scene.graph.add_node(node::Node(std::move(map)));

        dim2::rectangle::Rectangle sprite(placed({-4, 1, 0}, glm::quat(1, 0, 0, 0), {2, 2, 1}).build_base());
        sprite.material.set_value_and_mark(
            material_showing(kelvane_material::shader::standard_2d().resource, quartered(2, sprite_texels)));
        sprite.color.set_value_and_mark(sprite_tint);
        scene.graph.add_node(node::Node(std::move(sprite)));

        scene.graph.add_node(
            camera::CameraBuilder(placed({-2, 1, -5}, renderer::testing::looking_along({0, 0, 1})))
                .with_projection(camera::OrthographicProjection{0.0f, 100.0f, 2.0f})
                .build_node());
        return scene;
    }

    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> server;
    kelvane_resource::ResourceManager manager = renderer::cache::testing::quiet_manager();
    std::optional<renderer::Renderer> r;
};

struct NamedPixel {
    std::string what;
    glm::uvec2 at;  // from the left, from the bottom
    Texel expected;
};

TEST_F(TileMapPicture, AtlasTilesAndATintedSpriteShowTheirTexels) {
    if (!server) GTEST_SKIP();
    Scene scene = two_by_two_map_and_sprite();
    auto drawn = renderer::testing::draw_frame(*r, SceneHandle{0, 1}, scene, manager);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    auto captured = r->read_finished_frame();
    ASSERT_TRUE(captured.has_value() && captured->pixels.has_value());
    ASSERT_EQ(captured->width, frame_size.x);
    ASSERT_EQ(captured->height, frame_size.y);
    const std::vector<std::uint8_t>& pixels = *captured->pixels;

    const NamedPixel named[] = {
        {"cell (0, 0)", {50, 30}, through_frame(atlas_top_left)},
        {"cell (1, 0)", {70, 30}, through_frame(atlas_top_right)},
        {"cell (0, 1)", {50, 50}, through_frame(atlas_bottom_left)},
        {"cell (1, 1)", {70, 50}, through_frame(atlas_bottom_right)},
        {"sprite's top left texel", {110, 50}, through_frame(sprite_texels[0], sprite_tint)},
        {"sprite's top right texel", {130, 50}, through_frame(sprite_texels[1], sprite_tint)},
        {"sprite's bottom left texel", {110, 30}, through_frame(sprite_texels[2], sprite_tint)},
        {"sprite's bottom right texel", {130, 30}, through_frame(sprite_texels[3], sprite_tint)},
        {"nothing left of the map", {20, 40}, background},
        {"nothing between map and sprite", {90, 40}, background},
        {"nothing above the sprite", {120, 70}, background},
    };
    for (const NamedPixel& p : named) {
        const std::size_t at = 4 * (std::size_t(p.at.y) * frame_size.x + p.at.x);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(pixels[at + c], p.expected[c], 2) << p.what << ", channel " << c;
    }
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("tile_map_and_sprite", pixels, captured->width,
                                                              captured->height));
}

}  // namespace kelvane_impl::scene::tilemap::tile_map_picture_tests
