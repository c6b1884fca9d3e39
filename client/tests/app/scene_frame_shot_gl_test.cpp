// The debug screenshot on a real GL context (a private Xvfb with Mesa),
// against client/tests/golden/scene_frame_shot.png: seen from above and in
// front, a pale sky fading into a dark olive band at the horizon over a
// square of grey-beige ground that fills the lower two thirds; on it, left
// of the middle, one red cube turned 30°, its top and left faces lit by a
// sun from the upper left, its right face darker, and its shadow falling to
// the right on the ground.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "client/app/screenshot.hpp"
#include "client/testing/scene_shot.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-texture/picture/picture.hpp"

namespace client::app {
namespace scene_frame_shot_test {

namespace fs = std::filesystem;
namespace ks = kelvane_impl::scene;
namespace rt = kelvane_impl::renderer::testing;
using Color = kelvane_core::color::Color;

constexpr glm::uvec2 SIZE{320, 180};

class SceneFrameShot : public kelvane_graphics_gl::testing::GlTest {};

ks::Scene lit_cube() {
    ks::Scene scene = ks::Scene::create();
    rt::set_options(scene, [](ks::SceneRenderingOptions& o) { o.clear_color = Color{110, 160, 215, 255}; });
    (void)rt::add_ground(scene, {0, 0, 0}, 16.0f, Color{170, 150, 110, 255});
    (void)rt::add_cube(scene, {-1.0f, 0.75f, 0.0f}, Color{210, 40, 35, 255});
    const glm::vec3 towards_sun = glm::normalize(glm::vec3(-0.5f, 0.8f, 0.3f));
    (void)ks::light::directional::DirectionalLightBuilder(
        ks::light::BaseLightBuilder(rt::placed({0, 10, 0}, glm::quat(glm::vec3(0, 1, 0), towards_sun))))
        .build(scene.graph);
    (void)rt::add_camera(scene, {0.0f, 3.0f, 6.0f}, {0.0f, 0.5f, 0.0f});
    return scene;
}

// An upright RGBA picture's rows from the bottom up, as frame buffers give them.
std::vector<std::uint8_t> bottom_first(const client::app::ScenePicture& picture) {
    return client::app::rows_turned(picture.rgba, picture.width);
}

TEST_F(SceneFrameShot, TheDebugShotIsTheSceneFrameUpright) {
    if (!server) GTEST_SKIP();
    ks::Scene scene = lit_cube();
    auto drawn = client::testing::draw_scene(server, scene, SIZE);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    kelvane_impl::renderer::Renderer& renderer = *drawn->renderer;

    // A scene the renderer never drew has no frame to read.
    EXPECT_FALSE(client::app::read_scene_frame(renderer, kelvane_impl::renderer::SceneHandle{5, 1}));
    const auto picture = client::app::read_scene_frame(renderer, client::testing::SHOT_SCENE);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->width, SIZE.x);
    ASSERT_EQ(picture->height, SIZE.y);

    // Its rows are the window frame's turned: the sky on top, the ground below.
    auto window = renderer.read_finished_frame();
    ASSERT_TRUE(window && window->pixels);
    EXPECT_EQ(bottom_first(*picture), *window->pixels);
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return &picture->rgba[(y * SIZE.x + x) * 4]; };
    EXPECT_GT(at(4, 2)[2], at(4, 2)[0]) << "the top row is sky";
    EXPECT_GT(at(4, SIZE.y - 3)[0], at(4, SIZE.y - 3)[2]) << "the bottom row is ground";

    // Written as the game writes it, and read back from the file.
    const fs::path folder = fs::temp_directory_path() / ("velarkin-scene-shot-" + std::to_string(::getpid()));
    std::uint32_t count = 0;
    ::testing::internal::CaptureStdout();
    const auto file = client::app::write_debug_shot(picture, folder, count, "mirror_ball");
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, folder / "mirror_ball_001.png");
    EXPECT_EQ(out, "[SCREENSHOT] " + file->string() + "\n");
    std::ifstream in(*file, std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto decoded = kelvane_texture::picture::decode(png, kelvane_texture::picture::Format::Png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
    EXPECT_EQ(decoded->samples, picture->rgba);
    fs::remove_all(folder);

    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "scene_frame_shot",
                                                              bottom_first(*picture), SIZE.x, SIZE.y));
}

}  // namespace scene_frame_shot_test
}  // namespace client::app
