#include "client/hud/run_lines.hpp"
#include "client/session/ghost.hpp"

#include <array>

#include <fmt/format.h>

#include "client/content/config_dir.hpp"
#include "client/content/files.hpp"
#include "client/content/records.hpp"
#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "common/own_text.hpp"
#include "common/panic.hpp"
#include "common/shown_text.hpp"
#include "common/words.hpp"
#include "game/race/race_time.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/tick.hpp"

namespace client::session {

namespace ghost_words {

constexpr std::string_view LOG = "velarkin_client::session";

// Medal words by medal 1 … 4, and the files beside a campaign track.
constexpr std::array<std::string_view, 5> MEDAL_WORDS{"", "BRONZE", "SILVER", "GOLD", "AUTHOR"};
// The same words as the notices show them.
const std::array<common::OwnText, 5> MEDAL_SHOWN{"", "BRONZE", "SILVER", "GOLD", "AUTHOR"};
const std::array<common::OwnText, 5> MEDAL_LOWER{"", "bronze", "silver", "gold", "author"};
constexpr std::array<std::string_view, 5> MEDAL_FILES{"", "bronze.replay", "silver.replay", "gold.replay",
                                                      "author.replay"};

void show(Notices& notices, double now, common::OwnText text, double seconds) {
    notices.show(std::move(text), now, seconds);
}

// A recording of this very build of the track, one split per checkpoint.
bool fits(const game::race::Replay& replay, const game::track::Track& track) {
    return replay.track_hash == track.drive_hash && replay.splits.size() == track.checkpoints.size();
}

// The --ghost file read and decoded; its refusal names the file ("cannot
// read ghost {path}: it is a named pipe, not a regular file").
common::Result<game::race::Replay> load_recording(const std::filesystem::path& path) {
    return game::race::Replay::try_load(path, "ghost");
}

}  // namespace ghost_words

std::optional<GhostRun> GhostRun::start(const Ghosts& ghosts, const game::sim::car::CarParams& params,
                                        const game::track::Track& track, std::uint64_t tick) {
    if (!ghosts.best_inputs || ghosts.source == GHOST_NONE) return std::nullopt;
    GhostRun ghost{game::race::RunState::at_start(params, track), ghosts.time, *ghosts.best_inputs,
                   ghosts.name, ghosts.source};
    // A ghost that arrives during the countdown catches up with the run; its
    // answer that it starts over is of no use here.
    while (ghost.run.ticks < tick) {
        const std::uint64_t at = ghost.run.ticks;
        const game::wire::WireInput input =
            at < ghost.inputs.size() ? ghost.inputs[at] : game::wire::WireInput{};
        (void)game::race::tick(params, track, ghost.run, input.decode());
    }
    return ghost;
}

std::optional<game::race::Replay> shipped_recording(const Session& s, std::uint8_t medal,
                                                    const std::vector<CampaignMap>& campaign) {
    if (!s.identity.board_track || medal < 1 || medal > 4) return std::nullopt;
    for (const CampaignMap& map : campaign) {
        if (map.id != *s.identity.board_track) continue;
        const std::string path = fmt::format("data/maps/{}/{}", map.folder, ghost_words::MEDAL_FILES[medal]);
        const std::optional<std::filesystem::path> found = track_files().on_disk(path);
        std::error_code error;
        if (!found || !std::filesystem::is_regular_file(*found, error)) {
            common::log::warn(ghost_words::LOG, "{} is missing: the track plays without that ghost", path);
            return std::nullopt;
        }
        // A shipped file that does not decode is the track's fault, not a
        // reason to stop: the track plays without that ghost.
        auto bytes = content::read_bytes(*found, game::race::max_replay_file_size);
        if (!bytes) {
            common::log::error(ghost_words::LOG, "the recording {} cannot be read: {}", found->string(),
                               bytes.error().message);
            return std::nullopt;
        }
        auto replay = game::race::Replay::try_from_bytes(*bytes);
        if (!replay) {
            common::log::error(ghost_words::LOG, "the {} recording beside track {} does not decode: {}",
                               ghost_words::MEDAL_WORDS[medal],
                               s.track ? common::log::outside_text(s.track->name) : map.id,
                               replay.error().message);
            return std::nullopt;
        }
        return std::move(*replay);
    }
    return std::nullopt;
}

std::pair<std::string, RaceTime> medal_watch_label(std::uint8_t medal, const game::race::Replay& recording) {
    // The words are plain ASCII capitals: only the first stays one.
    std::string name = common::ascii_lower(ghost_words::MEDAL_WORDS.at(medal));
    if (!name.empty()) name[0] = ghost_words::MEDAL_WORDS.at(medal)[0];
    return {name + " ghost", recording.finish.value_or(RaceTime{})};
}

common::OwnText medal_unavailable(std::uint8_t medal) {
    return common::OwnText::format("The {} ghost isn't available on this track right now.",
                                   ghost_words::MEDAL_LOWER.at(medal));
}

common::OwnText establish_ghost(Session& s, const GhostStart& start, game::race::Replay replay,
                                std::optional<std::string> name, std::uint8_t source, common::OwnText label) {
    if (!replay.finish) common::panic("a ghost's recording has a finish time");
    s.ghosts.time = replay.finish;
    s.ghosts.splits = replay.splits;
    s.ghosts.name = std::move(name);
    s.ghosts.best_inputs = std::move(replay.inputs);
    s.ghosts.source = source;
    s.ghosts.driver.reset();
    if (s.run && s.track && s.run->phase == game::race::Phase::Countdown &&
        (s.ghosts.always || start.show_ghost)) {
        s.ghosts.run = GhostRun::start(s.ghosts, start.params, *s.track, s.run->ticks);
        if (!s.ghosts.run) common::panic("the ghost was just set up");
    }
    return label;
}

void drive_own_best(Session& s, std::string_view car, bool ghost_given) {
    if (s.backdrop.on || s.ghosts.always || s.ghosts.race_against != "own" || ghost_given || !s.track) return;
    std::optional<game::race::Replay> best =
        content::records::load_personal_best(content::config_dir(), s.track->name, s.track->drive_hash);
    if (!best || best->car != car) return;
    if (best->splits.size() != s.track->checkpoints.size()) {
        common::log::error(ghost_words::LOG,
                           "the personal best for '{}' has {} checkpoint times, the track has {} checkpoints",
                           common::log::outside_text(s.track->name), best->splits.size(),
                           s.track->checkpoints.size());
        return;
    }
    if (!best->finish) return;
    s.ghosts.time = best->finish;
    s.ghosts.splits = std::move(best->splits);
    s.ghosts.best_inputs = std::move(best->inputs);
    s.ghosts.source = GHOST_OWN_BEST;
    s.ghosts.name.reset();
}

void drive_shipped_ghost(Session& s, const GhostStart& start,
                         const std::optional<std::filesystem::path>& ghost_file, double now,
                         const std::vector<CampaignMap>& campaign) {
    if (s.backdrop.on || !s.track) return;
    // A recording named on the command line races on whatever track is
    // driven, a room's included: a map not released yet is driven only in a
    // room the player hosts. The shipped recordings are solo practice's.
    if (s.room.net && !ghost_file) return;
    const game::track::Track& track = *s.track;

    if (ghost_file) {
        const std::filesystem::path& path = *ghost_file;
        // The path opens the file; the log and the notice show its copies.
        const std::string logged = common::log::outside_text(path.string(), 200);
        const common::ShownText shown = common::ShownText::cut(path.string());
        // The file is the player's own, but a broken one is refused, not a stop.
        auto replay = ghost_words::load_recording(path);
        if (!replay) {
            common::log::error(ghost_words::LOG, "{}",
                               common::log::outside_text(replay.error().message, 1000));
            ghost_words::show(s.notices, now, common::OwnText::format("The ghost {} could not be read.", shown),
                              8.0);
            return;
        }
        if (replay->track_hash != track.drive_hash) {
            common::log::error(ghost_words::LOG,
                               "--ghost {} is a recording of another build of the track, not of {}", logged,
                               common::log::outside_text(track.name));
            ghost_words::show(s.notices, now, common::OwnText::format("The ghost {} is of another track.", shown),
                              8.0);
            return;
        }
        if (!replay->finish) {
            common::log::error(ghost_words::LOG, "--ghost {} never finished", logged);
            ghost_words::show(s.notices, now, common::OwnText::format("The ghost {} never finished.", shown),
                              8.0);
            return;
        }
        const RaceTime time = *replay->finish;
        common::log::info(ghost_words::LOG, "the ghost of track {} drives {} ({})",
                          common::log::outside_text(track.name), logged, time);
        common::OwnText label = establish_ghost(s, start, std::move(*replay), std::string("ghost"), GHOST_SHIPPED,
                                                common::OwnText::format("Racing {}   {}", shown, time));
        ghost_words::show(s.notices, now, std::move(label), 5.0);
        return;
    }

    std::uint8_t medal = s.ghosts.race_against_medal;
    const bool record_choice = !s.ghosts.always && medal == NO_MEDAL && s.ghosts.race_against == "record";
    if (record_choice) medal = 4;  // the author's drive races until the record ghost arrives
    if (medal < 1 || medal > 4) return;

    std::optional<game::race::Replay> shipped = shipped_recording(s, medal, campaign);
    if (!shipped) return;
    const std::string_view word = ghost_words::MEDAL_WORDS[medal];
    if (!ghost_words::fits(*shipped, track)) {
        common::log::error(
            ghost_words::LOG,
            "the {} recording beside track {} is of another build of it, so it cannot be raced: the "
            "track is broken",
            word, common::log::outside_text(track.name));
        ghost_words::show(s.notices, now, medal_unavailable(medal), 8.0);
        return;
    }
    if (!shipped->finish) return;
    const game::race::RaceTime t = *shipped->finish;
    common::OwnText label = common::OwnText::format("Racing the {} ghost   {}", ghost_words::MEDAL_SHOWN[medal], t);
    if (record_choice) {
        if (s.ghosts.source == GHOST_RECORD && s.ghosts.time && t >= *s.ghosts.time) {
            common::log::info(
                ghost_words::LOG,
                "the author's own drive of track {} stays parked: the record is at least as fast",
                common::log::outside_text(track.name));
            return;
        }
        label = common::OwnText::format("Author ghost   {}", t);
    }
    common::log::info(
        ghost_words::LOG, "the {} ghost of track {} drives its own recording ({}), which drove {}", word,
        common::log::outside_text(track.name), ghost_words::MEDAL_FILES[medal], game::race::format_time(t));
    label =
        establish_ghost(s, start, std::move(*shipped), std::string(word), GHOST_SHIPPED, std::move(label));
    ghost_words::show(s.notices, now, std::move(label), 5.0);
}

std::optional<std::string> drive_record_ghost(Session& s, const GhostStart& start, PendingGhost pending,
                                              const GhostPlayer& player, double now) {
    if (!s.track) common::panic("a record ghost is driven on the session's track");
    // A room races no record ghost.
    if (s.room.net && !s.backdrop.on) return std::nullopt;
    const game::track::Track& track = *s.track;
    auto replay = game::race::Replay::try_from_bytes(pending.bytes);
    if (!replay) {
        common::log::error(ghost_words::LOG, "the record ghost of track {} {}",
                           common::log::outside_text(track.name), replay.error().message);
        return std::nullopt;
    }
    if (replay->track_hash != track.drive_hash) {
        common::log::error(ghost_words::LOG,
                           "the record ghost of track {} was driven on another build of the track",
                           common::log::outside_text(track.name));
        return std::nullopt;
    }
    if (replay->splits.size() != track.checkpoints.size()) {
        common::log::error(
            ghost_words::LOG, "the record ghost of track {} has {} checkpoint times, the track has {}",
            common::log::outside_text(track.name), replay->splits.size(), track.checkpoints.size());
        return std::nullopt;
    }
    common::log::info(ghost_words::LOG, "record ghost of track {}: {} by {}",
                      common::log::outside_text(track.name), game::race::format_time(pending.time),
                      common::log::outside_text(pending.driver.name));
    if (!replay->finish) return std::nullopt;
    std::optional<std::string_view> parked;
    if (s.ghosts.race_against_medal != NO_MEDAL) {
        parked = "the medal ghost drives that medal's own recording";
    } else if (!s.ghosts.always) {
        if (s.ghosts.race_against == "record" && s.ghosts.source == GHOST_SHIPPED && s.ghosts.time &&
            *s.ghosts.time < *replay->finish)
            parked = "the author's own drive is faster";
        else if (s.ghosts.race_against == "own" && s.ghosts.source == GHOST_OWN_BEST)
            parked = "this computer has a ghost of its own";
    }
    if (parked) {
        common::log::info(ghost_words::LOG, "the record ghost stays parked on track {}: {}",
                          common::log::outside_text(track.name), *parked);
        return std::nullopt;
    }
    const RaceTime time = *replay->finish;
    const std::string driver = pending.driver.name;
    // The driver's name is the site's: the notice shows its cut, as short
    // as a watched driver's name, so the notice stays one row.
    const common::ShownText shown = common::ShownText::cut(driver, client::hud::WATCHED_NAME_LETTERS);
    common::OwnText label = s.ghosts.always ? common::OwnText::format("Racing {}   {}", shown, time)
                                            : common::OwnText::format("Record ghost   {}   {}", shown, time);
    const bool own_fresh_run = !s.ghosts.always && s.run && s.run->finish_time &&
                               *s.run->finish_time == *replay->finish && player.signed_in &&
                               player.name == driver;
    label = establish_ghost(s, start, std::move(*replay), driver, GHOST_RECORD, std::move(label));
    s.ghosts.driver = std::move(pending.driver);
    if (!own_fresh_run) ghost_words::show(s.notices, now, std::move(label), 5.0);
    return driver;
}

}  // namespace client::session
