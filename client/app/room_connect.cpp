// Joining a room: which server, whether a sign-in ticket is needed, the
// socket and the Connect message.
#include <cstdio>

#include <fmt/format.h>

#include "client/app/connection_error.hpp"
#include "client/app/game.hpp"
#include "client/net/account_ticket.hpp"
#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "game/wire/version.hpp"

namespace client::app {

namespace room_connect_detail {

constexpr std::string_view CONNECT_LOG = "velarkin_client";
constexpr std::string_view TUNING_SET_ASIDE = "Tuning set aside: this is a remote server";
constexpr double TUNING_SET_ASIDE_S = 4.0;

bool loopback(const game::wire::SocketAddress& address) {
    if (address.family == game::wire::SocketAddress::Family::v4) return address.ip[0] == 127;
    for (std::size_t i = 0; i + 1 < address.ip.size(); ++i)
        if (address.ip[i] != 0) return false;
    return address.ip[15] == 1;
}

}  // namespace room_connect_detail

std::string Game::server_text() const {
    if (room_link.hosted_port) return fmt::format("127.0.0.1:{}", *room_link.hosted_port);
    std::string text = config.server     ? *config.server
                       : config.official ? *config.official
                                         : std::string(client::net::OFFICIAL_SERVER);
    if (text.find(':') == std::string::npos) text += ":27030";
    return text;
}

common::Result<game::wire::SocketAddress> Game::server_addr() const {
    return ::client::net::resolve_ipv4(server_text());
}

game::wire::messages::ClientMessage Game::connect_message() const {
    game::wire::messages::ClientMessage::Connect connect;
    connect.name = config.claim_name ? *config.claim_name : settings.player_name;
    connect.version = game::wire::version_text();
    connect.car = config.car;
    // The flag the account knows for the signed-in driver; none signed out.
    connect.flag = account_records.account.race_flag();
    connect.ticket = room_link.net_ticket;
    connect.style = settings.car_style();
    connect.mode = room_link.mode;
    return {connect};
}

void Game::start_connect() {
    using namespace room_connect_detail;
    auto server = server_addr();
    if (!server) {
        common::log::error(CONNECT_LOG, "{}", server.error().message);
        menus.menu_notice = server.error().message;
        if (end_scenario_on_connection_error(*this, "cannot resolve the server")) return;
        state = GameState::MainMenu;
        return;
    }
    if (!loopback(*server) && !(tuning.car_params == tuning.stock_params)) {
        common::log::info(CONNECT_LOG,
                          "joining a remote server: the tuned car is set aside for the stock one");
        tuning.car_params = tuning.stock_params;
        if (session) {
            session->notice = std::string(TUNING_SET_ASIDE);
            session->notice_until = now + TUNING_SET_ASIDE_S;
            session->notice_color.reset();
            // The room's own session replaces this one before anything is
            // drawn: the notice goes along, and shows once play begins.
            session->play_notice = {std::string(TUNING_SET_ASIDE), TUNING_SET_ASIDE_S};
        }
    }
    const bool needs_ticket = !room_link.hosted_port && (!loopback(*server) || config.sign_in_ticket);
    room_link.net_ticket.clear();
    if (!needs_ticket) {
        open_connection(*server);
        return;
    }
    state = GameState::Handshaking;
    client::net::ask_ticket(account_records.account, server_text());
}

void Game::open_connection(const game::wire::SocketAddress& server) {
    using namespace room_connect_detail;
    namespace ns = game::wire::net_sim;
    const std::optional<ns::NetSimProfile> profile = ns::NetSimProfile::resolve_overrides(
        config.net_sim ? std::optional<std::string_view>(*config.net_sim) : std::nullopt, config.net_drop,
        config.net_latency_ms);
    common::log::info(CONNECT_LOG, "connecting to {} as '{}'", server,
                      common::log::outside_text(settings.player_name));
    auto link = client::net::NetworkClient::connect(server, profile, config.net_sim_seed.value_or(1));
    if (!link) common::panic(link.error().message);
    const game::wire::messages::ClientMessage connect = connect_message();
    link->send(connect);
    auto play_notice = session ? std::move(session->play_notice) : std::nullopt;
    session.emplace();
    session->play_notice = std::move(play_notice);
    session->connect_sent = std::get<game::wire::messages::ClientMessage::Connect>(connect.value);
    session->created_at = hooks.monotonic();
    link->last_datagram_at = hooks.monotonic();
    session->net.emplace(std::move(*link));
    room_link.room = client::net::RoomRecords{};
    state = GameState::Handshaking;
}

}  // namespace client::app
