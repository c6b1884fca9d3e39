#include "kelvane-impl/engine/plugin.hpp"

namespace kelvane_impl::engine {

GameResult Plugin::init(std::optional<std::string_view>, PluginContext&) {
    return {};
}
GameResult Plugin::on_deinit(PluginContext&) {
    return {};
}
GameResult Plugin::update(PluginContext&) {
    return {};
}
GameResult Plugin::post_update(PluginContext&) {
    return {};
}
GameResult Plugin::on_os_event(const OsEvent&, PluginContext&) {
    return {};
}
GameResult Plugin::on_graphics_context_initialized(PluginContext&) {
    return {};
}
GameResult Plugin::before_rendering(PluginContext&) {
    return {};
}
GameResult Plugin::on_graphics_context_destroyed(PluginContext&) {
    return {};
}
bool Plugin::on_game_error(PluginContext&, const GameError&) {
    return false;
}

}  // namespace kelvane_impl::engine
