#include "server/rotation/rotation.hpp"

#include <limits>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/race/clock.hpp"
#include "server/rotation/campaign_track.hpp"
#include "server/session/log_lines.hpp"

namespace server::rotation {
namespace {

constexpr std::string_view ROTATION_LOG_TARGET = "server";
constexpr const char* overflow = "a slot's end lies beyond the clock's range";
constexpr std::uint64_t day_s = 86'400;

}  // namespace

Rotation Rotation::at(std::uint64_t game_ms) {
    return Rotation{day_of(game_ms), game_ms / 1000 % day_s / rooms::slot_s};
}

Instant Rotation::ends(std::uint64_t day, std::uint64_t slot, std::uint64_t game_now_ms, std::uint32_t rate,
                       Instant now) {
    const std::uint64_t end_ms = rooms::SlotInfo::end_ms(day, slot);
    const std::uint64_t left_ms = end_ms > game_now_ms ? end_ms - game_now_ms : 0;
    const std::uint64_t left_ns =
        common::checked_mul<std::uint64_t>(left_ms, 1'000'000, overflow) / std::max(rate, 1u);
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    const auto room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - since_epoch);
    if (left_ns > room) common::panic(overflow);
    return now + std::chrono::duration_cast<Instant::duration>(
                     std::chrono::nanoseconds(static_cast<std::int64_t>(left_ns)));
}

Instant Rotation::ends(std::uint64_t day, std::uint64_t slot) {
    const game::race::Clock clock = game::race::clock::current();
    return ends(day, slot, clock.now_ms(), clock.rate, std::chrono::steady_clock::now());
}

session::Receiver<PendingLoad::Answer> start_loader(const std::string& name,
                                                    const std::filesystem::path& root) {
    auto [tx, rx] = session::channel<PendingLoad::Answer>();
    try {
        std::thread([tx = std::move(tx), name, root] {
            common::set_thread_name(fmt::format("load-{}", name));
            tx.send(load_campaign_track(name, root));
        }).detach();
    } catch (const std::system_error& error) {
        common::panic(fmt::format("cannot start the thread that reads track {}: {}", name, error.what()));
    }
    return std::move(rx);
}

CampaignRotation::CampaignRotation(Draws draws_, Rotation current_, std::filesystem::path root,
                                   std::uint32_t rate, std::function<void()> release_memory)
    : draws(std::move(draws_)),
      current(current_),
      root_(std::move(root)),
      rate_(rate),
      release_memory_(std::move(release_memory)) {}

void CampaignRotation::pass(session::Session& s, Instant now, std::uint64_t game_ms) {
    draws.maintain(now, day_of(game_ms));
    turn(s, now, game_ms);
    poll_load(s, now);
}

void CampaignRotation::turn(session::Session& s, Instant now, std::uint64_t game_ms) {
    const Rotation next = Rotation::at(game_ms);
    if (next == current) return;
    // A stalled loop goes straight to the present slot.
    auto slot = rooms::SlotInfo::make(next.day, next.slot, draws.circuits);
    if (!slot) {
        // The rooms keep their track and slot; the next pass tries again.
        if (unplayable_ != next) {
            common::log::error(ROTATION_LOG_TARGET,
                               "{}: the rooms keep the track they have until it is drawn",
                               slot.error().message);
            unplayable_ = next;
        }
        return;
    }
    unplayable_.reset();
    current = next;

    for (auto& [addr, c] : s.clients) {
        if (c.run && c.run->claim_open()) session::refuse_open_claim(c, "the track changed");
        c.run.reset();
    }
    // Held-back claims are re-driven at once, on the old track their jobs hold.
    s.release_deferred(std::nullopt);
    s.board.reset();
    s.track.reset();
    release_memory();

    const Instant ends = Rotation::ends(next.day, next.slot, game_ms, rate_, now);
    std::string name = slot->track;
    auto answer = start_loader(name, root_);
    // A load still pending is no longer awaited: its loader sends to nobody.
    load = PendingLoad{std::move(name), std::move(*slot), ends, std::move(answer), now};
}

void CampaignRotation::poll_load(session::Session& s, Instant now) {
    if (!load) return;
    if (!load->answer) {
        if (now >= load->retry_at) load->answer = start_loader(load->name, root_);
        return;
    }
    // Whether the loader was gone before looking, so that a track sent just
    // before it ended is still taken.
    const bool gone = load->answer->disconnected();
    auto answer = load->answer->try_recv();
    if (!answer) {
        if (gone) common::panic(fmt::format("the thread reading track {} died", load->name));
        return;
    }
    if (!*answer) {
        // Drivers race the track they have meanwhile.
        common::log::error(ROTATION_LOG_TARGET,
                           "track {} of slot {} of day {} is not served yet, trying again in a minute: {}",
                           load->name, load->slot.slot, load->slot.day, answer->error().message);
        load->answer.reset();
        load->retry_at = now + LOAD_RETRY;
        return;
    }
    PendingLoad loaded = std::move(*load);
    load.reset();
    install(s, std::move(loaded), std::move(**answer));
}

void CampaignRotation::install(session::Session& s, PendingLoad loaded, session::LoadedTrack track) {
    using game::wire::messages::ServerMessage;
    const Instant at = std::chrono::steady_clock::now();
    const std::string& name = track.track->name;
    common::log::info(session::SESSION_LOG, "every room moves on to '{}' with {} drivers",
                      common::log::outside_text(name), s.clients.size());

    s.previous_track_hash = s.track_hash;
    s.switch_ladder(name, track.track->drive_hash);
    s.track = std::move(track.track);
    s.track_name = std::move(track.key);
    s.track_size = track.size;
    s.slot_ends = loaded.ends;
    std::vector<std::string> circuit(loaded.slot.circuit.begin(), loaded.slot.circuit.end());
    s.rooms.slot = std::move(loaded.slot);
    s.board.reset();
    if (s.official) s.board_stale = true;

    for (auto& [addr, c] : s.clients) {
        c.playing = false;  // until the driver says it has the new track
        if (c.run && c.run->claim_open()) session::refuse_open_claim(c, "the track changed");
        c.run.reset();
        c.best.reset();
        c.last_heard = at;  // silence counts from the switch
    }

    const auto left = std::chrono::duration_cast<std::chrono::seconds>(loaded.ends - at).count();
    const ServerMessage change{ServerMessage::TrackChange{
        s.track_name, s.track_hash, s.track_size,
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, 0xFFFF'FFFF)), std::move(circuit)}};
    const auto encoded = session::encoded_message(change);
    std::vector<session::SocketAddress> everyone;
    for (const auto& [addr, c] : s.clients) everyone.push_back(addr);
    for (const auto& addr : everyone) s.send_reliable_encoded(addr, encoded, at);

    s.step_rooms(at);
    for (const auto& key : s.occupied_rooms()) {
        s.send_room_state(key, at);
        s.send_standings(key, at);
    }
    release_memory();
}

void CampaignRotation::seat_first_slot(session::Session& s, Instant now, std::uint64_t game_ms) const {
    auto slot = rooms::SlotInfo::make(current.day, current.slot, draws.circuits);
    if (!slot) common::panic(slot.error().message);
    s.rooms.slot = std::move(*slot);
    s.slot_ends = Rotation::ends(current.day, current.slot, game_ms, rate_, now);
}

std::optional<FirstSlot> start_rotation(std::optional<std::shared_ptr<const official::Official>> official,
                                        const std::filesystem::path& root, std::uint32_t rate,
                                        std::function<void()> release_memory,
                                        const std::function<bool(std::chrono::seconds)>& wait) {
    if (auto files = check_campaign_files(root); !files) common::panic(files.error().message);

    const std::uint64_t game_ms = game::race::clock::current().now_ms();
    const Rotation first = Rotation::at(game_ms);
    auto draws = first_draws(std::move(official), first.day, std::chrono::steady_clock::now(), wait);
    if (!draws) return std::nullopt;

    // The slot's track; a circuit that is not five tracks stops here.
    const std::string& name = rooms::circuit_track(draws->circuits.at(first.day), first.slot);
    auto track = load_campaign_track(name, root);
    if (!track) common::panic(track.error().message);
    return FirstSlot{CampaignRotation(std::move(*draws), first, root, rate, std::move(release_memory)),
                     std::move(*track)};
}

}  // namespace server::rotation
