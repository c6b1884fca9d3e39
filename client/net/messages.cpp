// What the room server says, applied to the client: admission, the room's
// members and their looks, chat, the server's status, and (room_messages.*)
// how the room's racing stands.
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "client/app/connection_error.hpp"
#include "client/app/game.hpp"
#include "client/net/car_style_share.hpp"
#include "client/net/room_messages.hpp"
#include "client/net/seams.hpp"
#include "client/session/remote/relay.hpp"
#include "client/session/upload.hpp"
#include "client/settings/game_settings.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "game/wire/style/countries.hpp"

namespace client::net {

const game::wire::messages::PlayerInfo* RoomRecords::player(game::wire::PlayerId id) const {
    for (const auto& info : players)
        if (info.id == id) return &info;
    return nullptr;
}

std::string RoomRecords::shown_name(game::wire::PlayerId id) const {
    const auto* info = player(id);
    if (!info) return fmt::format("{}", id);
    // Only a code of the country table has a flag; anything else the server
    // let through is shown bare.
    for (const auto& country : game::wire::style::COUNTRIES)
        if (country.code == info->flag) return settings::badged(info->flag, info->name);
    return info->name;
}

void RoomRecords::add_chat(double at, std::string_view text) {
    chat.push_back({at, shown_text(text)});
    while (chat.size() > CHAT_LINES_KEPT) chat.pop_front();
}

void RoomRecords::move_to_room(std::uint32_t room) {
    room_number = room;
    for (auto it = player_rooms.begin(); it != player_rooms.end();) {
        if (it->second >= room) {
            ++it;
            continue;
        }
        std::erase_if(players, [id = it->first](const auto& listed) { return listed.id == id; });
        it = player_rooms.erase(it);
    }
}

std::string shown_text(std::string_view text, std::size_t letters) {
    std::size_t end = 0;
    for (std::size_t count = 0; end < text.size() && count < letters; ++count)
        end += common::decode_utf8_lossy(text.substr(end)).length;
    return std::string(text.substr(0, end));
}

}  // namespace client::net

namespace velarkin_client {

namespace {

constexpr std::string_view ROOM_LOG = "velarkin_client";

using SM = game::wire::messages::ServerMessage;

using common::log::Level;

// What a line that a server's message causes is written at.
common::log::LineInstant line_time() {
    return std::chrono::steady_clock::now();
}

// The room link follows the connection into a newer room: the drivers and
// cars of the old one go, and the announcer forgets it.
void follow_into_room(Game& game, std::uint32_t room, kelvane_impl::scene::SceneContainer& scenes) {
    if (game.scene && !scenes.is_valid_handle(*game.scene)) common::panic("The handle must be valid!");
    game.voice.announcer.left_room();
    game.voice.held.clear();
    game.net_room.move_to_room(room);
    game.session->move_to_room(room, game.scene ? &scenes[*game.scene] : nullptr);
    game.hud_records.standings.reset();
}

void list_player(client::net::RoomRecords& room, game::wire::messages::PlayerInfo info,
                 std::uint32_t room_number) {
    if (auto waiting = room.car_styles.find(info.id); waiting != room.car_styles.end()) {
        info.style = waiting->second;
        room.car_styles.erase(waiting);
    }
    room.player_rooms[info.id] = room_number;
    std::erase_if(room.players, [id = info.id](const auto& listed) { return listed.id == id; });
    room.players.push_back(std::move(info));
}

}  // namespace

void Game::handle_message(game::wire::messages::ServerMessage message,
                          kelvane_impl::engine::PluginContext& context) {
    if (!session) return;
    kelvane_impl::scene::SceneContainer& scenes = context.scenes;
    client::net::RoomRecords& r = net_room;
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, SM::ConnectAccepted>) {
                if (r.own_id) return;
                common::log::info(ROOM_LOG, "connected as {} on '{}', track {} ({} bytes)", m.you,
                                  m.server_name, m.track, m.track_bytes);
                r.own_id = m.you;
                // The session's own id is what its room follower, the relay
                // and the HUD tell the driver's own row and car by.
                session->own_id = m.you.value;
                // A new room: the announcer forgets the last one and its waiting lines.
                voice.announcer.left_room();
                voice.held.clear();
                scenario::on_welcome(*this);
                r.server_name = m.server_name;
                r.notes = m.circuit;
                client::net::share_car_style(*this);
                // Loading begins at once: the room's track, fetched when it is
                // not here, then loaded as the session flow does.
                state = GameState::Loading;
                enter_room_track(context.resource_manager, m.track, m.track_hash, m.slot_left_s.has_value());
            } else if constexpr (std::is_same_v<M, SM::ConnectRejected>) {
                common::log::error(ROOM_LOG, "connection rejected: {}",
                                   common::log::outside_text(m.reason, 200));
                leave(scenes);  // tells the room
                if (end_scenario_on_connection_error(*this, m.reason)) return;
                std::error_code error;
                if (m.reason.starts_with("version mismatch")) {
                    menu_notice =
                        std::filesystem::is_directory("bundled", error)
                            ? "A new version is out. Restart Steam to update."
                            : "The online rooms run a newer version of the game. Download the latest "
                              "version.";
                } else {
                    menu_notice =
                        fmt::format("Couldn't join the room: {}", ::client::net::shown_text(m.reason));
                }
            } else if constexpr (std::is_same_v<M, SM::PlayerJoined>) {
                common::log::limited(r.lines, Level::info, line_time(), "{} '{}' joined", m.player.id,
                                     common::log::outside_text(m.player.name));
                const game::wire::PlayerId id = m.player.id;
                list_player(r, std::move(m.player), r.room_number);
                r.add_chat(now, fmt::format("{} joined", r.shown_name(id)));
            } else if constexpr (std::is_same_v<M, SM::RosterEntry>) {
                if (m.room_number < r.room_number) return;
                if (m.room_number > r.room_number) follow_into_room(*this, m.room_number, scenes);
                list_player(r, std::move(m.player), m.room_number);
            } else if constexpr (std::is_same_v<M, SM::RoomChanged>) {
                common::log::limited(r.lines, Level::info, line_time(),
                                     "moved to another room, the connection's room {}", m.room_number);
                if (m.room_number > r.room_number) follow_into_room(*this, m.room_number, scenes);
            } else if constexpr (std::is_same_v<M, SM::PlayerLeft>) {
                if (r.player(m.player)) r.add_chat(now, fmt::format("{} left", r.shown_name(m.player)));
                std::erase_if(r.players, [id = m.player](const auto& listed) { return listed.id == id; });
            } else if constexpr (std::is_same_v<M, SM::CarStyleChanged>) {
                common::log::limited(r.lines, Level::info, line_time(), "{} changed how their car looks",
                                     m.player);
                if (!r.player(m.player)) {
                    // A look for a driver never listed waits for them, but
                    // only for as many as a room can hold.
                    if (r.car_styles.size() < ::client::net::MOST_WAITING_LOOKS ||
                        r.car_styles.contains(m.player))
                        r.car_styles[m.player] = m.style;
                    return;
                }
                for (auto& listed : r.players)
                    if (listed.id == m.player) listed.style = m.style;
                restyle_remote(m.player, context.scenes);
            } else if constexpr (std::is_same_v<M, SM::Chat>) {
                if (const auto* sender = r.player(m.from)) {
                    const auto& muted = settings.muted;
                    if (std::find(muted.begin(), muted.end(), sender->name) != muted.end()) return;
                }
                if (m.from.value == ::client::net::SERVER_SENDER) {
                    r.notice = ::client::net::shown_text(m.text);
                    r.notice_until = now + ::client::net::SERVER_NOTICE_S;
                    r.add_chat(now, m.text);
                    return;
                }
                r.add_chat(now,
                           fmt::format("{}: {}", r.shown_name(m.from), ::client::net::shown_text(m.text)));
            } else if constexpr (std::is_same_v<M, SM::Finished>) {
                client::net::on_finished(*this, m);
            } else if constexpr (std::is_same_v<M, SM::RunRejected>) {
                client::net::on_run_rejected(*this, m);
            } else if constexpr (std::is_same_v<M, SM::TrackChange>) {
                client::net::on_track_change(*this, std::move(m), context);
            } else if constexpr (std::is_same_v<M, SM::RoomState>) {
                client::net::on_room_state(*this, std::move(m.state));
            } else if constexpr (std::is_same_v<M, SM::Standings>) {
                client::net::on_standings(*this, std::move(m.standings));
            } else if constexpr (std::is_same_v<M, SM::Progress>) {
                client::net::on_progress(*this, m);
            } else if constexpr (std::is_same_v<M, SM::Board>) {
                client::net::on_board(*this, std::move(m));
            } else if constexpr (std::is_same_v<M, SM::InputsReceived>) {
                session::take_inputs_held(*session, m.held);
            } else if constexpr (std::is_same_v<M, SM::Relay>) {
                if (m.ack) session::take_inputs_held(*session, *m.ack);
                // The other drivers' inputs keep their remote runs; a gap asks
                // the room for them again.
                const auto arrived = frame_driver.clock.now();
                for (const auto& relay : m.relays) {
                    // A driver the room never listed has no car to build:
                    // what they relay comes again once the room lists them.
                    const bool own = session->own_id && *session->own_id == relay.player.value;
                    if (!own && !session->remotes.contains(relay.player.value) && !r.player(relay.player)) {
                        common::log::limited(
                            r.lines, Level::info, line_time(),
                            "{} is relaying before the room said who they are, waiting for them",
                            relay.player);
                        continue;
                    }
                    const auto again = session::remote::take_relay(*session, car_params, relay, arrived,
                                                                   config.clock_rate.value_or(1));
                    if (again && session->net) session->net->send({*again});
                    const auto kept = session->remotes.find(relay.player.value);
                    if (kept == session->remotes.end() || !kept->second.name.empty()) continue;
                    if (const auto* info = r.player(relay.player)) kept->second.name = info->name;
                }
            } else if constexpr (std::is_same_v<M, SM::Status>) {
                r.status.emplace(m.status, ::client::net::wall_ms());
            }
            // Pongs, reliables and acks the link has taken care of.
        },
        message.value);
}

}  // namespace velarkin_client
