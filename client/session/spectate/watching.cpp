#include "client/session/spectate/watching.hpp"

#include <cmath>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::session::spectate {

namespace {

constexpr std::string_view WATCH_LOG = "velarkin_client";
constexpr std::uint8_t CUP_MODE = 3;
constexpr std::string_view WAITING = "Waiting for the others to finish";

using Kind = game::wire::messages::DriverStatus::Kind;
using game::wire::messages::RoomPhase;

void place_camera_afresh(velarkin_client::Game& game) {
    game.chase_camera.place_afresh();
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

void watch_room(velarkin_client::Game& game) {
    if (!game.session) return;
    Session& s = *game.session;
    const auto& room = s.room_state;
    const std::optional<game::wire::PlayerId> own =
        s.own_id ? std::optional(game::wire::PlayerId{static_cast<std::uint32_t>(*s.own_id)})
                 : game.net_room.own_id;
    const std::optional<WatchStatus> status =
        watch_status({.standings = game.hud_records.standings ? &*game.hud_records.standings : nullptr,
                      .own = own,
                      .run_finished = s.run && s.run->phase == game::race::Phase::Finished,
                      .room = room ? &room->first : nullptr,
                      .my_race = s.my_race});

    if (!status) {
        if (s.status) {
            s.status.reset();
            s.watched.reset();
            common::log::info(WATCH_LOG, "back in the race: no longer watching");
            place_camera_afresh(game);
            // The wire's room state carries no racing flag of its own: its
            // phase tells whether the room races.
            if (room && (room->first.phase == RoomPhase::Grid || room->first.phase == RoomPhase::Race))
                follow_room(game, game.hud_records.standings);
            else if ((!room || room->first.phase != RoomPhase::Results) && !s.race_closed_at)
                game.start_run();
        }
    } else {
        std::int32_t step = 0;
        if (game.input.take(client::settings::Action::ShiftUp))
            step = 1;
        else if (game.input.take(client::settings::Action::ShiftDown))
            step = -1;
        if (!s.status) {
            common::log::info(WATCH_LOG, "watching the room: {}", status->text);
            s.ghost.reset();
            if (game.audio_output) {
                const auto& shared = game.audio_output->params();
                const std::lock_guard lock(shared->mutex);
                shared->params.car_level = 0.0f;
                shared->params.car_near = 0.0f;
            }
            game.music_cues = {};
            s.watched.reset();
        }
        const auto before = s.watched;
        const std::optional<std::uint32_t> next =
            next_watched(status->candidates,
                         before ? std::optional(static_cast<std::uint32_t>(*before)) : std::nullopt, step);
        if (!next) {
            if (before) {
                common::log::info(WATCH_LOG, "watching ");
                place_camera_afresh(game);
            }
            s.watched.reset();
        } else if (!before || *before != *next) {
            s.watched = *next;
            for (const Followable& c : status->candidates)
                if (c.id == *next) common::log::info(WATCH_LOG, "watching {}", c.name);
            place_camera_afresh(game);
        }
        if (s.aerial_view) {
            camera::AerialView& rig = *s.aerial_view;
            const float now = static_cast<float>(game.now);
            if (rig.view == camera::VIEW_CAR && s.watched) {
                rig.idle_blocked = true;
                rig.last_input_at = now;
            } else if (rig.view == camera::VIEW_CAR) {
                rig.view = camera::VIEW_AERIAL;
                rig.started_at = now;
                rig.blend_from.reset();
                rig.start_angle = rig.last_view_known ? std::atan2(rig.last_view.eye.x - rig.centre.x,
                                                                   rig.last_view.eye.z - rig.centre.z)
                                                      : 0.0f;
            } else if (rig.view == camera::VIEW_AERIAL && s.watched) {
                rig.idle_blocked = true;
                rig.last_input_at = now;
                rig.view = camera::VIEW_CAR;
                if (rig.last_view_known)
                    rig.blend_from = camera::BlendFrom{rig.last_view, now, rig.distance};
                else
                    rig.blend_from.reset();
            }
        }
        s.status = status->text;
    }

    // A closed race with nothing to watch and no room race on: a fresh run.
    if (game.session && game.session->race_closed_at && !game.session->status) {
        const auto& r = game.session->room_state;
        const bool room_on = r && (r->first.phase == RoomPhase::Grid || r->first.phase == RoomPhase::Race ||
                                   r->first.phase == RoomPhase::Results);
        if (!room_on) game.start_run();
    }
}

}  // namespace client::session::spectate
