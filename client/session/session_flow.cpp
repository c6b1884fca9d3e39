#include "client/session/session_flow.hpp"

#include <expected>
#include <utility>

#include <fmt/format.h>

#include "client/content/cups.hpp"
#include "client/https/https.hpp"
#include "client/session/backdrop.hpp"
#include "client/session/content_links.hpp"
#include "client/session/flow.hpp"
#include "client/session/frame/remote_cars.hpp"
#include "client/session/scene_build.hpp"
#include "client/session/upload.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::session {

namespace {

constexpr std::string_view WAY_LOG = "velarkin_client::session";
constexpr double UNAVAILABLE_NOTICE_S = 8.0;  // s

// The build against the one the room drives, carried out: solo this build
// is the one; a campaign track of another build is fetched once, then given
// up with a notice; any other track of another build is refused with its
// cause. Gives none when the load goes on.
std::optional<Loaded> room_drives(Session& s, SessionRecords& records, TrackArrival& arrival,
                                  client::net::RoomLink& room, const client::account::Account& account,
                                  const game::track::DriveHash& drive, const std::string& folder) {
    const bool fetched_before =
        s.identity.campaign_index &&
        room.noted_tracks.contains(records.campaign.get().at(*s.identity.campaign_index).id);
    switch (room_build(s, drive, fetched_before, records.campaign)) {
        case RoomBuild::drives:
            return std::nullopt;
        case RoomBuild::differs:
            return Loaded{Loaded::Kind::refused, differs_from_room(folder)};
        case RoomBuild::fetch: {
            const CampaignMap& m = records.campaign.get().at(*s.identity.campaign_index);
            room.noted_tracks.insert(m.id);
            const std::filesystem::path path = s.identity.track_path;
            start_track_fetch(arrival, account, m.id, path);
            return Loaded{};
        }
        case RoomBuild::unavailable: {
            const CampaignMap& m = records.campaign.get().at(*s.identity.campaign_index);
            return Loaded{Loaded::Kind::leaves,
                          fmt::format("Couldn't get the room's version of {}. Try again later.", m.name)};
        }
    }
    common::panic("a room build is one of four");
}

// A replay of another track, or of another build of this one, would
// drive this track's checkpoints with inputs recorded elsewhere: it is
// dropped, and a load that was only to watch it ends.
std::optional<Loaded> keep_watched_replay(Session& s, SessionRecords& records,
                                          const game::track::DriveHash& drive, const std::string& folder) {
    if (!records.watch_replay || s.backdrop.on || records.watch_replay->track_hash == drive)
        return std::nullopt;
    common::log::error(
        WAY_LOG,
        "a replay of track '{}' is of another build of it or of another track than '{}': it is dropped",
        common::log::outside_text(records.watch_replay->track), folder);
    records.watch_replay.reset();
    if (!s.identity.watch_label) return std::nullopt;
    s.identity.watch_label.reset();
    return Loaded{Loaded::Kind::leaves,
                  "This replay is from an older version of the track, so it can't be played."};
}

// The local car in the player's look, and its wheel effects.
void build_local_car(Session& s, SessionRecords& records, kelvane_impl::scene::Scene& target,
                     const LoadFacts& facts, const client::account::Account& account) {
    records.local_appearance =
        local_appearance(s, facts.settings.player_name, account.race_flag(), facts.settings.car_style());
    session::build_local_car(s, target, facts.car_params, *records.local_appearance);
}

// The ghost a solo start races, asked of the records service where it must be.
void ask_solo_ghost(client::account::Account& account, SoloGhostCall call, const CampaignMap& m,
                    std::optional<std::uint64_t> place) {
    if (call == SoloGhostCall::board_place && account.signed_in())
        account.ghost_calls.emplace_back(m.id,
                                         account.get(fmt::format("/api/game/ghost?track={}&place={}",
                                                                 client::https::form_encode(m.id), *place)));
    else if (call == SoloGhostCall::record)
        account.load_ghost(m.id);
}

// The recording of `medal` to watch, labelled; without one the player's own
// run starts, saying why.
void watch_medal_recording(SessionRecords& records, Session& made, std::uint8_t medal) {
    std::optional<game::race::Replay> recording = shipped_recording(made, medal, records.campaign);
    if (!recording) {
        made.notices.show_at_play(medal_unavailable(medal), UNAVAILABLE_NOTICE_S);
        return;
    }
    records.watch_label = medal_watch_label(medal, *recording);
    records.watch_replay = std::move(*recording);
}

}  // namespace

void start_track_fetch(TrackArrival& arrival, const client::account::Account& account, std::string_view id,
                       const std::filesystem::path& path) {
    // A new download replaces the one before, whose store then stops.
    arrival.track_fetch.reset();
    const std::optional<std::string_view> service =
        account.records_base.empty() ? std::nullopt : std::optional<std::string_view>(account.records_base);
    arrival.track_fetch = track_files().fetch(account.site_base, service, id, path);
}

void start_solo(std::optional<Session>& session, SessionRecords& records, TrackArrival& arrival,
                client::account::Account& account, const kelvane_resource::ResourceManager& manager,
                std::size_t campaign_index, std::chrono::steady_clock::time_point created,
                std::string_view race_against) {
    const std::vector<CampaignMap>& maps = records.campaign;
    if (campaign_index >= maps.size())
        common::panic(fmt::format("campaign index {} out of {} tracks", campaign_index, maps.size()));
    const CampaignMap& m = maps[campaign_index];
    const std::string path = fmt::format("data/maps/{}/map.glb", m.folder);

    if (!track_files().on_disk(path)) {
        start_track_fetch(arrival, account, m.id, path);
        records.solo.solo_after_fetch = campaign_index;
        common::log::info(WAY_LOG, "track {} is not here yet: downloading it", m.id);
        return;
    }

    Session made = solo_session(m, campaign_index, path, created, std::string(race_against));
    const std::optional<std::uint64_t> place = std::exchange(records.solo.solo_ghost_place, std::nullopt);
    const std::uint8_t medal = std::exchange(records.solo.solo_ghost_medal, NO_MEDAL);
    // A medal's run to watch is the recording shipped beside the track, and
    // a board place's run the replay the records service sent. Either is
    // labelled as watched from here on, so nothing of it counts as the
    // player's own run.
    if (const std::uint8_t watched = std::exchange(records.solo.watch_medal, NO_MEDAL);
        watched != NO_MEDAL && !records.watch_replay)
        watch_medal_recording(records, made, watched);
    if (records.watch_replay && records.watch_label)
        made.identity.watch_label = std::exchange(records.watch_label, std::nullopt);
    ask_solo_ghost(account, choose_solo_ghost(made.ghosts, place, medal), m, place);
    made.identity.pending_model = scene_build().begin(manager, path);
    session = std::move(made);
    common::log::info(WAY_LOG, "solo practice on {} {}", m.id, m.name);
}

std::optional<std::string> enter_room_track(std::optional<Session>& session, SessionRecords& records,
                                            TrackArrival& arrival, client::account::Account& account,
                                            const kelvane_resource::ResourceManager& manager,
                                            const FlowOptions& options, std::string_view race_against,
                                            std::string path, const std::array<std::uint8_t, 32>& drive_hash,
                                            bool seconds_given) {
    if (!session) common::panic("a room's track has a session to load into");
    if (!room_path_taken(path, options.host_map)) {
        std::string cause =
            fmt::format("the room's track path {} is refused: a room track lies under data/maps", path);
        common::log::error(WAY_LOG, "{}", cause);
        // Nothing of a room's session is in the scene before its track loads.
        session.reset();
        return cause;
    }
    Session& s = *session;
    take_room_track(s, std::move(path), drive_hash, seconds_given, records.campaign);
    if (s.identity.campaign_index) {
        const CampaignMap& m = take_campaign_track(s, std::string(race_against), records.campaign);
        if (s.ghosts.race_against_medal == NO_MEDAL) account.load_ghost(m.id);
        if (!track_files().on_disk(s.identity.track_path)) {
            common::log::info(WAY_LOG, "the room's track {} is not here yet: downloading it", m.id);
            s.identity.awaiting_download = true;
            start_track_fetch(arrival, account, m.id, s.identity.track_path);
            return std::nullopt;
        }
    }
    s.identity.pending_model.reset();
    s.identity.pending_model = scene_build().begin(manager, s.identity.track_path);
    return std::nullopt;
}

BackdropStart start_backdrop(std::optional<Session>& session, SessionRecords& records, TrackArrival& arrival,
                             const client::account::Account& account, const client::menu::Menu& menu,
                             const kelvane_resource::ResourceManager& manager, bool scripted,
                             std::chrono::steady_clock::time_point created) {
    const std::vector<CampaignMap>& maps = records.campaign;
    std::size_t pick = menu.selected_campaign();
    if (!records.backdrop.backdrop_drawn && !scripted) {
        records.backdrop.backdrop_drawn = true;
        if (const std::optional<std::size_t> drawn = draw_backdrop(records.backdrop.backdrop_rng, maps))
            pick = *drawn;
    }
    // The menu picks by the content's own order; a campaign list the game
    // was given that does not reach that far has no track there to show.
    if (pick >= maps.size()) return BackdropStart::none;
    const CampaignMap& m = maps[pick];
    // A track found missing once waits for its download, which opens it
    // when it lands; until then every menu step would ask the disk again.
    if (records.backdrop.backdrop_seen.contains(m.id)) return BackdropStart::waits;
    if (std::optional<Session> made = backdrop_session(m, manager, created)) {
        session = std::move(*made);
        return BackdropStart::none;
    }
    records.backdrop.backdrop_seen.insert(m.id);
    if (!arrival.track_fetch) {
        common::log::info(LOG_BACKDROP,
                          "the menu's backdrop, campaign track {}, is not downloaded yet: downloading it",
                          m.id);
        start_track_fetch(arrival, account, m.id, backdrop_map_path(m));
        records.backdrop.backdrop_track = m.id;
    }
    return BackdropStart::waits;
}

Loaded finish_loading(Session& s, kelvane_impl::scene::Scene& target, SessionRecords& records,
                      TrackArrival& arrival, client::net::RoomLink& room, client::account::Account& account,
                      const LoadFacts& facts, const FlowHooks& hooks) {
    // 3: the pending model, taken.
    const kelvane_impl::resource::model::ModelResource model =
        *std::exchange(s.identity.pending_model, std::nullopt);
    const auto refused = [](std::string cause) { return Loaded{Loaded::Kind::refused, std::move(cause)}; };

    // 4, 5: the map file and the track's name.
    const std::filesystem::path path = s.identity.track_path;
    const common::Result<std::vector<std::uint8_t>> bytes = map_bytes(path);
    if (!bytes) return refused(bytes.error().message);
    const std::optional<std::string> named = track_folder(path);
    if (!named) return refused("its path has no parent folder to name it");
    const std::string& folder = *named;

    // 6, 7: the simulation's track, checked against the room's. Its reading
    // is the server's, and refuses what the drawing would: read before the
    // model's failure is told, a map is refused here with the sentence the
    // server gives for it.
    auto built = build_track(*bytes, folder, s.identity.track_path);
    if (!built) return refused(built.error());
    if (!model.untyped.is_ok()) return refused(load_failure(model));
    if (auto ends = room_drives(s, records, arrival, room, account, built->drive, folder)) return *ends;

    // 24, kept ahead of the scene: a watched replay of another build.
    if (auto ends = keep_watched_replay(s, records, built->drive, folder)) return *ends;

    // 8, 9: the track's scene.
    s.identity.pretty_mode = facts.options.pretty_mode.value_or(facts.settings.pretty_mode);
    auto loaded = scene_build().finish(target, model, built->track, path, folder, *bytes,
                                       s.identity.pretty_mode, facts.options.follow_capture,
                                       facts.options.clouds, facts.settings.speed_unit == "mph");
    if (!loaded) return refused(loaded.error().message);
    // 10, 11, 13, 15, 16: the car look, the air and the map nodes.
    keep_scene(s, target, std::move(*loaded), *bytes, folder);
    // 12: a running scenario hears of the map played and the surfaces
    // drawn, once they are kept.
    if (hooks.loaded && !s.backdrop.on) hooks.loaded(s.identity, s.drawing);

    // 17: the racing line.
    read_racing_line(s, path);
    // 18, 20–22: the shared track and the times.
    s.track = std::make_shared<const game::track::Track>(std::move(built->track));
    read_times(s, path, built->sha, {facts.settings.player_name, facts.settings.race_against}, account,
               facts.progress);
    // 26: the aerial view; the fly-over idles into the track by the option
    // or the setting, not in the orbit camera nor behind the menu.
    const bool idles = facts.options.idle_camera.value_or(facts.settings.idle_camera) &&
                       !facts.orbit_camera && !s.backdrop.on;
    make_aerial_view(s, path, idles, static_cast<float>(facts.now));

    // 27, 14: the local car and its wheel effects.
    build_local_car(s, records, target, facts, account);
    // 28: the own best's ghost.
    drive_own_best(s, facts.options);
    return Loaded{Loaded::Kind::built, {}};
}

void begin_backdrop(Session& s, SessionRecords& records, double now) {
    rise_backdrop_view(s, now);
    if (records.pending_ghost) drive_backdrop_record(s, records.pending_ghost, records.campaign);
    if (!s.backdrop.inputs) backdrop_without_record(s, records.campaign);
}

void begin_playing(Session& s, SessionRecords& records, client::audio::GameAudio& sound,
                   const PlayFacts& facts, const FlowHooks& hooks) {
    common::log::info(WAY_LOG, "playing on '{}'", common::log::outside_text(s.track->name));
    sound.voice.greeting_pending = false;
    begin_countdown(s, facts.now, facts.options.clock_rate, records.watch_replay.has_value());
    if (hooks.counts_down && s.this_run.countdown.running) hooks.counts_down();
    std::optional<std::string> picked = sound.music.begin_playing();
    if (hooks.music_picked) hooks.music_picked(std::move(picked));
    // Kept behind the run's start: the room hears the inputs the run before
    // left first, as it always has.
    report_track_loaded(s);
    s.notices.play_began(facts.now);
    drive_shipped_ghost(s, records, facts.ghost, facts.options, facts.now);
    if (records.pending_ghost)
        drive_record_ghost(s, records, facts.ghost, {facts.settings.player_name, facts.signed_in}, facts.now,
                           hooks);
}

void start_run(Session& s, const client::settings::tune_panel::TuningRecords& tuning, bool show_ghost,
               client::menu::MenuRecords& menus, const FlowHooks& hooks) {
    const bool tuned = !(tuning.car_params == tuning.stock_params);
    reset_run(s, tuning.car_params, tuned, show_ghost);
    menus.finish_menu.reset();
    // A fresh run hushes the voice; the menu's backdrop runs leave the greeting be.
    if (!s.backdrop.on && hooks.run_started) hooks.run_started();
    common::log::info(WAY_LOG, "run {} from the start", s.own.number);
}

Finished finish_run(Session& s, const game::track::Track& track, const finish_path::FinishFacts& facts,
                    SessionRecords& records, client::menu::MenuRecords& menus, client::hud::HudRecords& hud,
                    client::account::Account& account) {
    finish_path::FinishTold told = finish_path::finish(s, track, facts, menus.progress, account);
    if (told.target_taken) records.pending_ghost.reset();
    const bool offered = told.menu.has_value();
    if (told.menu) menus.finish_menu = std::move(*told.menu);
    hud.finish = told.result;
    hud.award_clock = facts.now;
    return {offered, std::move(told.campaign_time)};
}

void drive_own_best(Session& session, const FlowOptions& options) {
    session::drive_own_best(session, options.car, options.ghost.has_value());
}

void drive_shipped_ghost(Session& session, const SessionRecords& records, const GhostStart& start,
                         const FlowOptions& options, double now) {
    session::drive_shipped_ghost(session, start, options.ghost, now, records.campaign);
}

void drive_record_ghost(Session& s, SessionRecords& records, const GhostStart& start,
                        const GhostPlayer& player, double now, const FlowHooks& hooks) {
    if (!s.track) return;
    std::optional<PendingGhost> pending = std::exchange(records.pending_ghost, std::nullopt);
    if (!pending) return;
    const std::optional<std::string> raced =
        session::drive_record_ghost(s, start, std::move(*pending), player, now);
    if (raced && s.identity.board_track && hooks.record_ghost_raced)
        hooks.record_ghost_raced(*s.identity.board_track, *raced);
}

void take_record_ghost(Session& s, SessionRecords& records, PendingGhost pending, const GhostStart& start,
                       const GhostPlayer& player, double now, const FlowHooks& hooks) {
    records.pending_ghost = std::move(pending);
    if (s.backdrop.on)
        drive_backdrop_record(s, records.pending_ghost, records.campaign);
    else
        drive_record_ghost(s, records, start, player, now, hooks);
}

constexpr double NO_GHOST_NOTICE_S = 8.0;

void no_record_ghost(Session& s, const SessionRecords& records, bool on_track, double now) {
    if (s.backdrop.on && on_track) s.backdrop.unrecorded = true;
    if (s.backdrop.on) {
        // The author's recording drives the backdrop instead.
        if (s.backdrop.unrecorded && s.track && !s.backdrop.run && !s.backdrop.inputs)
            backdrop_without_record(s, records.campaign);
        return;
    }
    if (s.track && !s.ghosts.run && s.ghosts.race_against == "record" && on_track) {
        s.notices.show("No ghost to race on this track yet. Nobody has set a time here.", now,
                       NO_GHOST_NOTICE_S);
    }
}

void drop_ghost_car(std::optional<Session>& session, kelvane_impl::scene::Scene* target) {
    if (!session || !session->ghosts.car) return;
    if (target == nullptr) common::panic("The handle must be valid!");
    session->ghosts.car->remove(target->graph);
    session->ghosts.car.reset();
}

void apply_race_against(std::optional<Session>& session, const SessionRecords& records,
                        kelvane_impl::scene::Scene* target, client::account::Account& account,
                        const FlowOptions& options, const GhostStart& start, std::string_view race_against,
                        double now) {
    if (!session || session->ghosts.always || session->backdrop.on) return;
    Session& s = *session;
    if (s.ghosts.race_against == race_against) return;
    change_race_against(s.ghosts, std::string(race_against));
    drop_ghost_car(session, target);
    if (s.identity.board_track && s.ghosts.race_against_medal == NO_MEDAL)
        account.load_ghost(*s.identity.board_track);
    drive_own_best(s, options);
    drive_shipped_ghost(s, records, start, options, now);
}

void repaint_local_car(SessionRecords& records, const client::settings::GameSettings& settings,
                       const client::account::Account& account) {
    // The car in the scene follows its appearance: the backdrop's car is
    // built again once what it wears differs.
    if (!records.local_appearance) return;
    records.local_appearance->name = settings.player_name;
    // The car flies the signed-in driver's own flag as the account knows it
    // (the settings' flag is what the leaderboards show beside the name).
    records.local_appearance->flag = account.race_flag();
    records.local_appearance->car_style = settings.car_style();
}

void repaint_local_car(std::optional<Session>& session, SessionRecords& records,
                       const client::settings::GameSettings& settings,
                       const client::account::Account& account, kelvane_impl::scene::Scene& target,
                       const game::sim::car::CarParams& params) {
    repaint_local_car(records, settings, account);
    if (!session || !session->own.car || !session->drawing.car_look || !records.local_appearance) return;
    Session& s = *session;
    s.own.car->remove(target.graph);
    s.own.car = local_car_nodes(s, target, params, *records.local_appearance);
}

void restyle_remote(std::optional<Session>& session, const client::net::RoomLink& room,
                    game::wire::PlayerId driver, kelvane_impl::scene::Scene* target) {
    if (!session || !frame::restyle_due(*session, driver.value, room.room.player(driver))) return;
    if (target == nullptr) common::panic("The handle must be valid!");
    frame::drop_remote_car(*session, driver.value, target->graph);
}

void open_cup_of_track(client::menu::Menu& menu, std::size_t campaign_index) {
    const auto [cup, place] = client::content::campaign::cup_of(static_cast<std::uint32_t>(campaign_index));
    menu.campaign_cursor = cup;
    menu.cup_cursor = place;
    // Opening the campaign keeps this place rather than the player's progress.
    menu.campaign_opened = true;
    menu.screen = client::menu::Screen::Cup;
}

void pause(const std::optional<Session>& session, const std::vector<CampaignMap>& campaign,
           client::menu::Menu& menu) {
    const std::optional<std::uint32_t> track =
        session ? session->identity.catalogue_index(campaign) : std::nullopt;
    if (track && (!session->room.net || session->backdrop.on)) {
        open_cup_of_track(menu, *track);
    } else {
        menu.screen = client::menu::Screen::Root;
    }
}

Resumed resume(const std::optional<Session>& session) {
    if (!session || !session->track || session->backdrop.on) return {};
    const Session& s = *session;
    return {.resumes = true, .restart = s.run && s.run->phase != game::race::Phase::Finished};
}

Left leave(std::optional<Session>& session, SessionRecords& records, TrackArrival& arrival,
           kelvane_impl::scene::Scene* target, client::menu::MenuRecords& menus,
           client::account::Account& account, client::audio::GameAudio& sound) {
    // Lines waiting for a moment to be said belong to the track left.
    sound.voice.held.clear();
    const bool own_track = session && !session->backdrop.on;
    if (own_track) {
        // A campaign track goes back to its own cup, to pick the next one.
        if (const std::optional<std::uint32_t> track = session->identity.catalogue_index(records.campaign)) {
            open_cup_of_track(menus.menu, *track);
        } else {
            menus.menu.screen = client::menu::Screen::Root;
        }
        account.load_ratings();
        // The room hears of it at once rather than by the player's silence.
        if (session->room.net) session->room.net->send({game::wire::messages::ClientMessage::Leave{}});
    }
    if (session && target != nullptr) clear_from_scene(*session, *target);
    // A run picked to watch ends with its session; a --replay stays to be
    // watched on the next track.
    if (session && session->identity.watch_label) records.watch_replay.reset();
    session.reset();
    // A download asked for the track left stops here: a track landing after
    // the player went back to the menu starts nothing.
    arrival.track_fetch.reset();
    records.solo.solo_after_fetch.reset();
    // A map being read again is still reported, but starts no solo run.
    if (arrival.track_reload) arrival.track_reload->solo.reset();
    return {own_track};
}

}  // namespace client::session
