// A car wearing its decal layer, drawn on a real GL context (a private Xvfb
// with Mesa), against client/tests/golden/decal_car_left.png and
// decal_car_top.png: the stock car in blue (client/tests/looks/decals.json)
// on a sandy ground under a high sun, its nose to the left from the side
// and towards the bottom from above. From the left: a yellow star towards
// the nose and, above the dark side intake, the top of the white box that
// carries "ANN". From above: a white roundel with a black 7 (upside down, as
// its top points at the nose), the German flag ahead of it, and the white
// "ANN" boxes along both flanks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "client/car/car_mesh/appearance.hpp"
#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/car_nodes.hpp"
#include "client/paint/decals/sources.hpp"
#include "client/testing/scene_shot.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/content/content_support.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/json/pull_parser.hpp"
#include "game/wire/style/car_style_json.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::paint::decals {
namespace decal_car_gl_test {

namespace ks = kelvane_impl::scene;
namespace rt = kelvane_impl::renderer::testing;
namespace cm = client::car::car_mesh;

constexpr glm::uvec2 SIZE{320, 180};

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DecalCarGl : public kelvane_graphics_gl::testing::GlTest {
protected:
    DecalCarGl() : before_(std::filesystem::current_path()) {}
    ~DecalCarGl() override { std::filesystem::current_path(before_); }
    std::filesystem::path before_;
};

TEST_F(DecalCarGl, ACarWearsItsDecalLayerFromTheLeftAndFromAbove) {
    if (!server) GTEST_SKIP();
    const std::filesystem::path source = common::testing::source_dir();
    const std::filesystem::path library = source / "tools/decals/library/data/decals";
    testing::SiteStandIn site;
    site.website().script("GET", "/game/data/decals/logo_files/velarkin.png",
                          {{.status = 200, .body = file_text(library / "logo_files/velarkin.png")}});
    site.website().script("GET", "/game/data/decals/logo_files/pirelli.png",
                          {{.status = 200, .body = file_text(library / "logo_files/pirelli.png")}});
    site.website().script("GET", "/game/data/decals/fonts/russo_one.ttf",
                          {{.status = 200, .body = file_text(library / "fonts/russo_one.ttf")}});
    set_site(site.website().base());
    // The site is named once per process: after a test that started the game
    // (which names the real website) the library cannot be served from here.
    if (decals::site() != site.website().base())
        GTEST_SKIP() << "another test of this process named the decal site first; run DecalCarGl* on its own";

    const std::string text = file_text(source / "client/tests/looks/decals.json");
    game::json::PullParser parser(text);
    auto style = game::wire::style::car_style_from_json(parser);
    ASSERT_TRUE(style.has_value());

    // The library is fetched into a folder of the test's own, not the source tree.
    content_tests::TempFolder work;
    {
        content_tests::InFolder in(work.path());
        ASSERT_TRUE(std::holds_alternative<Pixels>(*logo_picture(0)));
        ASSERT_NE(decal_font(15), nullptr);
    }
    std::filesystem::current_path(source);

    ks::Scene scene = ks::Scene::create();
    rt::set_options(scene, [](ks::SceneRenderingOptions& o) { o.clear_color = {120, 150, 190, 255}; });
    (void)rt::add_ground(scene, {0, 0, 0}, 30.0f, kelvane_core::color::Color{150, 140, 110, 255});
    const glm::vec3 towards_sun = glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f));
    const auto sun =
        ks::light::directional::DirectionalLightBuilder(
            ks::light::BaseLightBuilder(rt::placed({0, 10, 0}, glm::quat(glm::vec3(0, 1, 0), towards_sun))))
            .build(scene.graph);
    const auto look = cm::CarLook::make(scene, sun, std::make_shared<client::scene::env_probes::EnvProbes>());
    const auto appearance = cm::CarAppearance::of(*style, cm::Color::opaque(40, 70, 150), "ANN", "DE");
    cm::CarNodes car =
        cm::CarNodes::build(scene, game::sim::car::CarParams::gt_v10(), appearance, "local_car", look);
    ASSERT_TRUE(car.decal_layer.has_value());

    game::sim::car::CarState state;
    const auto pose = cm::car_pose(state, game::sim::car::CarParams::gt_v10());
    const auto start = std::chrono::steady_clock::now();
    while ((car.decal_layer || car.tyre_brand) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        car.apply(scene.graph, pose, state, 1.0f, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(car.decal_layer.has_value());
    ASSERT_TRUE(car.drawn_looks(scene.graph).decals_bound);

    const auto camera = rt::add_camera(scene, {3.4f, 0.9f, 0.0f}, {0.0f, 0.45f, 0.0f});
    auto left = client::testing::shoot_scene(server, scene, SIZE);
    ASSERT_TRUE(left.has_value()) << left.error();
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "decal_car_left",
                                                              left->pixels, left->width, left->height));
    scene.graph.remove_node(camera);
    (void)rt::add_camera(scene, {0.0f, 4.2f, 0.3f}, {0.0f, 0.0f, 0.0f});
    auto top = client::testing::shoot_scene(server, scene, SIZE);
    ASSERT_TRUE(top.has_value()) << top.error();
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "decal_car_top",
                                                              top->pixels, top->width, top->height));
}

}  // namespace decal_car_gl_test
}  // namespace client::paint::decals
