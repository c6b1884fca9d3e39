// Joining a room: the room link's and the session's steps
// (net/room_link.hpp, session/room_join.hpp), and the app state they lead to.
#include <fmt/format.h>

#include "client/app/connection_error.hpp"
#include "client/app/game.hpp"
#include "client/net/account_ticket.hpp"
#include "client/session/room_join.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::app {

namespace room_connect_detail {

constexpr std::string_view CONNECT_LOG = "velarkin_client";

}  // namespace room_connect_detail

void Game::start_connect() {
    auto server = room_link.server_addr(config.server, config.official);
    if (!server) {
        common::log::error(room_connect_detail::CONNECT_LOG, "{}", server.error().message);
        menus.menu_notice = common::ShownText::cut(server.error().message);
        if (end_scenario_on_connection_error(scenario, hooks, "cannot resolve the server")) return;
        state = GameState::MainMenu;
        return;
    }
    client::session::set_tuning_aside(tuning, session ? &session->notices : nullptr, *server, now);
    if (!room_link.needs_ticket(*server, config.sign_in_ticket)) {
        open_connection(*server);
        return;
    }
    state = GameState::Handshaking;
    client::net::ask_ticket(account_records.account, room_link.server_text(config.server, config.official));
}

void Game::open_connection(const game::wire::SocketAddress& server) {
    namespace ns = game::wire::net_sim;
    const std::optional<ns::NetSimProfile> profile = ns::NetSimProfile::resolve_overrides(
        config.net_sim ? std::optional<std::string_view>(*config.net_sim) : std::nullopt, config.net_drop,
        config.net_latency_ms);
    common::log::info(room_connect_detail::CONNECT_LOG, "connecting to {} as '{}'", server,
                      common::log::outside_text(settings.player_name));
    auto link = client::net::NetworkClient::connect(server, profile, config.net_sim_seed.value_or(1));
    if (!link) common::panic(link.error().message);
    const game::wire::messages::ClientMessage::Connect connect =
        room_link.connect_message(config.claim_name, config.car, account_records.account, settings);
    link->send(game::wire::messages::ClientMessage{connect});
    client::session::open_room_link(session, room_link.room, std::move(*link), connect, hooks.monotonic());
    state = GameState::Handshaking;
}

}  // namespace client::app
