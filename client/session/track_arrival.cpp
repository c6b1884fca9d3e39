#include "client/session/track_arrival.hpp"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "client/session/content_links.hpp"
#include "client/session/scene_build.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::session {

namespace {

constexpr std::string_view ARRIVAL_LOG = "velarkin_client::track_arrival";
constexpr std::chrono::seconds LOCK_LIMIT{10};

// The title the player knows a track by: its campaign name, else its id.
// Either comes from outside (the track's files, the room), so the notice shows its cut.
common::ShownText title_of(const std::vector<CampaignMap>& campaign, const std::string& id) {
    for (const auto& map : campaign)
        if (map.id == id) return common::ShownText::cut(map.name);
    return common::ShownText::cut(id);
}

bool room_waits_for(const std::optional<Session>& session, const std::string& path) {
    return session && session->identity.awaiting_download && session->identity.track_path == path;
}

// The map path as the engine keeps it, so that its reports can be matched.
std::filesystem::path engine_path(const kelvane_resource::ResourceManagerState& state,
                                  const std::string& path) {
    auto canonical = state.resource_io()->canonicalize_path(path);
    return canonical ? canonical->lexically_normal() : std::filesystem::path(path).lexically_normal();
}

// The room's track loads its model now that its files are in place.
void load_awaited(Session& s, const kelvane_resource::ResourceManager& manager, const std::string& path) {
    s.identity.awaiting_download = false;
    s.identity.pending_model.reset();
    s.identity.pending_model = scene_build().begin(manager, path);
}

// A download that brought no playable track: back to the menu with a word
// for the player; whatever waited for it lets go.
Arrival give_up(const std::optional<Session>& session, SessionRecords& records, const ArrivalFacts& facts,
                const std::string& id, const std::string& path) {
    Arrival out;
    out.leave = room_waits_for(session, path);
    const bool waited = out.leave || records.solo.solo_after_fetch.has_value();
    // The menu's backdrop fetches its tracks by itself: its failure never
    // hides what the menu says of the player's own way back (why the room
    // was left, say). Only a download the player waited for, or one into a
    // menu with nothing to say, tells of itself.
    const bool backdrop_only = !waited && records.backdrop.backdrop_track == id;
    if (!backdrop_only || facts.notice.empty())
        out.notice = common::OwnText::format("Couldn't download {}. Check your internet and try again.",
                                 title_of(records.campaign, id));
    records.solo.solo_after_fetch.reset();
    out.to_menu = true;
    return out;
}

// Whether the engine reported the map read again; the reload is done then.
bool reread_reported(TrackReload& r, const kelvane_resource::ResourceManager& manager) {
    while (std::optional<kelvane_resource::ResourceEvent> event = r.events.try_recv()) {
        const auto* reloaded = std::get_if<kelvane_resource::ResourceEvent::Reloaded>(&event->value);
        if (reloaded == nullptr) continue;
        std::optional<std::filesystem::path> read;
        std::filesystem::path ours;
        {
            auto state = manager.try_state_for(LOCK_LIMIT);
            if (!state) common::panic("lock timeout");
            read = (*state)->uuid_to_resource_path(reloaded->resource.resource_uuid());
            ours = engine_path(**state, r.path);
        }
        if (!read || read->lexically_normal() != ours) continue;
        return true;
    }
    return false;
}

// Subscribes to the engine's reports, then asks it to read the map again;
// none when the engine did not hold the map.
std::optional<kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent>> ask_reread(
    const kelvane_resource::ResourceManager& manager, const std::string& path) {
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<kelvane_resource::ResourceEvent>();
    auto state = manager.state();
    state->event_broadcaster.add(std::move(sender));
    if (!state->try_reload_resource_from_path(engine_path(*state, path))) return std::nullopt;
    return std::move(receiver);
}

// The engine held an older file of the landed map: it reads it again, and
// the start that waited (`solo`, none for the room's track) follows once it
// says so.
void reread_first(TrackArrival& arrival, std::optional<std::size_t> solo,
                  kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent> events, const std::string& id,
                  const std::string& path, double now) {
    common::log::info(ARRIVAL_LOG,
                      "{} {} was already loaded from an older file: reading it again before it starts",
                      solo ? "track" : "the room's track", path);
    arrival.track_reload.reset();
    arrival.track_reload.emplace(TrackReload{solo, std::move(events), id, path, now});
}

Arrival landed(TrackArrival& arrival, std::optional<Session>& session, SessionRecords& records,
               const ArrivalFacts& facts, const std::string& id, const std::string& path) {
    if (facts.downloaded) facts.downloaded(id);
    // A backdrop track that was missing may be picked again now it is here.
    records.backdrop.backdrop_seen.erase(id);
    auto events = ask_reread(facts.manager, path);
    const std::optional<std::size_t> solo = std::exchange(records.solo.solo_after_fetch, std::nullopt);
    Arrival out;
    if (room_waits_for(session, path)) {
        if (events)
            reread_first(arrival, std::nullopt, std::move(*events), id, path, facts.now);
        else
            load_awaited(*session, facts.manager, path);
    } else if (solo) {
        if (events)
            reread_first(arrival, solo, std::move(*events), id, path, facts.now);
        else
            out.solo = solo;
    } else if (records.backdrop.backdrop_track == id) {
        records.backdrop.backdrop_track.reset();
        // The backdrop is drawn in the game scene; without one the menu
        // opens it once the scene is made.
        if (facts.bare_menu && !session) {
            common::log::info(ARRIVAL_LOG, "the menu's backdrop track {} has landed: it goes behind the menu",
                              path);
            out.backdrop = true;
        }
    } else {
        common::log::warn(ARRIVAL_LOG, "track {} landed with nothing waiting for it", path);
    }
    return out;
}

}  // namespace

Arrival reread_wait(TrackArrival& arrival, std::optional<Session>& session, SessionRecords& records,
                    const ArrivalFacts& facts) {
    if (!arrival.track_reload) return {};
    if (reread_reported(*arrival.track_reload, facts.manager)) {
        TrackReload r = std::move(*arrival.track_reload);
        arrival.track_reload.reset();
        common::log::info(ARRIVAL_LOG, "track {} has been read again", r.path);
        if (r.solo) {
            Arrival out;
            out.solo = r.solo;
            return out;
        }
        if (room_waits_for(session, r.path))
            load_awaited(*session, facts.manager, r.path);
        else
            common::log::info(ARRIVAL_LOG, "the room left track {} while it was being read", r.path);
        return {};
    }
    // An engine that never says so would leave the player waiting for good;
    // it counts as a download that failed.
    if (facts.now - arrival.track_reload->asked_at < REREAD_LIMIT_S) return {};
    const TrackReload r = std::move(*arrival.track_reload);
    arrival.track_reload.reset();
    common::log::error(ARRIVAL_LOG, "the engine did not read the downloaded track {}", r.path);
    return give_up(session, records, facts, r.id, r.path);
}

Arrival download_poll(TrackArrival& arrival, std::optional<Session>& session, SessionRecords& records,
                      const ArrivalFacts& facts) {
    if (!arrival.track_fetch) return {};
    std::optional<client::content::track_store::Answer> answer = arrival.track_fetch->take_answer();
    if (!answer) return {};
    const std::string id = arrival.track_fetch->track();
    const std::string path = arrival.track_fetch->map_path();
    // The answer is in: the store and its worker are let go.
    arrival.track_fetch.reset();

    if (std::holds_alternative<std::shared_ptr<const client::content::track_store::TrackFiles>>(
            answer->value))
        return landed(arrival, session, records, facts, id, path);

    const auto* failure = std::get_if<client::content::track_store::Failure>(&answer->value);
    // Every failure, the services' disagreement too, is the player's to see
    // and the log's to keep; the game goes on in the menu.
    const std::string text = failure ? failure->text() : std::string("the download ended without the track");
    common::log::error(ARRIVAL_LOG, "track {} did not download: {}", id, text);
    return give_up(session, records, facts, id, path);
}

}  // namespace client::session
