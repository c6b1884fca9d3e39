#pragma once
// The campaign track behind the main menu and the drive it replays: the
// track's record run when the records service sends one, else the author's
// recording shipped beside the track, else the track alone.
//
// The first backdrop of a program run is a random pick of the campaign
// tracks on disk (`backdrop_rng`, SplitMix64); later ones, and every one
// while a scenario runs, show the track selected in the menu.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/race/race_time.hpp"
#include "game/wire/style/car_style.hpp"

namespace velarkin_client {
class Game;
}

namespace client::session {

inline constexpr std::string_view LOG_BACKDROP = "velarkin_client::session";

// A driver whose look a ghost or the backdrop car wears.
struct KeptDriver {
    std::string name;
    std::string flag;
    std::optional<game::wire::style::CarStyle> style;
    bool operator==(const KeptDriver&) const = default;
};

// A record run the records service sent: who drove it, the replay file's
// bytes and the recorded time.
struct PendingGhost {
    KeptDriver driver;
    std::vector<std::uint8_t> bytes;
    game::race::RaceTime time;
};

// One SplitMix64 step: advances `state` and gives the mixed number.
std::uint64_t splitmix64(std::uint64_t& state);

// The positions in the campaign list of the tracks whose map is on disk.
std::vector<std::size_t> backdrop_candidates();

// The record run of the backdrop's track replaces whatever drives it; one
// that does not decode or is of another build falls back to the author's.
void drive_backdrop_record(velarkin_client::Game& game);

// The author's recording drives the backdrop, or the track stands alone.
void backdrop_without_record(velarkin_client::Game& game);

}  // namespace client::session
