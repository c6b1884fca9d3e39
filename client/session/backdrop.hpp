#pragma once
// The campaign track behind the main menu and the drive it replays: the
// track's record run when the records service sends one, else the author's
// recording shipped beside the track, else the track alone.
//
// The first backdrop of a program run is a random pick of the campaign
// tracks on disk (`backdrop_rng`, SplitMix64); later ones, and every one
// while a scenario runs, show the track selected in the menu.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/audio/params.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/style/car_style.hpp"

namespace kelvane_resource {
class ResourceManager;
}

namespace client::content {
struct CampaignMap;
}

namespace client::account {
struct AccountRecords;
}

namespace client::session {

struct Session;
using CampaignMap = client::content::CampaignMap;

inline constexpr std::string_view LOG_BACKDROP = "velarkin_client::session";

// What the menu's backdrop keeps between the backdrops of a program run:
// the first one's random draw, the tracks it found missing and waits for,
// and the car sound of the run it replays.
struct MenuBackdrop {
    std::uint64_t backdrop_rng = 0;
    bool backdrop_drawn = false;                // the first backdrop's random pick was made
    std::set<std::string> backdrop_seen;        // campaign ids the backdrop found missing
    std::optional<std::string> backdrop_track;  // the id whose download the backdrop waits for
    client::audio::AudioParams shown_ear;       // the car sound of the backdrop run's car
};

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
std::vector<std::size_t> backdrop_candidates(const std::vector<CampaignMap>& campaign);

// The first backdrop of a program run: a random pick (one SplitMix64 step of
// `rng`) of the campaign tracks on disk, logged; none when none is on disk.
std::optional<std::size_t> draw_backdrop(std::uint64_t& rng, const std::vector<CampaignMap>& campaign);

// "data/maps/<folder>/map.glb": where a campaign track's map lies.
std::string backdrop_map_path(const CampaignMap& map);

// The session behind the menu on campaign track `map`, its model's build
// begun with `manager`, started at `started` on the monotonic clock; none
// when the map is not on disk.
std::optional<Session> backdrop_session(const CampaignMap& map,
                                        const kelvane_resource::ResourceManager& manager,
                                        std::chrono::steady_clock::time_point started);

// The record run `pending` (taken out of it) of the backdrop's track
// replaces whatever drives the session; one that does not decode or is of
// another build falls back to the author's. Nothing, and `pending` kept,
// without the session's track.
void drive_backdrop_record(Session& session, std::optional<PendingGhost>& pending,
                           const std::vector<CampaignMap>& campaign);

// The author's recording drives the backdrop, or the track stands alone.
void backdrop_without_record(Session& session, const std::vector<CampaignMap>& campaign);

// The record ghost the menu's backdrop drives, asked of the account once
// (none without a backdrop or before its board track is known).
void ask_backdrop_ghost(std::optional<Session>& session, client::account::AccountRecords& account_records);

}  // namespace client::session
