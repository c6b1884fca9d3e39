#pragma once
// The session's own steps on its way through a track: a solo session made,
// a room's track taken, the loaded map read and built into track, scene and
// car, play begun with its countdown, runs started, and what leaving takes
// out of the scene. Each works on the session and the few values of the game
// it reads; the session component's hooks (session/session_flow.hpp) call
// them in order.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/account/account.hpp"
#include "client/content/progress.hpp"
#include "client/session/content_links.hpp"
#include "client/session/session.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/drive_hash.hpp"
#include "game/track/sha256.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::session {

// The medal a race-against choice names ("gold", "author", …); NO_MEDAL for
// any other.
std::uint8_t medal_named(std::string_view text);

// ---- starting ----

// What the player chose for the next solo start, kept until it takes it:
// the ghost to race, the shipped recording to watch, and the start that
// waits for its track's download.
struct SoloChoices {
    std::optional<std::uint64_t> solo_ghost_place;  // the next solo start races this board place's ghost
    std::uint8_t solo_ghost_medal = 5;              // or this medal's recording; 5 for none
    std::optional<std::size_t> solo_after_fetch;    // the solo start waiting for its download
    std::uint8_t watch_medal = 5;                   // the next solo start plays this medal's run; 5 for none
};

// A solo session on campaign track `map`, entry `campaign_index` of the
// list, its map at `path`, racing what the player chose (`race_against`).
Session solo_session(const CampaignMap& map, std::size_t campaign_index, std::string path,
                     std::chrono::steady_clock::time_point created, std::string race_against);

// What a solo start's ghost asks of the records service.
enum class SoloGhostCall : std::uint8_t {
    none,         // a medal's recording, or none at all
    board_place,  // the ghost of the board's place asked for
    record,       // the record ghost of the race-against choice
};
// The ghost a solo start races: a board place's (`place`), a medal's
// (`medal`), else the race-against choice.
SoloGhostCall choose_solo_ghost(Ghosts& ghosts, std::optional<std::uint64_t> place, std::uint8_t medal);

// A room names its track by a path; only a map under data/maps/ is opened,
// so that a room cannot make the game read any other file. The game's own
// hosted map (`own_map`) is taken too.
bool room_path_taken(std::string_view path, const std::optional<std::filesystem::path>& own_map);

// The room's track taken into the session: its path, campaign entry and
// title, the drive hash the room plays and whether it runs a circuit of some
// seconds.
void take_room_track(Session& session, std::string path, const std::array<std::uint8_t, 32>& drive_hash,
                     bool seconds_given, const std::vector<CampaignMap>& campaign);

// A campaign track of the room raced against what the player chose; gives
// the campaign entry.
const CampaignMap& take_campaign_track(Session& session, std::string race_against,
                                       const std::vector<CampaignMap>& campaign);

// ---- loading ----

// Why a model's load failed, in the loader's own words.
std::string load_failure(const kelvane_impl::resource::model::ModelResource& model);

// The map file, read again for the simulation from where the track files
// keep it.
common::Result<std::vector<std::uint8_t>> map_bytes(const std::filesystem::path& path);

// The track's name, its folder's; none for a path without a named folder.
std::optional<std::string> track_folder(const std::filesystem::path& path);

// The simulation's track with its identities.
struct BuiltTrack {
    game::track::Track track;
    game::track::DriveHash drive;
    game::track::Sha256Digest sha;
};

// The track gathered, hashed and built; a refusal gives its cause.
std::expected<BuiltTrack, std::string> build_track(const std::vector<std::uint8_t>& bytes,
                                                   const std::string& folder, std::string_view source);

// The build against the one the room drives.
enum class RoomBuild : std::uint8_t {
    drives,       // solo (this build is the one), or the room's own build
    fetch,        // a campaign track of another build, fetched once
    unavailable,  // a campaign track of another build the website does not have
    differs,      // any other track of another build: refused
};
// `fetched_before` says whether the campaign track's room build was fetched once already.
RoomBuild room_build(Session& session, const game::track::DriveHash& drive, bool fetched_before,
                     const std::vector<CampaignMap>& campaign);
// The refusal of a track whose build differs from the room's.
std::string differs_from_room(const std::string& folder);

// The car look, the air and the map nodes kept, with the surfaces drawn at
// the load for a running scenario's check.
void keep_scene(Session& session, kelvane_impl::scene::Scene& target, LoadedMap loaded,
                const std::vector<std::uint8_t>& bytes, const std::string& folder);

// The fly-over's route and the rig that flies it, afresh for this track;
// `idle` when the camera idles into it, `now` in s of the running time.
void make_aerial_view(Session& session, const std::filesystem::path& path, bool idle, float now);

// The racing line kept beside a room's map; none where it does not read.
void read_racing_line(Session& session, const std::filesystem::path& path);

// What the times of a track read beyond the session.
struct TimesFacts {
    std::string_view player;        // the name driven under
    std::string_view race_against;  // the player's race-against choice
};
// The medal times, the personal best and, for a campaign track, the records
// service's word on this copy.
void read_times(Session& session, const std::filesystem::path& path, const game::track::Sha256Digest& sha,
                const TimesFacts& facts, client::account::Account& account,
                const client::content::Progress& progress);

// The player's car's look: its marker colour for the session's id, and the
// player's name, flag and car style.
CarAppearance local_appearance(const Session& session, std::string name, std::string flag,
                               std::optional<game::wire::style::CarStyle> car_style);

// The player's car "local_car": in `appearance`, or the pale ghost while a
// run picked to watch (`watch_label`) drives it.
CarNodes local_car_nodes(const Session& session, kelvane_impl::scene::Scene& target,
                         const game::sim::car::CarParams& params, const CarAppearance& appearance);

// The local car as `local_car_nodes` builds it, hidden behind a status, and
// its wheel effects.
void build_local_car(Session& session, kelvane_impl::scene::Scene& target,
                     const game::sim::car::CarParams& params, const CarAppearance& appearance);

// ---- playing ----

// Behind the menu the camera circles the track from the first frame, already
// risen, and the recording drives only in that view; `now` in s.
void rise_backdrop_view(Session& session, double now);

// The run's countdown as play begins: solo its own, in a room the room's
// longer one while the room is between races; none while a replay is
// watched (`watching`). `now` in s, `rate` the clock's.
void begin_countdown(Session& session, double now, double rate, bool watching);

// A run from the start line: what the run before left is forgotten, and a
// ghost starts beside it when one is raced (`show_ghost` the player's choice).
void reset_run(Session& session, const game::sim::car::CarParams& params, bool tuned, bool show_ghost);

// The session's cars, effects, air and map leave `target`, and its fog,
// depth of field and clear colour go back to none.
void clear_from_scene(Session& session, kelvane_impl::scene::Scene& target);

// A changed race-against choice: the old ghost and its recording are
// forgotten, and the new choice is raced from the next start.
void change_race_against(Ghosts& ghosts, std::string race_against);

}  // namespace client::session
