// The wheel effects drawn on a real GL context (a private Xvfb with Mesa),
// lit by a low sun from the left, against client/tests/golden/fx_nodes.png:
//   a grey ground seen from 2.5 m up; on its left half 200 brown dirt puffs
//   of mixed ages, the young ones small and faint, the old ones grown into a
//   soft reddish-brown cloud; right of them 100 grey gravel chips, some
//   flying, some lying on the ground and fading; 40 orange-to-yellow spark
//   streaks flying out from a point right of centre with a warm round glow
//   at it; a dark tyre mark with faint tread bands bending through 10 m
//   from the lower left into the cloud; and a light brown rut running
//   straight away from the camera on the right.
#include <gtest/gtest.h>

#include <cmath>

#include "client/effects/wheel_effects/nodes.hpp"
#include "client/testing/scene_shot.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::effects::wheel_effects {
namespace fx_nodes_gl_test {

namespace ks = kelvane_impl::scene;
namespace rt = kelvane_impl::renderer::testing;
using K = game::track::SurfaceKind;

constexpr glm::uvec2 SIZE{320, 180};
constexpr glm::vec3 EYE{0.0f, 2.5f, 6.0f};
constexpr glm::vec3 TARGET{0.0f, 0.3f, 0.0f};

class FxNodesGl : public kelvane_graphics_gl::testing::GlTest {
protected:
    FxNodesGl() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~FxNodesGl() override { std::filesystem::current_path(before_); }
    std::filesystem::path before_;
};

void fill(FxWorld& w) {
    const GroundPlane ground{};
    const PuffSpec dirt = *profile(K::Dirt, w.tune).dust;
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 at{-3.2f + 2.6f * w.unit(), 0.2f + 0.4f * w.unit(), -2.0f + 3.5f * w.unit()};
        w.puff(dirt, at, {}, ground, 0.0f);
        w.puffs.back().age = 0.05f + 0.012f * static_cast<float>(i);
    }
    const BitSpec gravel = *profile(K::Gravel, w.tune).bits;
    for (int i = 0; i < 100; ++i) {
        const bool lying = i % 3 == 0;
        const glm::vec3 at{0.3f + 1.6f * w.unit(), lying ? 0.01f : 0.1f + 0.8f * w.unit(),
                           -1.0f + 2.5f * w.unit()};
        w.bit(gravel, at, {0.0f, 1.0f, 0.0f}, ground, 0.0f);
        Bit& b = w.bits.back();
        b.radius *= 4.0f;  // large enough to be seen from here
        b.age = 0.5f;
        if (lying) {
            b.landed = 1;
            b.landed_at = 0.5f - 0.8f * w.unit();
            b.vel = glm::vec3(0.0f);
        }
    }
    const glm::vec3 hit{1.2f, 0.05f, 1.5f};
    for (int i = 0; i < 40; ++i) {
        Spark s;
        s.vel = {-5.0f + 10.0f * w.unit(), 1.0f + 3.0f * w.unit(), -3.0f + 4.0f * w.unit()};
        s.age = 0.02f + 0.3f * w.unit();
        s.life = 0.6f;
        s.pos = hit + s.vel * s.age;
        w.sparks.push_back(s);
    }
    w.glows[4] = {1, hit, 1.0f};
    MarkPoint p;
    p.half_width = 0.12f;
    p.opacity = 0.85f;
    p.lift = 0.02f;
    for (int i = 0; i <= 200; ++i) {
        const float a = 0.05f * static_cast<float>(i) / 4.0f;  // 10 m round a 4 m bend
        p.position = glm::vec3(-4.0f + 4.0f * std::sin(a), 0.0f, 3.0f - 4.0f * (1.0f - std::cos(a)));
        w.marks.lay(0, K::Asphalt, packed({30, 30, 32}), 0, 0, p);
    }
    p.half_width = 0.18f;
    p.opacity = 1.0f;
    for (int i = 0; i <= 120; ++i) {
        p.position = glm::vec3(2.6f, 0.0f, 3.0f - 0.05f * static_cast<float>(i));
        w.ruts.lay(0, K::Mud, packed({176, 150, 120}), 0, 0, p);
    }
}

TEST_F(FxNodesGl, PuffsBitsSparksAMarkAndARutUnderTheSun) {
    if (!server) GTEST_SKIP();
    ks::Scene scene = ks::Scene::create();
    rt::set_options(scene, [](ks::SceneRenderingOptions& o) { o.clear_color = {120, 150, 190, 255}; });
    (void)rt::add_ground(scene, {0, 0, 0}, 20.0f, kelvane_core::color::Color{128, 128, 128, 255});
    const glm::vec3 towards_sun = glm::normalize(glm::vec3(-0.6f, 0.7f, 0.3f));
    (void)ks::light::directional::DirectionalLightBuilder(
        ks::light::BaseLightBuilder(rt::placed({0, 10, 0}, glm::quat(glm::vec3(0, 1, 0), towards_sun))))
        .build(scene.graph);
    (void)rt::add_camera(scene, EYE, TARGET);

    WheelEffects fx = WheelEffects::new_in(scene, {-towards_sun, glm::vec3(1.0f)}, 0);
    fill(fx.world);
    ASSERT_EQ(fx.world.puffs.size(), 200u);
    FxView view;
    view.rotation = rt::looking_along(TARGET - EYE);
    view.position = EYE;
    view.fov = glm::radians(60.0f);
    view.height = static_cast<float>(SIZE.y);
    fx.sync(scene, view, {});
    ASSERT_EQ(fx.mark_nodes.size(), 1u);
    ASSERT_EQ(fx.rut_nodes.size(), 1u);

    auto shot = client::testing::shoot_scene(server, scene, SIZE);
    ASSERT_TRUE(shot.has_value()) << shot.error();
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "fx_nodes", shot->pixels,
                                                              shot->width, shot->height));
}

}  // namespace fx_nodes_gl_test
}  // namespace client::effects::wheel_effects
