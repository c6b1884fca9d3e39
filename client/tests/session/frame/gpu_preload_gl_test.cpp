// The frame driver's GPU preload on a real GL context (a private Xvfb with
// Mesa): after it, every surface of every scene's meshes has its GPU
// geometry, so the first frame that draws them makes none; and the HUD's
// glyphs are in their atlases before its first frame asks for them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-ui/font/access.hpp"

#include "client/paint/flags/atlas.hpp"
#include "client/session/frame/gpu_preload.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"

namespace client::session::frame {
namespace {

namespace ks = kelvane_impl::scene;
namespace rt = kelvane_impl::renderer::testing;
using kelvane_core::color::Color;

class GpuPreloadGl : public kelvane_graphics_gl::testing::GlTest {};

TEST_F(GpuPreloadGl, EverySurfaceOfEverySceneIsOnTheGpuBeforeItsFirstFrame) {
    if (!server) GTEST_SKIP();
    kelvane_resource::ResourceManager manager = kelvane_impl::renderer::cache::testing::quiet_manager();
    auto made = kelvane_impl::renderer::Renderer::create(server, {64, 64}, manager);
    ASSERT_TRUE(made.has_value()) << made.error();
    kelvane_impl::renderer::Renderer& renderer = *made;
    renderer.back_buffer = rt::screen(*server, {64, 64});
    ASSERT_TRUE(renderer.back_buffer);

    ks::SceneContainer scenes{kelvane_sound::context::SoundEngine()};
    ks::Scene first = ks::Scene::create();
    (void)rt::add_cube(first, {0, 0.5f, 0}, Color{200, 60, 50, 255});
    (void)rt::add_cube(first, {2, 0.5f, 0}, Color{60, 200, 50, 255}, 0.5f);
    ks::Scene second = ks::Scene::create();
    (void)rt::add_ground(second, {0, 0, 0}, 10.0f, Color{150, 150, 150, 255});
    (void)rt::add_camera(second, {0, 3, 6}, {0, 0, 0});
    const ks::SceneHandle drawn = scenes.add(std::move(first));
    (void)scenes.add(std::move(second));

    const std::uint64_t before = renderer.geometry_cache.alive_count();
    const Preloaded done = preload_scenes(renderer, scenes, manager);
    EXPECT_EQ(done.surfaces, 3u);
    EXPECT_EQ(done.materials, 3u);
    EXPECT_EQ(renderer.geometry_cache.alive_count(), before + 3);

    // The first frame of the first scene finds its geometry made.
    (void)rt::add_camera(scenes[drawn], {0, 3, 6}, {0, 0, 0});
    const std::uint64_t preloaded = renderer.geometry_cache.alive_count();
    ASSERT_TRUE(rt::draw_frame(renderer, drawn, scenes[drawn], manager).has_value());
    EXPECT_EQ(renderer.geometry_cache.alive_count(), preloaded);
}

TEST_F(GpuPreloadGl, TheHudsPicturesAreOnTheGpuBeforeItsFirstFrame) {
    if (!server) GTEST_SKIP();
    kelvane_resource::ResourceManager manager = kelvane_impl::renderer::cache::testing::quiet_manager();
    auto made = kelvane_impl::renderer::Renderer::create(server, {64, 64}, manager);
    ASSERT_TRUE(made.has_value()) << made.error();
    kelvane_impl::renderer::Renderer& renderer = *made;
    kelvane_ui::UserInterface ui(glm::vec2(1280.0f, 720.0f));
    client::hud::Hud hud =
        client::hud::Hud::with_fonts(ui, client::hud::load_fonts(VELARKIN_SOURCE_DIR),
                                     client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 0.5f);
    // One headline painted, as the countdown's first digit would be.
    const auto digit = hud.art_of("3", 0);
    ASSERT_TRUE(digit);
    ASSERT_FALSE(digit->textures.empty());

    preload_hud_pictures(renderer, hud, manager);
    const std::uint64_t preloaded = renderer.texture_cache.alive_count();
    // Asking for any of them now finds its GPU copy made.
    std::vector<const kelvane_texture::texture_resource::TextureResource*> wanted{
        &hud.spark.streak, &client::paint::flags::texture(), &client::paint::flags::large_texture()};
    const kelvane_texture::texture_resource::TextureResource logo = client::hud::logo_texture();
    wanted.push_back(&logo);
    for (const auto& layer : digit->textures) wanted.push_back(&layer);
    for (const auto* texture : wanted) {
        EXPECT_NE(renderer.texture_cache.get(*renderer.server, manager, *texture), nullptr);
        EXPECT_EQ(renderer.texture_cache.alive_count(), preloaded)
            << "a picture was first uploaded at its draw";
    }
}

TEST(GpuPreloadGlyphs, EveryHudLineFindsItsPrintableGlyphsMadeAhead) {
    const float scale = 0.75f;
    kelvane_ui::UserInterface ui(glm::vec2(1280.0f, 720.0f));
    // Fonts of this test's own, so that no other test has filled their atlases.
    client::hud::Hud hud =
        client::hud::Hud::with_fonts(ui, client::hud::load_fonts(VELARKIN_SOURCE_DIR),
                                     client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), scale);
    EXPECT_GT(rasterise_hud_glyphs(hud), 0u);
    EXPECT_EQ(rasterise_hud_glyphs(hud), 0u) << "a second preload finds every glyph made";

    // What the timer, the menu and the effects' detail draw later makes no
    // bitmap of its own.
    struct Drawn {
        const kelvane_ui::FontResource* font;
        float size;
    };
    const std::array<char32_t, 9> lap{U'L', U'a', U'p', U' ', U'1', U'/', U'3', U'~', U'!'};
    for (const Drawn& drawn : {Drawn{&hud.fonts.italic, 40.0f * scale}, Drawn{&hud.fonts.mono, 28.0f * scale},
                               Drawn{&hud.fonts.semi, 16.0f * scale}}) {
        const float size = drawn.size;
        const auto made = kelvane_ui::with_font(drawn.font->untyped, [&lap, size](kelvane_ui::Font& face) {
            const std::uint64_t before = face.glyphs_rasterised();
            for (const kelvane_ui::ShapedGlyph& shaped : face.shape(lap, size))
                (void)face.glyph(shaped.glyph_index, size);
            return face.glyphs_rasterised() - before;
        });
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(*made, 0u) << "at " << size << " px";
    }
}

}  // namespace
}  // namespace client::session::frame
