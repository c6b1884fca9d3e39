// The handling of every client message: who may send what, what it changes
// in the sender's record, what the room hears and what goes back.

#include <algorithm>

#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/campaign.hpp"
#include "game/race/clock.hpp"
#include "game/race/cup.hpp"
#include "game/wire/style/style_check.hpp"
#include "server/session/campaign.hpp"
#include "server/session/log_lines.hpp"
#include "server/session/relay.hpp"
#include "server/session/room_calls.hpp"
#include "server/session/session.hpp"

namespace server::session {
namespace {

using common::log::Level;
using game::wire::messages::InputRelay;
using game::wire::messages::Mode;
using rooms::RoomKind;

constexpr std::size_t MAX_FOLLOWS = 12;
constexpr std::uint32_t MAX_PING_MS = 60'000;
constexpr std::size_t MAX_CHAT_CHARS = 200;
constexpr std::size_t SEEN_WINDOW = 256;
constexpr std::uint32_t MAX_RESEND_INPUTS = 3000;

// The first `max_chars` Unicode scalar values of a text the decoder found to
// be UTF-8.
std::string first_chars(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == max_chars) return std::string(text.substr(0, i));
        ++chars;
    }
    return std::string(text);
}

}  // namespace

void refuse_open_claim(const Client& c, std::string_view why) {
    common::log::warn(
        SESSION_LOG, "{} '{}' run {} claim of {} refused: {} and the inputs up to the finish tick never came",
        c.id, c.name, c.run->number, game::race::to_string(c.run->claim->time), why);
}

void Session::dispatch(ClientMessage message, const SocketAddress& from, Instant received) {
    auto found = clients.find(from);
    Client* client = found == clients.end() ? nullptr : &found->second;
    if (client) client->last_heard = received;

    std::visit(
        [&](auto&& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, ClientMessage::Connect>) {
                handle_connect(from, std::move(m), received);
            } else if constexpr (std::is_same_v<M, ClientMessage::Leave>) {
                remove_client(from, "disconnected");
            } else if constexpr (std::is_same_v<M, ClientMessage::RetiredStateHash>) {
                limited(lines, Level::warn, received, "{} sent the retired state hash message, ignored",
                        from);
            } else if constexpr (std::is_same_v<M, ClientMessage::Ping>) {
                if (!client && !answer_stranger(from, received)) return;
                send_plain(from, ServerMessage{ServerMessage::Pong{
                                     m.sent_ms, static_cast<std::uint32_t>(clients.size()), server_name,
                                     track ? track->name : std::string()}});
            } else if constexpr (std::is_same_v<M, ClientMessage::StatusRequest>) {
                if (!client && !answer_stranger(from, received)) return;
                handle_status(from, m.sent_ms);
            } else if constexpr (std::is_same_v<M, ClientMessage::Reliable>) {
                handle_reliable(from, std::move(m), received);
            } else if (!client) {
                // Everything else is for connected drivers only. A driver's
                // own traffic from an address with no record is a driver the
                // server forgot: it is told so.
                if constexpr (std::is_same_v<M, ClientMessage::Inputs> ||
                              std::is_same_v<M, ClientMessage::PingReport>)
                    tell_stranger(from, received);
                return;
            } else if constexpr (std::is_same_v<M, ClientMessage::TrackLoaded>) {
                handle_track_loaded(from, m.track_hash, received);
            } else if constexpr (std::is_same_v<M, ClientMessage::Inputs>) {
                handle_inputs(from, std::move(m), received);
            } else if constexpr (std::is_same_v<M, ClientMessage::Finished>) {
                if (!client->run || client->run->number != m.run || client->run->claim) return;
                client->run->claim =
                    RunClaim{std::move(m.splits), m.time, game::race::clock::current().now_ms(),
                             m.finish_tick, m.respawns};
                judge_claim(from, received);
            } else if constexpr (std::is_same_v<M, ClientMessage::ResendInputs>) {
                handle_resend(from, m, received);
            } else if constexpr (std::is_same_v<M, ClientMessage::Chat>) {
                std::string text = first_chars(m.text, MAX_CHAT_CHARS);
                common::log::info(SESSION_LOG, "chat {} '{}' in {}: {}", client->id, client->name,
                                  client->room, outside_text(text, MAX_CHAT_CHARS));
                const RoomKey room = client->room;
                broadcast_room(room, ServerMessage{ServerMessage::Chat{client->id, std::move(text)}},
                               std::nullopt, received);
            } else if constexpr (std::is_same_v<M, ClientMessage::Ack>) {
                const auto before = client->pending.size();
                std::erase_if(client->pending, [&](const Pending& p) { return p.seq == m.seq; });
                if (client->pending.size() != before) client->budget.acknowledged = true;
            } else if constexpr (std::is_same_v<M, ClientMessage::SetCarStyle>) {
                handle_car_style(from, std::move(m.style), received);
            } else if constexpr (std::is_same_v<M, ClientMessage::SwitchTeam>) {
                room_switch_team(*this, from, received);
            } else if constexpr (std::is_same_v<M, ClientMessage::PingReport>) {
                client->ping_ms = std::min(m.ping_ms, MAX_PING_MS);
            } else if constexpr (std::is_same_v<M, ClientMessage::Follow>) {
                std::set<PlayerId> follows;
                for (std::size_t i = 0; i < m.players.size() && i < MAX_FOLLOWS; ++i)
                    follows.insert(m.players[i]);
                client->follows = std::move(follows);
            } else if constexpr (std::is_same_v<M, ClientMessage::RunRecorded>) {
                if (!track || track->name != m.track || !is_campaign_track(m.track)) return;
                common::log::info(SESSION_LOG,
                                  "{} '{}' has a run written on the board of track {}: reading it again",
                                  client->id, client->name, common::log::outside_text(track->name));
                if (official) board_stale = true;
            }
        },
        message.value);
}

bool Session::answer_stranger(const SocketAddress&, Instant now) {
    // Answers to addresses that never connected are capped in all: a forged
    // sender must not turn the server into an amplifier.
    return stranger_answers.take(limits.stranger_answers_per_second, now);
}

void Session::tell_stranger(const SocketAddress& to, Instant now) {
    if (parked.contains(to) || connecting.contains(to, now)) return;
    if (!stranger_notices.take(to, limits.stranger_notices_per_second, now)) return;
    send_plain(to, ServerMessage{ServerMessage::ConnectRejected{std::string(UNKNOWN_DRIVER)}});
}

void Session::handle_reliable(const SocketAddress& from, ClientMessage::Reliable envelope, Instant now) {
    send_plain(from, ServerMessage{ServerMessage::Ack{envelope.seq}});
    auto found = clients.find(from);
    if (found == clients.end()) return;
    Client& c = found->second;
    if (std::find(c.seen_seqs.begin(), c.seen_seqs.end(), envelope.seq) != c.seen_seqs.end()) return;
    // An envelope far below the newest one handled fell out of the window
    // long ago: it was handled then.
    if (c.highest_seq && envelope.seq<*c.highest_seq&& * c.highest_seq - envelope.seq> SEEN_WINDOW) return;
    c.seen_seqs.push_back(envelope.seq);
    while (c.seen_seqs.size() > SEEN_WINDOW) c.seen_seqs.pop_front();
    c.highest_seq = std::max(c.highest_seq.value_or(0), envelope.seq);
    ClientMessage inner = std::move(*envelope.message);
    if (std::holds_alternative<ClientMessage::Reliable>(inner.value)) {
        // The decoder refuses these; a message built in memory may still hold one.
        limited(lines, Level::warn, now, "nested reliable envelope from {}, dropped", from);
        return;
    }
    dispatch(std::move(inner), from, now);
}

void Session::handle_track_loaded(const SocketAddress& from, const game::wire::messages::TrackHash& hash,
                                  Instant now) {
    Client& c = clients.at(from);
    if (previous_track_hash && *previous_track_hash == hash && hash != track_hash) {
        common::log::info(SESSION_LOG,
                          "{} '{}' is ready for the track the server just left, and is loading this one",
                          c.id, c.name);
        return;
    }
    if (hash == track_hash) {
        if (c.playing) return;
        c.playing = true;
        common::log::info(SESSION_LOG, "{} '{}' is playing", c.id, c.name);
        send_room_state_to(from, now);
        // The room's standings follow once the turn's datagrams are read: a
        // crowd that starts playing together gets them once, not once per
        // driver.
        standings_due.insert(c.room);
        if (board) send_reliable(from, board_message(*board), now);
        return;
    }
    limited(lines, Level::warn, now, "{} '{}' has a different track hash, rejecting", c.id, c.name);
    send_plain(
        from,
        ServerMessage{ServerMessage::ConnectRejected{"your copy of the track does not match the server's"}});
    remove_client(from, "track mismatch");
}

void Session::handle_inputs(const SocketAddress& from, ClientMessage::Inputs message, Instant now) {
    Client& c = clients.at(from);
    if (!c.playing) return;

    if (room_watching(*this, c.room, c.name, game::race::clock::current().now_ms())) {
        if (c.run && c.run->claim_open()) refuse_open_claim(c, "they watch the room");
        if (c.run) {
            c.run.reset();
            common::log::info(SESSION_LOG, "{} '{}' watches the room: their run is dropped", c.id, c.name);
        }
        return;
    }

    if (!c.run || c.run->number < message.run) {
        if (message.first_tick != 0) {
            // The server missed the run's beginning: ask for it from tick 0.
            c.inputs_ack = game::wire::messages::InputsHeld{message.run, 0};
            return;
        }
        if (c.run && c.run->claim_open()) refuse_open_claim(c, "a new run began");
        c.run = ClientRun{};
        c.run->number = message.run;
        c.run->started_ms = game::race::clock::current().now_ms();
        common::log::info(SESSION_LOG, "{} '{}' started run {}", c.id, c.name, message.run);
    } else if (c.run->number > message.run) {
        return;  // a late message of an older run
    }
    ClientRun& run = *c.run;
    const bool claim_was_open = run.claim_open();

    const std::size_t have = run.inputs.size();
    const std::size_t first = message.first_tick;
    std::vector<WireInput> fresh;
    if (have >= first) {
        const std::size_t skip = have - first;
        for (std::size_t i = skip; i < message.frames.size() && run.inputs.size() < MAX_RUN_INPUTS; ++i) {
            run.inputs.push_back(message.frames[i]);
            fresh.push_back(message.frames[i]);
        }
    }

    for (const auto& hash : message.hashes) {
        if (hash.run != run.number) continue;
        if (!run.hashes.empty() && hash.tick <= run.hashes.back().tick) continue;
        if (run.hashes.size() >= MAX_RUN_HASHES) continue;
        run.hashes.push_back(hash);
    }

    c.inputs_ack =
        game::wire::messages::InputsHeld{run.number, static_cast<std::uint32_t>(run.inputs.size())};
    c.progress = game::wire::messages::CarProgress{run.number, message.progress};

    if (!fresh.empty()) {
        const auto room = members.find(c.room);
        if (room != members.end()) {
            for (const SocketAddress& addr : room->second) {
                auto member = clients.find(addr);
                if (member == clients.end()) common::panic("a connection listed in a room is connected");
                if (addr == from) continue;
                Client& m = member->second;
                if (!m.playing || !m.follows || !m.follows->contains(c.id)) continue;
                m.relays.push_back(InputRelay{c.id, run.number, static_cast<std::uint32_t>(have), fresh});
            }
        }
    }

    if (claim_was_open) judge_claim(from, now);
}

void Session::handle_resend(const SocketAddress& from, const ClientMessage::ResendInputs& ask, Instant now) {
    Client& asker = clients.at(from);
    const auto room = members.find(asker.room);
    if (room == members.end()) return;
    for (const SocketAddress& addr : room->second) {
        auto member = clients.find(addr);
        if (member == clients.end() || member->second.id != ask.player) continue;
        const Client& driver = member->second;
        if (!driver.run || driver.run->number != ask.run || driver.run->inputs.size() <= ask.from_tick)
            return;

        // Each asker may have at most so many inputs of one driver sent
        // again a second, however it asks.
        ResendWindow& window = asker.resends[ask.player];
        if (now - window.start >= std::chrono::seconds(1)) window = ResendWindow{now, 0};
        const std::uint32_t allowance =
            limits.resend_inputs_per_second - std::min(window.inputs, limits.resend_inputs_per_second);
        const std::size_t end =
            std::min<std::size_t>({driver.run->inputs.size(), std::size_t(ask.from_tick) + MAX_RESEND_INPUTS,
                                   std::size_t(ask.from_tick) + allowance});
        if (end <= ask.from_tick) return;
        window.inputs += static_cast<std::uint32_t>(end - ask.from_tick);

        InputRelay relay{
            driver.id, ask.run, ask.from_tick,
            std::vector<WireInput>(driver.run->inputs.begin() + ask.from_tick,
                                   driver.run->inputs.begin() + static_cast<std::ptrdiff_t>(end))};
        std::vector<InputRelay> relays;
        relays.push_back(std::move(relay));
        for (const auto& datagram : relay_datagrams(std::move(relays), std::nullopt))
            send_bytes(from, datagram);
        return;
    }
}

void Session::handle_car_style(const SocketAddress& from, game::wire::style::CarStyle style, Instant now) {
    Client& c = clients.at(from);
    if (auto problem = game::wire::style::check(style)) {
        const std::string text = fmt::format("your car's look cannot be shown: {}", *problem);
        limited(lines, Level::warn, now, "{} '{}' sent a look the room cannot draw, removing: {}", c.id,
                c.name, text);
        send_plain(from, ServerMessage{ServerMessage::ConnectRejected{text}});
        remove_client(from, "car look out of range");
        return;
    }
    if (style == c.car_style) return;
    common::log::info(SESSION_LOG, "{} '{}' changed how their car looks", c.id, c.name);
    c.car_style = style;
    const RoomKey room = c.room;
    broadcast_room(room, ServerMessage{ServerMessage::CarStyleChanged{c.id, std::move(style)}}, from, now);
}

void Session::handle_status(const SocketAddress& from, std::uint64_t sent_ms) {
    game::wire::messages::ServerStatus status;
    status.sent_ms = sent_ms;
    status.now_ms = game::race::clock::current().now_ms();
    status.track = slot_track(*this);
    if (status.track.empty() && track) status.track = track->name;

    std::uint32_t by_mode[5] = {};
    std::uint32_t queued = 0;
    std::uint32_t in_matches = 0;
    for (const auto& [key, list] : members) {
        const auto count = static_cast<std::uint32_t>(list.size());
        switch (key.kind.tag) {
            case RoomKind::Tag::TimeAttack:
                by_mode[0] += count;
                break;
            case RoomKind::Tag::Rounds:
                by_mode[1] += count;
                break;
            case RoomKind::Tag::Teams:
                by_mode[2] += count;
                break;
            case RoomKind::Tag::Cup:
                by_mode[3] += count;
                break;
            case RoomKind::Tag::RankedQueue:
                by_mode[4] += count;
                queued += count;
                break;
            case RoomKind::Tag::Match:
                by_mode[4] += count;
                in_matches += count;
                break;
        }
    }
    const Mode modes[5] = {Mode::TimeAttack, Mode::Rounds, Mode::Teams, Mode::Cup, Mode::Ranked};
    for (int i = 0; i < 5; ++i) status.drivers.push_back({modes[i], by_mode[i]});
    status.cup_drivers = cup_drivers(*this, status.now_ms / 1000);
    status.queued = queued;
    status.in_matches = in_matches;
    status.slot = slot_number(*this);
    status.circuit = slot_circuit(*this);
    send_plain(from, ServerMessage{ServerMessage::Status{std::move(status)}});
}

}  // namespace server::session
