#pragma once
// The room link's share of every update step: one tick of the link
// (reliable resends, the clock message once a second), then every received
// message to `Game::handle_message` in arrival order. Solo and behind the
// menu there is no link: nothing is read or sent.

namespace kelvane_impl::engine {
struct PluginContext;
}

namespace velarkin_client {
class Game;
}  // namespace velarkin_client

namespace client::net {

using velarkin_client::Game;

void link_upkeep(Game& game, kelvane_impl::engine::PluginContext& context);

}  // namespace client::net
