// The room link's own duties: which server, whether the join waits for a
// sign-in ticket, the Connect it sends, its step, and the silence the game
// gives up on.
#include "client/net/room_link.hpp"

#include <fmt/format.h>

#include "client/account/account.hpp"
#include "client/settings/game_settings.hpp"
#include "game/wire/version.hpp"

namespace client::net {

std::string RoomLink::server_text(const std::optional<std::string>& server,
                                  const std::optional<std::string>& official) const {
    if (hosted_port) return fmt::format("127.0.0.1:{}", *hosted_port);
    std::string text = server ? *server : official ? *official : std::string(OFFICIAL_SERVER);
    if (text.find(':') == std::string::npos) text += fmt::format(":{}", ROOM_PORT);
    return text;
}

common::Result<game::wire::SocketAddress> RoomLink::server_addr(
    const std::optional<std::string>& server, const std::optional<std::string>& official) const {
    return resolve_ipv4(server_text(server, official));
}

game::wire::messages::ClientMessage::Connect RoomLink::connect_message(
    const std::optional<std::string>& claimed_name, const std::string& car,
    const client::account::Account& account, const client::settings::GameSettings& settings) const {
    game::wire::messages::ClientMessage::Connect connect;
    connect.name = claimed_name ? *claimed_name : settings.player_name;
    connect.version = game::wire::version_text();
    connect.car = car;
    connect.flag = account.race_flag();
    connect.ticket = net_ticket;
    connect.style = settings.car_style();
    connect.mode = mode;
    return connect;
}

bool RoomLink::needs_ticket(const game::wire::SocketAddress& server, bool sign_in_ticket) {
    net_ticket.clear();
    return !hosted_port && (!loopback(server) || sign_in_ticket);
}

std::vector<ServerMessage> RoomLink::update(NetworkClient* link, float dt) {
    room.lines.report(std::chrono::steady_clock::now());
    if (link == nullptr) return {};
    link->tick(dt);
    return link->receive_all();
}

const StampedStatus* last_status(const RoomLink& link) {
    const auto& menu = link.menu_link.server_status;
    const auto& room = link.room.status;
    if (menu && room) return menu->second >= room->second ? &*menu : &*room;
    if (menu) return &*menu;
    return room ? &*room : nullptr;
}

bool loopback(const game::wire::SocketAddress& address) {
    if (address.family == game::wire::SocketAddress::Family::v4) return address.ip[0] == 127;
    for (std::size_t i = 0; i + 1 < address.ip.size(); ++i)
        if (address.ip[i] != 0) return false;
    return address.ip[15] == 1;
}

std::optional<float> seconds_between(std::chrono::steady_clock::time_point then,
                                     std::chrono::steady_clock::time_point now) {
    const auto passed = now - then;
    if (passed.count() < 0) return std::nullopt;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(passed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(passed - whole);
    return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

bool went_silent(const NetworkClient& link, float limit_s, std::chrono::steady_clock::time_point now) {
    const std::optional<float> silent = seconds_between(link.last_datagram_at, now);
    return silent && *silent > limit_s;
}

}  // namespace client::net
