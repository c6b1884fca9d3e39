#pragma once
// One HUD frame drawn as the game draws its interfaces, for the picture
// tests: the interface laid out and painted, drawn by the renderer's
// interface pass over a frame of the interface's screen size cleared to a
// backdrop colour, and read back as RGBA8 rows from the bottom (as the
// golden-picture check takes them).
//
//   auto pixels = client::testing::draw_hud_frame(server, resources, ui, {40, 44, 52, 255});

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace client::testing {

std::expected<std::vector<std::uint8_t>, std::string> draw_hud_frame(
    const std::shared_ptr<kelvane_graphics::GraphicsServer>& server,
    const kelvane_impl::renderer::RendererResources& resources, kelvane_ui::UserInterface& ui,
    kelvane_ui::Color backdrop);

}  // namespace client::testing
