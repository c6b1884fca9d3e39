// The small flag atlas as the engine takes it, on a real GL context (a
// private Xvfb with Mesa), against client/tests/golden/flags_atlas_quad.png:
//   the whole atlas on one glowing quad that nearly fills the frame, in
//   front of the sky, upright and a little paled by the tone mapping: 16
//   flags a row, Afghanistan at the top left and the Aland Islands,
//   Albania after it, the rows of countries down to Zimbabwe, then the car
//   flags (the orange Velarkin chevron on dark blue, the chequered flag,
//   the plain race colours, ...) and the black cells past the last car flag
//   at the bottom right.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/paint/flags/atlas.hpp"
#include "client/testing/scene_shot.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::paint::flags {
namespace flags_atlas_gl_test {

namespace ks = kelvane_impl::scene;
namespace rt = kelvane_impl::renderer::testing;

constexpr glm::uvec2 SIZE{360, 245};  // the atlas's proportions, 1152 : 784

class FlagsAtlasGl : public kelvane_graphics_gl::testing::GlTest {
protected:
    FlagsAtlasGl() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~FlagsAtlasGl() override { std::filesystem::current_path(before_); }
    std::filesystem::path before_;
};

// Black under any light, glowing with the atlas's own colours.
kelvane_material::MaterialResource glowing_atlas() {
    auto material = kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource);
    material.set_property("diffuseColor", kelvane_core::color::Color::opaque(0, 0, 0));
    material.set_property("emissionStrength", glm::vec3(1.0f));
    material.bind("emissionTexture", kelvane_material::MaterialResourceBinding(texture()));
    return kelvane_material::MaterialResource::new_embedded(
        std::make_unique<kelvane_material::Material>(std::move(material)));
}

TEST_F(FlagsAtlasGl, TheSmallAtlasOnAQuadShowsEveryFlagInItsCell) {
    if (!server) GTEST_SKIP();
    ks::Scene scene = ks::Scene::create();
    rt::set_options(scene, [](ks::SceneRenderingOptions& o) {
        o.clear_color = {40, 40, 40, 255};
        o.ambient_lighting_color = kelvane_core::color::Color::opaque(0, 0, 0);
    });
    const float height = 2.2f, width = height * 1152.0f / 784.0f;
    (void)rt::add_mesh(
        scene, rt::surface_of(rt::unit_quad()), glowing_atlas(),
        rt::placed({-width / 2, -height / 2, 0.0f}, glm::quat(1, 0, 0, 0), {width, height, 1.0f}),
        ks::mesh::RenderPath::Deferred);
    (void)rt::add_camera(scene, {0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f});

    auto shot = client::testing::shoot_scene(server, scene, SIZE);
    ASSERT_TRUE(shot.has_value()) << shot.error();
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "flags_atlas_quad",
                                                              shot->pixels, shot->width, shot->height));
}

}  // namespace flags_atlas_gl_test
}  // namespace client::paint::flags
