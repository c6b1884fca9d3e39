#pragma once
// The campaign rotation as the server loop runs it. The game clock's day is
// cut into 144 slots of ten minutes; each slot plays one track of the day's
// circuit, and when the slot turns every room moves on to the next track.
//
// The loop never reads a track itself: at a turn it drops the old track and
// starts a thread "load-<name>" that reads the new one, serves on meanwhile
// (drivers keep racing the track they have), and installs the track when it
// arrives. A slot whose day has no circuit yet (an official server whose
// draws keep failing) keeps the track it has; a track that cannot be read is
// tried again a minute later.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "server/official/official.hpp"
#include "server/rooms/slot_info.hpp"
#include "server/rotation/draws.hpp"
#include "server/session/channel.hpp"
#include "server/session/session.hpp"

namespace server::rotation {

// A track that could not be read is tried again this long after.
inline constexpr auto LOAD_RETRY = std::chrono::seconds(60);

// Where the rotation stands: a day of the game clock and its ten-minute slot.
struct Rotation {
    std::uint64_t day = 0;
    std::uint64_t slot = 0;  // 0 to 143

    // The slot of a moment of the game clock.
    static Rotation at(std::uint64_t game_ms);

    // When the slot ends in real time: at `now` the game clock reads
    // `game_now_ms` and runs `rate` times real time. A slot already over
    // ends now.
    static Instant ends(std::uint64_t day, std::uint64_t slot, std::uint64_t game_now_ms, std::uint32_t rate,
                        Instant now);
    // The same on the shared game clock, now.
    static Instant ends(std::uint64_t day, std::uint64_t slot);

    bool operator==(const Rotation&) const = default;
};

// A track being read for a new slot.
struct PendingLoad {
    using Answer = common::Result<session::LoadedTrack>;

    std::string name;
    rooms::SlotInfo slot;
    Instant ends;  // the slot's end
    // The loader's channel; none while a failed read waits for `retry_at`.
    std::optional<session::Receiver<Answer>> answer;
    Instant retry_at;
};

// Starts the thread "load-<name>" that reads the track and sends it on the
// returned channel; stops the process when no thread can be started.
session::Receiver<PendingLoad::Answer> start_loader(const std::string& name,
                                                    const std::filesystem::path& root);

class CampaignRotation {
public:
    CampaignRotation(Draws draws, Rotation current, std::filesystem::path root, std::uint32_t rate,
                     std::function<void()> release_memory);

    // The loop's share of every pass: the draws' upkeep, the turn, and the
    // installation of a track that has arrived. `game_ms` is the game
    // clock at `now`.
    void pass(session::Session& s, Instant now, std::uint64_t game_ms);

    // The slot changed: drop every run and the old track and start reading
    // the new slot's track. Nothing happens while the new slot's day has no
    // circuit.
    void turn(session::Session& s, Instant now, std::uint64_t game_ms);
    // Installs the track of the pending load when it has arrived, or starts
    // reading it again when a failed read's minute is up.
    void poll_load(session::Session& s, Instant now);

    // The rooms take the current slot; used once, at start-up.
    void seat_first_slot(session::Session& s, Instant now, std::uint64_t game_ms) const;

    Draws draws;
    Rotation current;
    std::optional<PendingLoad> load;

private:
    void install(session::Session& s, PendingLoad loaded, session::LoadedTrack track);
    void release_memory() const {
        if (release_memory_) release_memory_();
    }

    std::filesystem::path root_;
    std::uint32_t rate_ = 1;
    std::function<void()> release_memory_;
    std::optional<Rotation> unplayable_;  // the slot whose missing circuit was logged
};

// What start-up hands the loop: the rotation and the first slot's track.
struct FirstSlot {
    CampaignRotation rotation;
    session::LoadedTrack track;
};

// Start-up of a rotation server, on the starting thread: every released
// track's packed file must be readable, today's circuit is drawn (each
// failure logged and waited out with `wait`, which answers false when the
// server is to stop instead: then nothing), and the current slot's track is
// read. Every other failure stops the process.
std::optional<FirstSlot> start_rotation(std::optional<std::shared_ptr<const official::Official>> official,
                                        const std::filesystem::path& root, std::uint32_t rate,
                                        std::function<void()> release_memory,
                                        const std::function<bool(std::chrono::seconds)>& wait);

}  // namespace server::rotation
