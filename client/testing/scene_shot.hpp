#pragma once
// One scene frame drawn as the game draws it, for the picture tests: a
// renderer of the given size on the test's graphics server, the scene's
// graph updated, the frame rendered (deferred lighting, forward pass and
// post effects) into an off-screen RGBA8 frame and read back as rows from
// the bottom, as the golden-picture check takes them. The ambient
// occlusion's kernel is seeded so the picture is the same on every run.
//
//   auto shot = client::testing::shoot_scene(server, scene, {320, 180});
//   EXPECT_TRUE(matches_golden_picture("client/tests/golden", "x", shot->pixels, shot->width, shot->height));

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-resource/manager.hpp"

namespace client::testing {

struct SceneShot {
    std::vector<std::uint8_t> pixels;  // RGBA8, bottom row first
    std::uint32_t width = 0, height = 0;
};

// The renderer that drew the scene, with the resource manager it drew with
// (released after it), for tests that read its render data themselves.
struct DrawnScene {
    std::unique_ptr<kelvane_resource::ResourceManager> manager;
    std::optional<kelvane_impl::renderer::Renderer> renderer;
};

// The handle the scene is drawn under.
inline constexpr kelvane_impl::renderer::SceneHandle SHOT_SCENE{0, 1};

// `frames` frames are drawn (the first may still be taking its resources in).
std::expected<DrawnScene, std::string> draw_scene(
    const std::shared_ptr<kelvane_graphics::GraphicsServer>& server, kelvane_impl::scene::Scene& scene,
    glm::uvec2 size, int frames = 2);

// The same, the last frame read back.
std::expected<SceneShot, std::string> shoot_scene(
    const std::shared_ptr<kelvane_graphics::GraphicsServer>& server, kelvane_impl::scene::Scene& scene,
    glm::uvec2 size, int frames = 2);

}  // namespace client::testing
