#include "client/session/seams.hpp"

#include "client/app/game.hpp"

namespace velarkin_client {

namespace session {

std::optional<CameraMode> camera_mode_named(std::string_view name) {
    if (name == "chase") return CameraMode::Chase;
    if (name == "hood") return CameraMode::Hood;
    if (name == "far") return CameraMode::Far;
    if (name == "top") return CameraMode::Top;
    if (name == "orbit") return CameraMode::Orbit;
    return std::nullopt;
}

}  // namespace session

// Until the session flow lands: leaving drops the session and returns to
// the menu; starting a track only moves to Loading; nothing loads.
void Game::leave(kelvane_impl::scene::SceneContainer&) {
    session.reset();
    state = GameState::MainMenu;
    left_track = true;
    loading_frames = 0;
}

void Game::start_solo(kelvane_impl::engine::PluginContext&, std::size_t) {
    state = GameState::Loading;
}
void Game::start_backdrop(const kelvane_resource::ResourceManager&) {}
void Game::finish_loading(kelvane_impl::scene::SceneContainer&) {}
void Game::enter_room_track() {}

}  // namespace velarkin_client
