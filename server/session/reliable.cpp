// Sending: plain datagrams, reliable envelopes resent until acknowledged,
// the sweep that gives up on unreachable and silent drivers, and the
// session's share of every loop turn.

#include <deque>
#include <iterator>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/record.hpp"
#include "server/session/log_lines.hpp"
#include "server/session/session.hpp"

namespace server::session {
namespace {

constexpr auto RESEND_AFTER = std::chrono::milliseconds(200);
constexpr std::uint8_t MAX_SENDS = 30;
constexpr auto SILENCE_LOADING = std::chrono::seconds(45);
constexpr auto SILENCE_PLAYING = std::chrono::seconds(10);
constexpr auto ROOM_STEP_EVERY = std::chrono::milliseconds(50);

// Puts the message in its place by due time, after those due no later: at
// the back, but for an instant read earlier in the turn than the last one.
void queue_by_due(std::deque<Pending>& pending, Pending p) {
    auto at = pending.end();
    while (at != pending.begin() && std::prev(at)->due > p.due) --at;
    pending.insert(at, std::move(p));
}

}  // namespace

void Session::receive(Instant now) {
    const std::uint64_t queued_before = reliable_queued;
    for (std::size_t n = 0; n < DATAGRAMS_PER_TURN; ++n) {
        if (reliable_queued - queued_before >= RELIABLE_PER_TURN) break;
        auto received = socket.recv_bytes();
        if (!received) {
            limited(lines, common::log::Level::warn, now, "socket receive error: {}",
                    received.error().message);
            break;
        }
        if (!*received) break;
        auto& datagram = **received;
        if (net_sim) {
            net_sim->ingest(std::move(datagram.bytes), datagram.from, now);
        } else {
            handle_datagram(std::move(datagram.bytes), datagram.from, now);
        }
    }
    if (net_sim) {
        for (auto& due : net_sim->pop_due(now)) handle_datagram(std::move(due.bytes), due.from, now);
    }
}

void Session::send_bytes(const SocketAddress& to, std::span<const std::uint8_t> bytes) {
    if (auto client = clients.find(to); client != clients.end()) {
        if (!client->second.budget.spend(bytes.size())) return;
    }
    (void)socket.send_bytes_to(bytes, to);
}

void Session::send_plain(const SocketAddress& to, const ServerMessage& message) {
    auto bytes = game::wire::NetworkSocket::serialize_message(message);
    if (!bytes) common::panic("a message the server builds serializes");
    send_bytes(to, *bytes);
}

std::vector<std::uint8_t> encoded_message(const ServerMessage& message) {
    game::wire::Writer writer(static_cast<std::size_t>(game::wire::encoded_size(message)));
    encode(writer, message);
    auto written = writer.written();
    return std::vector<std::uint8_t>(written.begin(), written.end());
}

void Session::send_reliable(const SocketAddress& to, const ServerMessage& message, Instant now) {
    if (!clients.contains(to)) return;
    send_reliable_encoded(to, encoded_message(message), now);
}

void Session::send_reliable_encoded(const SocketAddress& to, std::span<const std::uint8_t> inner,
                                    Instant now) {
    auto found = clients.find(to);
    if (found == clients.end()) return;
    Client& c = found->second;
    const std::uint32_t seq = c.next_seq++;
    // The envelope's record encoding: its variant index, the sequence
    // number, then the message itself, encoded once for every recipient.
    static const auto reliable_index = static_cast<std::uint32_t>(
        ServerMessage::Variant(std::in_place_type<ServerMessage::Reliable>).index());
    game::wire::Writer writer(8 + inner.size());
    writer.variant(reliable_index);
    writer.u32(seq);
    writer.bytes(inner);
    auto bytes = game::wire::frame_message(writer.written());
    if (!bytes) common::panic("message serializes");
    // A send the budget holds back still counts: an address that never
    // acknowledges is given up after as many sends as any other.
    if (c.budget.spend(bytes->size())) (void)socket.send_bytes_to(*bytes, to);
    queue_by_due(c.pending, Pending{std::move(*bytes), now + RESEND_AFTER, now, seq, 1});
    ++reliable_queued;
}

void Session::sweep(Instant now) {
    std::vector<std::pair<SocketAddress, std::string_view>> leaving;
    for (auto& [addr, c] : clients) {
        // The earliest due first: the sweep stops at the first message that
        // is not due, so a turn's work follows what is due, however many
        // messages wait for their acknowledgements.
        while (!c.pending.empty() && c.pending.front().due <= now) {
            if (c.pending.front().attempts >= MAX_SENDS) {
                leaving.emplace_back(addr, "unreachable (reliable message never acknowledged)");
                break;
            }
            Pending p = std::move(c.pending.front());
            c.pending.pop_front();
            if (c.budget.spend(p.bytes.size())) {
                (void)socket.send_bytes_to(p.bytes, addr);
                ++p.attempts;
            } else if (c.last_heard <= p.queued) {
                // Held back, and nothing heard since it was queued: counted
                // as sent, so that an address that never speaks again (a
                // forged sender) is given up like any other. A driver whose
                // first acknowledgements were lost keeps talking, and what
                // it says pays for the message to go out.
                ++p.attempts;
            }
            p.due = now + RESEND_AFTER;
            queue_by_due(c.pending, std::move(p));
        }
        const auto limit = c.playing ? SILENCE_PLAYING : SILENCE_LOADING;
        if (now > c.last_heard && now - c.last_heard > limit) leaving.emplace_back(addr, "timed out");
    }
    for (const auto& [addr, reason] : leaving) drop_client(addr, reason);
}

void Session::advance(Instant now) {
    take_loaded_ladder();
    while (auto answer = ticket_rx.try_recv()) {
        auto parked_at = parked.find(answer->addr);
        if (parked_at == parked.end()) continue;
        Parked waiting = std::move(parked_at->second);
        parked.erase(parked_at);
        if (auto* identity = std::get_if<Identity>(&answer->result)) {
            admit(answer->addr, identity->username, identity->flag, std::move(waiting.car),
                  std::move(waiting.car_style), std::move(waiting.car_params), waiting.mode, now);
            continue;
        }
        const auto& failure = std::get<TicketFailure>(answer->result);
        std::string reason;
        if (failure.unreachable) {
            common::log::error(SESSION_LOG, "cannot tell who {} is: {}", answer->addr,
                               outside_text(failure.message, 200));
            reason = "the room cannot reach the account service, try again in a moment";
        } else {
            reason = fmt::format("the sign-in ticket was refused: {}", outside_text(failure.message, 200));
        }
        reject(answer->addr, reason, now);
    }
    // Every admission and claim of this turn is done: the datagrams received
    // and the tickets answered.
    send_due_standings(now);

    // Verdicts of the re-drives, in the order they were made.
    while (auto verdict = verification.verdicts.try_recv()) take_verdict(*verdict, now);
    take_board_answers(now);
    start_board_read(now);
    release_deferred(now);

    if (now >= stepped_at && now - stepped_at >= ROOM_STEP_EVERY) step_rooms(now);
}

void Session::log_status() const {
    if (!common::log::enabled(SESSION_LOG, common::log::Level::info)) return;
    for (const auto& [addr, c] : clients) {
        if (!c.run) continue;
        std::optional<std::string> claim;
        if (c.run->claim) claim = game::race::to_string(c.run->claim->time);
        common::log::info(SESSION_LOG,
                          "{} '{}' in {} run {}: {} ticks stored, claim {}, verified {}, best {}", c.id,
                          c.name, c.room, c.run->number, c.run->inputs.size(), common::debug_option(claim),
                          c.run->confirmed, c.best ? game::race::to_string(*c.best) : std::string("-"));
    }
}

}  // namespace server::session
