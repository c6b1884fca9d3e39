// Joining a room: the room link's and the session's steps
// (net/room_link.hpp, session/room_join.hpp), and the app state they lead to.
#include <fmt/format.h>

#include "client/app/connection_error.hpp"
#include "client/app/flows.hpp"
#include "client/app/game.hpp"
#include "client/net/account_ticket.hpp"
#include "client/session/room_join.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::app {

namespace room_connect_detail {

constexpr std::string_view CONNECT_LOG = "velarkin_client";

}  // namespace room_connect_detail

void start_connect(const Connecting& r, Now now) {
    client::net::RoomLink& room_link = r.get<client::net::RoomLink>();
    const ClientConfig& config = r.get<ClientConfig>();
    auto server = room_link.server_addr(config.server, config.official);
    if (!server) {
        common::log::error(room_connect_detail::CONNECT_LOG, "{}", server.error().message);
        r.get<client::menu::MenuRecords>().menu_notice = common::ShownText::cut(server.error().message);
        if (end_scenario_on_connection_error(r.get<ScenarioSlot>(), r.get<GameHooks>(), "cannot resolve the server"))
            return;
        r.get<GameState>() = GameState::MainMenu;
        return;
    }
    SessionSlot& session = r.get<SessionSlot>();
    client::session::set_tuning_aside(r.get<client::settings::tune_panel::TuningRecords>(),
                                      session ? &session->notices : nullptr, *server, now.s);
    if (!room_link.needs_ticket(*server, config.sign_in_ticket)) {
        open_connection(r, *server);
        return;
    }
    r.get<GameState>() = GameState::Handshaking;
    client::net::ask_ticket(r.get<client::account::AccountRecords>().account,
                            room_link.server_text(config.server, config.official));
}

void open_connection(const Connecting& r, const game::wire::SocketAddress& server) {
    namespace ns = game::wire::net_sim;
    const ClientConfig& config = r.get<ClientConfig>();
    const client::settings::GameSettings& settings = r.get<client::settings::GameSettings>();
    client::net::RoomLink& room_link = r.get<client::net::RoomLink>();
    const std::optional<ns::NetSimProfile> profile = ns::NetSimProfile::resolve_overrides(
        config.net_sim ? std::optional<std::string_view>(*config.net_sim) : std::nullopt, config.net_drop,
        config.net_latency_ms);
    common::log::info(room_connect_detail::CONNECT_LOG, "connecting to {} as '{}'", server,
                      common::log::outside_text(settings.player_name));
    auto link = client::net::NetworkClient::connect(server, profile, config.net_sim_seed.value_or(1));
    if (!link) common::panic(link.error().message);
    const game::wire::messages::ClientMessage::Connect connect = room_link.connect_message(
        config.claim_name, config.car, r.get<client::account::AccountRecords>().account, settings);
    link->send(game::wire::messages::ClientMessage{connect});
    client::session::open_room_link(r.get<SessionSlot>(), room_link.room, std::move(*link), connect,
                                    r.get<GameHooks>().monotonic());
    r.get<GameState>() = GameState::Handshaking;
}

void Game::start_connect() { client::app::start_connect(game_records(*this), Now{now}); }

}  // namespace client::app
