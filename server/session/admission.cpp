// The door of the server: what a datagram goes through before the dispatch,
// the checks of a connect, the admission of a driver into a room, and a
// driver's removal.

#include <algorithm>
#include <cctype>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/clock.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/player_name.hpp"
#include "game/wire/record.hpp"
#include "game/wire/style/countries.hpp"
#include "game/wire/style/style_check.hpp"
#include "game/wire/version.hpp"
#include "server/identity/tickets.hpp"
#include "server/session/log_lines.hpp"
#include "server/session/room_calls.hpp"
#include "server/session/session.hpp"

namespace server::session {
namespace {

using common::log::Level;
using game::wire::messages::Mode;

constexpr std::string_view ONLY_CAR = "gt_v10";
constexpr std::uint32_t UNUSED_ID = 0xFFFF'FFFF;  // shows as "#?"; no driver gets it

// The name and version of a connect that does not decode as a whole: an
// older or newer client's, whose later fields may differ from ours.
struct ConnectHead {
    std::string name;
    std::string version;
};

std::optional<ConnectHead> read_connect_head(std::span<const std::uint8_t> content) {
    if (content.size() < 4) return std::nullopt;
    game::wire::Reader reader(content);
    if (reader.u32() != 0) return std::nullopt;
    ConnectHead head;
    head.name = reader.text();
    head.version = reader.text();
    if (!reader.ok()) return std::nullopt;
    return head;
}

std::string version_mismatch(std::string_view client_version) {
    return fmt::format("version mismatch: server {} client {}", game::wire::version_text(),
                       outside_text(client_version));
}

std::string country_flag(std::string_view given) {
    while (!given.empty() && std::isspace(static_cast<unsigned char>(given.front()))) given.remove_prefix(1);
    while (!given.empty() && std::isspace(static_cast<unsigned char>(given.back()))) given.remove_suffix(1);
    std::string upper(given);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& country : game::wire::style::COUNTRIES) {
        if (country.code == upper) return upper;
    }
    return {};
}

}  // namespace

void Session::handle_datagram(std::vector<std::uint8_t> bytes, const SocketAddress& from, Instant now) {
    if (auto client = clients.find(from); client != clients.end()) {
        client->second.budget.received += bytes.size();
    }
    received_bytes_ = bytes.size();

    const auto content = game::wire::unframe_message(bytes);
    if (!content) {
        limited(lines, Level::warn, now, "undecodable datagram from {}: {}", from, content.error().message);
        return;
    }
    auto message = game::wire::messages::decode_client_message(*content);
    if (message) {
        dispatch(std::move(*message), from, now);
        return;
    }

    // An older or newer client's connect: tell it plainly why it cannot join.
    const auto head = read_connect_head(*content);
    if (head && head->version != game::wire::version_text() && !clients.contains(from)) {
        const std::string reason = version_mismatch(head->version);
        limited(lines, Level::warn, now, "rejecting {}: {}", from, reason);
        send_plain(from, ServerMessage{ServerMessage::ConnectRejected{reason}});
        return;
    }
    limited(lines, Level::warn, now, "unparseable message from {}: {}", from, message.error().message);
}

void Session::reject(const SocketAddress& to, const std::string& reason, Instant now) {
    limited(lines, Level::warn, now, "rejecting {}: {}", to, reason);
    send_plain(to, ServerMessage{ServerMessage::ConnectRejected{reason}});
}

void Session::handle_connect(const SocketAddress& from, ClientMessage::Connect connect, Instant now) {
    if (auto client = clients.find(from); client != clients.end()) {
        send_plain(from, accepted_message(client->second.id, now));
        return;
    }
    connecting.note(from, now);
    if (connect.version != game::wire::version_text()) {
        reject(from, version_mismatch(connect.version), now);
        return;
    }
    if (connect.car != ONLY_CAR) {
        reject(from, fmt::format("unknown car '{}'", outside_text(connect.car)), now);
        return;
    }
    game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    if (auto problem = game::wire::style::check(connect.style)) {
        reject(from, fmt::format("your car's look cannot be shown: {}", *problem), now);
        return;
    }

    if (!official) {
        // One address may not fill the server: a few drivers behind one
        // address, admitted a few at a time. A connect beyond is dropped
        // unanswered; the client says Connect again while it waits.
        if (!limits.loopback_exempt || !is_loopback(from)) {
            const auto same_host = std::count_if(clients.begin(), clients.end(), [&](const auto& entry) {
                return same_ip(entry.first, from);
            });
            if (static_cast<std::size_t>(same_host) >= limits.clients_per_ip) return;
            if (admissions.recent(from, now) >= limits.admissions_per_ip) return;
        }
        admit(from, std::move(connect.name), connect.flag, std::move(connect.car), std::move(connect.style),
              std::move(params), connect.mode, now);
        return;
    }

    // An official server names its drivers by their sign-in tickets.
    if (connect.ticket.empty()) {
        reject(from, "sign in to join the room", now);
        return;
    }
    if (auto waiting = parked.find(from); waiting != parked.end()) {
        if (waiting->second.ticket != connect.ticket) {
            limited(lines, Level::warn, now,
                    "{} said Connect with another ticket while its first is being redeemed, ignored", from);
        }
        return;
    }
    if (parked.size() >= MAX_PARKED) {
        limited(lines, Level::warn, now,
                "{} tickets are being redeemed already, {} waits for its game to say Connect again",
                parked.size(), from);
        return;
    }
    common::log::info(SESSION_LOG, "{} is joining, claiming to be '{}': redeeming its sign-in ticket", from,
                      game::wire::sanitize_player_name(connect.name));
    parked.insert_or_assign(from, Parked{std::move(params), connect.ticket, std::move(connect.car),
                                         std::move(connect.style), connect.mode});
    identity::start_ticket_thread(*official, from, std::move(connect.ticket), ticket_tx);
}

void Session::admit(const SocketAddress& from, std::string given_name, std::string_view given_flag,
                    std::string car, game::wire::style::CarStyle style, game::sim::car::CarParams params,
                    Mode mode, Instant now) {
    if (clients.size() >= limits.max_clients || next_id == UNUSED_ID) {
        reject(from, "the server is full", now);
        return;
    }
    std::string name = game::wire::sanitize_player_name(given_name);

    // One connection per name. A neutral server takes names on trust, so only
    // the same host may take its own name over.
    const auto same_name = std::find_if(clients.begin(), clients.end(), [&](const auto& entry) {
        return entry.first != from && entry.second.name == name;
    });
    if (same_name != clients.end()) {
        const SocketAddress old = same_name->first;
        if (!official && !same_ip(old, from)) {
            reject(from, fmt::format("the name '{}' is taken on this server", name), now);
            return;
        }
        common::log::info(SESSION_LOG, "'{}' connected again from {}, so the connection from {} goes", name,
                          from, old);
        remove_client(old, "connected again from elsewhere");
    }
    if (clients.contains(from)) remove_client(from, "connected again from elsewhere");

    const PlayerId id{next_id++};
    const RoomKey room = choose_room(*this, name, mode);
    if (!limits.loopback_exempt || !is_loopback(from)) admissions.note(from, now);

    Client client;
    client.name = name;
    client.car = std::move(car);
    client.flag = country_flag(given_flag);
    client.car_style = std::move(style);
    client.car_params = std::move(params);
    client.last_heard = now;
    // Consecutive players' flushes lie 37 ms apart on the 100 ms circle, so
    // any run of admissions spreads evenly over it.
    client.relayed_at = now - std::chrono::milliseconds(id.value * 37 % 100);
    // The same on the 500 ms circle of the progress, 309 ms apart.
    client.progressed_at = now - std::chrono::milliseconds(id.value * 309 % 500);
    client.addr = from;
    client.room = room;
    client.id = id;
    client.budget.received = received_bytes_;
    clients.insert_or_assign(from, std::move(client));
    connecting.forget(from);

    seat_in(room, from);
    const ServerMessage accepted = accepted_message(id, now);
    common::log::info(SESSION_LOG, "{} '{}' connected from {} into {}", id, name, from, room);
    send_plain(from, accepted);
    send_roster(from, now);
    room_join(*this, room, name, members_in(clients, members, room), game::race::clock::current().now_ms());
    broadcast_room(room, ServerMessage{ServerMessage::PlayerJoined{clients.at(from).info()}}, from, now);
    send_room_state_to(from, now);
    // The room's standings follow once the turn's admissions are done: a
    // crowd admitted together gets them once, not once per driver.
    standings_due.insert(room);
}

ServerMessage Session::accepted_message(PlayerId id, Instant now) const {
    ServerMessage::ConnectAccepted accepted;
    accepted.you = id;
    accepted.track = track_name;
    accepted.track_hash = track_hash;
    accepted.track_bytes = track_size;
    accepted.server_name = server_name;
    if (slot_ends) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(*slot_ends - now).count();
        accepted.slot_left_s = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, 0xFFFF'FFFF));
    }
    accepted.circuit = slot_circuit(*this);
    return ServerMessage{std::move(accepted)};
}

void Session::drop_client(const SocketAddress& addr, std::string_view reason) {
    if (!clients.contains(addr)) return;
    send_plain(addr, ServerMessage{ServerMessage::ConnectRejected{std::string(reason)}});
    remove_client(addr, reason);
}

void Session::remove_client(const SocketAddress& addr, std::string_view reason) {
    auto found = clients.find(addr);
    if (found == clients.end()) return;
    Client client = std::move(found->second);
    clients.erase(found);
    unseat(client.room, addr);

    if (client.run && client.run->claim_open()) {
        common::log::warn(
            SESSION_LOG,
            "{} '{}' run {} claim of {} refused: {} and the inputs up to the finish tick never came",
            client.id, client.name, client.run->number, game::race::to_string(client.run->claim->time),
            "they left");
    }
    common::log::info(SESSION_LOG, "{} '{}' left {}: {}", client.id, client.name, client.room, reason);

    const Instant now = std::chrono::steady_clock::now();
    broadcast_room(client.room, ServerMessage{ServerMessage::PlayerLeft{client.id}}, std::nullopt, now);
    send_standings(client.room, now);
}

}  // namespace server::session
