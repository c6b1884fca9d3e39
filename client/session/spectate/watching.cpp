#include "client/session/spectate/watching.hpp"

#include <cmath>

#include <fmt/format.h>

#include "common/line_limiter.hpp"
#include "common/log.hpp"

namespace client::session::spectate {

namespace {

constexpr std::string_view WATCH_LOG = "velarkin_client";
constexpr std::uint8_t CUP_MODE = 3;
constexpr std::string_view WAITING = "Waiting for the others to finish";

using Kind = game::wire::messages::DriverStatus::Kind;
using game::wire::messages::RoomPhase;

// The fly-over's view as the watched driver calls for: the car's view
// while one is watched, the aerial one while none is.
void follow_in_aerial_view(camera::AerialView& rig, bool watching, float now) {
    if (rig.view == camera::VIEW_CAR && watching) {
        rig.idle_blocked = true;
        rig.last_input_at = now;
    } else if (rig.view == camera::VIEW_CAR) {
        rig.view = camera::VIEW_AERIAL;
        rig.started_at = now;
        rig.blend_from.reset();
        rig.start_angle = rig.last_view_known ? std::atan2(rig.last_view.eye.x - rig.centre.x,
                                                           rig.last_view.eye.z - rig.centre.z)
                                              : 0.0f;
    } else if (rig.view == camera::VIEW_AERIAL && watching) {
        rig.idle_blocked = true;
        rig.last_input_at = now;
        rig.view = camera::VIEW_CAR;
        if (rig.last_view_known)
            rig.blend_from = camera::BlendFrom{rig.last_view, now, rig.distance};
        else
            rig.blend_from.reset();
    }
}

}  // namespace

std::optional<WatchStatus> watch_status(const WatchFacts& f) {
    if (f.standings && !f.standings->rows.empty() && f.own) {
        for (const auto& row : f.standings->rows) {
            if (row.player != *f.own) continue;
            std::string text;
            if (row.status.kind == Kind::KnockedOut)
                text = fmt::format("Knocked out in round {}", row.status.knocked_out_round);
            else if (row.status.kind == Kind::Watching)
                text = f.standings->mode == CUP_MODE ? "The cup began before you came"
                                                     : "You came after this race's grid";
            else
                break;
            return WatchStatus{std::move(text), followable(f.standings->rows, f.own)};
        }
    }
    if (f.run_finished && f.room && f.room->phase == RoomPhase::Race && f.my_race &&
        *f.my_race == f.room->race) {
        WatchStatus waiting{std::string(WAITING), {}};
        if (f.standings)
            for (Followable& c : followable(f.standings->rows, f.own))
                for (const auto& row : f.standings->rows)
                    if (row.player.value == c.id &&
                        (row.status.kind == Kind::Driving || row.status.kind == Kind::In)) {
                        waiting.candidates.push_back(std::move(c));
                        break;
                    }
        return waiting;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> next_watched(const std::vector<Followable>& candidates,
                                          std::optional<std::uint32_t> watched, std::int32_t step) {
    if (candidates.empty()) return std::nullopt;
    const auto n = static_cast<std::int32_t>(candidates.size());
    std::int32_t at = 0;
    for (std::int32_t i = 0; i < n; ++i)
        if (watched && candidates[static_cast<std::size_t>(i)].id == *watched) at = i;
    const std::int32_t next = ((at + step) % n + n) % n;
    return candidates[static_cast<std::size_t>(next)].id;
}

WatchFacts watch_facts(const Session& s, const std::optional<game::wire::messages::Standings>& standings,
                       std::optional<game::wire::PlayerId> room_own) {
    const auto& room = s.room.room_state;
    return {.standings = standings ? &*standings : nullptr,
            .own = s.room.own_id
                       ? std::optional(game::wire::PlayerId{static_cast<std::uint32_t>(*s.room.own_id)})
                       : room_own,
            .run_finished = s.run && s.run->phase == game::race::Phase::Finished,
            .room = room ? &room->first : nullptr,
            .my_race = s.room.my_race};
}

BackTo stop_watching(Session& s) {
    if (!s.room.status) return BackTo::nothing;
    s.room.status.reset();
    s.room.watched.reset();
    common::log::info(WATCH_LOG, "back in the race: no longer watching");
    // The wire's room state carries no racing flag of its own: its phase
    // tells whether the room races.
    const auto& room = s.room.room_state;
    if (room && (room->first.phase == RoomPhase::Grid || room->first.phase == RoomPhase::Race))
        return BackTo::room_race;
    if ((!room || room->first.phase != RoomPhase::Results) && !s.this_run.race_closed_at)
        return BackTo::fresh_run;
    return BackTo::same_run;
}

WatchTurn watch(Session& s, const WatchStatus& status, std::int32_t step, float now) {
    WatchTurn turn;
    if (!s.room.status) {
        common::log::info(WATCH_LOG, "watching the room: {}", status.text);
        s.ghosts.run.reset();
        turn.began = true;
        s.room.watched.reset();
    }
    const auto before = s.room.watched;
    const std::optional<std::uint32_t> next = next_watched(
        status.candidates, before ? std::optional(static_cast<std::uint32_t>(*before)) : std::nullopt, step);
    if (!next) {
        if (before) {
            common::log::info(WATCH_LOG, "watching ");
            turn.camera_afresh = true;
        }
        s.room.watched.reset();
    } else if (!before || *before != *next) {
        s.room.watched = *next;
        for (const Followable& c : status.candidates)
            if (c.id == *next)
                common::log::info(WATCH_LOG, "watching {}", common::log::outside_text(c.name.view()));
        turn.camera_afresh = true;
    }
    if (s.drawing.aerial_view) follow_in_aerial_view(*s.drawing.aerial_view, s.room.watched.has_value(), now);
    s.room.status = status.text;
    return turn;
}

bool fresh_run_due(const Session& s) {
    if (!s.this_run.race_closed_at || s.room.status) return false;
    const auto& r = s.room.room_state;
    const bool room_on = r && (r->first.phase == RoomPhase::Grid || r->first.phase == RoomPhase::Race ||
                               r->first.phase == RoomPhase::Results);
    return !room_on;
}

}  // namespace client::session::spectate
