#include "client/app/track_arrival.hpp"

#include <chrono>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/scenario/campaign_checks.hpp"
#include "client/session/content_links.hpp"
#include "client/session/scene_build.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-resource/manager.hpp"

namespace client::app {

namespace track_arrival_detail {

constexpr std::string_view ARRIVAL_LOG = "velarkin_client::track_arrival";
constexpr std::chrono::seconds LOCK_LIMIT{10};

// The title the player knows a track by: its campaign name, else its id.
std::string title_of(const std::vector<session::CampaignMap>& campaign, const std::string& id) {
    for (const auto& map : campaign)
        if (map.id == id) return map.name;
    return id;
}

bool room_waits_for(const Game& game, const std::string& path) {
    return game.session && game.session->awaiting_download && game.session->track_path == path;
}

// The map path as the engine keeps it, so that its reports can be matched.
std::filesystem::path engine_path(const kelvane_resource::ResourceManagerState& state,
                                  const std::string& path) {
    auto canonical = state.resource_io()->canonicalize_path(path);
    return canonical ? canonical->lexically_normal() : std::filesystem::path(path).lexically_normal();
}

// The room's track loads its model now that its files are in place.
void load_awaited(Game& game, kelvane_impl::engine::PluginContext& context, const std::string& path) {
    session::Session& s = *game.session;
    s.awaiting_download = false;
    s.pending_model.reset();
    s.pending_model = session::scene_build().begin(context.resource_manager, path);
}

// A download that brought no playable track: back to the menu with a word
// for the player; whatever waited for it lets go.
void give_up(Game& game, kelvane_impl::engine::PluginContext& context, const std::string& id,
             const std::string& path) {
    const bool waited = room_waits_for(game, path) || game.session_records.solo.solo_after_fetch.has_value();
    if (room_waits_for(game, path)) game.leave(context.scenes);
    // The menu's backdrop fetches its tracks by itself: its failure never
    // hides what the menu says of the player's own way back (why the room
    // was left, say). Only a download the player waited for, or one into a
    // menu with nothing to say, tells of itself.
    const bool backdrop_only = !waited && game.session_records.backdrop.backdrop_track == id;
    if (!backdrop_only || game.menus.menu_notice.empty())
        game.menus.menu_notice = fmt::format("Couldn't download {}. Check your internet and try again.",
                                             title_of(game.session_records.campaign, id));
    game.session_records.solo.solo_after_fetch.reset();
    game.state = GameState::MainMenu;
}

// Whether the engine reported the map read again; the reload is done then.
bool reread_reported(Game& game, kelvane_impl::engine::PluginContext& context) {
    TrackReload& r = *game.arrival.track_reload;
    while (std::optional<kelvane_resource::ResourceEvent> event = r.events.try_recv()) {
        const auto* reloaded = std::get_if<kelvane_resource::ResourceEvent::Reloaded>(&event->value);
        if (reloaded == nullptr) continue;
        std::optional<std::filesystem::path> read;
        std::filesystem::path ours;
        {
            auto state = context.resource_manager.try_state_for(LOCK_LIMIT);
            if (!state) common::panic("lock timeout");
            read = (*state)->uuid_to_resource_path(reloaded->resource.resource_uuid());
            ours = engine_path(**state, r.path);
        }
        if (!read || read->lexically_normal() != ours) continue;
        return true;
    }
    return false;
}

void reread_wait(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (reread_reported(game, context)) {
        TrackReload r = std::move(*game.arrival.track_reload);
        game.arrival.track_reload.reset();
        common::log::info(ARRIVAL_LOG, "track {} has been read again", r.path);
        if (r.solo) {
            game.start_solo(context, *r.solo);
        } else if (room_waits_for(game, r.path)) {
            load_awaited(game, context, r.path);
        } else {
            common::log::info(ARRIVAL_LOG, "the room left track {} while it was being read", r.path);
        }
        return;
    }
    // An engine that never says so would leave the player waiting for good;
    // it counts as a download that failed.
    if (game.now - game.arrival.track_reload->asked_at < REREAD_LIMIT_S) return;
    const TrackReload r = std::move(*game.arrival.track_reload);
    game.arrival.track_reload.reset();
    common::log::error(ARRIVAL_LOG, "the engine did not read the downloaded track {}", r.path);
    give_up(game, context, r.id, r.path);
}

// Subscribes to the engine's reports, then asks it to read the map again;
// none when the engine did not hold the map.
std::optional<kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent>> ask_reread(
    kelvane_impl::engine::PluginContext& context, const std::string& path) {
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<kelvane_resource::ResourceEvent>();
    auto state = context.resource_manager.state();
    state->event_broadcaster.add(std::move(sender));
    if (!state->try_reload_resource_from_path(engine_path(*state, path))) return std::nullopt;
    return std::move(receiver);
}

void landed(Game& game, kelvane_impl::engine::PluginContext& context, const std::string& id,
            const std::string& path) {
    if (game.scenario) game.scenario->facts.downloaded.push_back(client::scenario::campaign_folder(id));
    // A backdrop track that was missing may be picked again now it is here.
    game.session_records.backdrop.backdrop_seen.erase(id);
    auto events = ask_reread(context, path);
    const std::optional<std::size_t> solo =
        std::exchange(game.session_records.solo.solo_after_fetch, std::nullopt);
    if (room_waits_for(game, path)) {
        if (events) {
            common::log::info(ARRIVAL_LOG,
                              "the room's track {} was already loaded from an older file: reading it again "
                              "before it starts",
                              path);
            game.arrival.track_reload.reset();
            game.arrival.track_reload.emplace(
                TrackReload{std::nullopt, std::move(*events), id, path, game.now});
        } else {
            load_awaited(game, context, path);
        }
    } else if (solo) {
        if (events) {
            common::log::info(ARRIVAL_LOG,
                              "track {} was already loaded from an older file: reading it again before it "
                              "starts",
                              path);
            game.arrival.track_reload.reset();
            game.arrival.track_reload.emplace(TrackReload{solo, std::move(*events), id, path, game.now});
        } else {
            game.start_solo(context, *solo);
        }
    } else if (game.session_records.backdrop.backdrop_track == id) {
        game.session_records.backdrop.backdrop_track.reset();
        // The backdrop is drawn in the game scene; without one the menu
        // opens it once the scene is made.
        if (game.state == GameState::MainMenu && !game.session && game.scene) {
            common::log::info(ARRIVAL_LOG, "the menu's backdrop track {} has landed: it goes behind the menu",
                              path);
            game.start_backdrop(context.resource_manager);
        }
    } else {
        common::log::warn(ARRIVAL_LOG, "track {} landed with nothing waiting for it", path);
    }
}

}  // namespace track_arrival_detail

void track_arrival(Game& game, kelvane_impl::engine::PluginContext& context) {
    using namespace track_arrival_detail;
    if (game.arrival.track_reload) reread_wait(game, context);
    if (!game.arrival.track_fetch) return;
    std::optional<client::content::track_store::Answer> answer = game.arrival.track_fetch->take_answer();
    if (!answer) return;
    const std::string id = game.arrival.track_fetch->track();
    const std::string path = game.arrival.track_fetch->map_path();
    // The answer is in: the store and its worker are let go.
    game.arrival.track_fetch.reset();

    if (std::holds_alternative<std::shared_ptr<const client::content::track_store::TrackFiles>>(
            answer->value)) {
        landed(game, context, id, path);
        return;
    }

    const auto* failure = std::get_if<client::content::track_store::Failure>(&answer->value);
    // Every failure, the services' disagreement too, is the player's to see
    // and the log's to keep; the game goes on in the menu.
    const std::string text = failure ? failure->text() : std::string("the download ended without the track");
    common::log::error(ARRIVAL_LOG, "track {} did not download: {}", id, text);
    give_up(game, context, id, path);
}

}  // namespace client::app
