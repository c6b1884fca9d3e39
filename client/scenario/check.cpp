#include "client/scenario/check.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "client/scenario/campaign_checks.hpp"
#include "client/scenario/menu_walks.hpp"

namespace client::scenario {

namespace check_parts {

using K = AssertionKind;

std::string flag(bool value) {
    return value ? "true" : "false";
}

std::string optional_flag(const std::optional<bool>& value) {
    return value ? fmt::format("Some({})", flag(*value)) : std::string("None");
}

std::string optional_time(const std::optional<game::race::RaceTime>& value) {
    return value ? fmt::format("Some({})", game::race::to_string(*value)) : std::string("None");
}

std::string check_quoted(std::string_view text) {
    return fmt::format("\"{}\"", text);
}

std::string optional_text(const std::optional<std::string>& value) {
    return value ? fmt::format("Some({})", check_quoted(*value)) : std::string("None");
}

std::string phase_name(game::race::Phase phase) {
    switch (phase) {
        case game::race::Phase::Countdown:
            return "Countdown";
        case game::race::Phase::Racing:
            return "Racing";
        case game::race::Phase::Finished:
            return "Finished";
    }
    return "Countdown";
}

// The assertions judged from the facts alone, without a run on screen.
bool judged_without_run(K kind) {
    switch (kind) {
        case K::Finished:
        case K::FinishedUnderSecs:
        case K::CheckpointsAtLeast:
        case K::ServerVerified:
        case K::RoomName:
        case K::EffectExplained:
        case K::WheelEffects:
        case K::WadingSpray:
        case K::TyreMarks:
        case K::ViewClear:
        case K::MirrorBall:
            return false;
        default:
            return true;
    }
}

// `before` takes the lines an assertion prints ahead of its own.
std::pair<bool, std::string> one(const Assertion& a, const ScenarioFacts& f, const game::race::RunState* run,
                                 std::vector<std::string>& before) {
    if (!run && !judged_without_run(a.kind))
        return {false, fmt::format("{}: no run on screen to check", debug(a))};
    switch (a.kind) {
        case K::Connected:
            return {f.connected, fmt::format("Connected: {}", flag(f.connected))};
        case K::StayedAbove:
            return {f.min_y > a.value, fmt::format("StayedAbove: min y {:.2f} > {:.1f}", f.min_y, a.value)};
        case K::Finished:
            return {run->phase == game::race::Phase::Finished,
                    fmt::format("Finished: {}", phase_name(run->phase))};
        case K::FinishedUnderSecs: {
            const bool passed = run->finish_time && a.value > static_cast<float>(run->finish_time->units) /
                                                                  static_cast<float>(10000);
            return {passed, fmt::format("FinishedUnderSecs: {} < {} s", shown(run->finish_time), a.value)};
        }
        case K::CheckpointsAtLeast: {
            const auto passed =
                static_cast<std::uint32_t>(std::count(run->passed.begin(), run->passed.end(), true));
            return {passed >= a.count, fmt::format("CheckpointsAtLeast: {} >= {}", passed, a.count)};
        }
        case K::ServerVerified: {
            bool passed = f.server_verified == std::optional<bool>(true);
            if (passed) passed = f.server_time ? run->finish_time == f.server_time : !run->finish_time;
            return {passed, fmt::format("ServerVerified: {}, server time {} vs local {}",
                                        optional_flag(f.server_verified), optional_time(f.server_time),
                                        shown(run->finish_time))};
        }
        case K::NoDivergence:
            return {!f.diverged, fmt::format("NoDivergence: diverged={}", flag(f.diverged))};
        case K::RoomName:
            return {f.room_driver_name && *f.room_driver_name == a.text,
                    fmt::format("RoomName: the server has the driver as {}, wanted {}",
                                optional_text(f.room_driver_name), check_quoted(a.text))};
        case K::TrackChangesAtLeast: {
            std::string list = "[";
            for (std::size_t i = 0; i < f.track_changes.size(); ++i)
                list += (i ? ", " : "") + check_quoted(f.track_changes[i]);
            list += "]";
            return {f.track_changes.size() >= a.count,
                    fmt::format("TrackChangesAtLeast: {} >= {} ({})", f.track_changes.size(), a.count, list)};
        }
        case K::DroveAfterTrackChange:
            return {
                f.top_speed >= a.value && f.acked_ticks >= a.count,
                fmt::format("DroveAfterTrackChange: top speed {:.1f} >= {:.1f} m/s, the server took {} >= {} "
                            "ticks of inputs",
                            f.top_speed, a.value, f.acked_ticks, a.count)};
        case K::ReplayReproduces:
            if (!run)
                return {f.replay_reproduces == std::optional<bool>(true),
                        fmt::format("ReplayReproduces: {}", optional_flag(f.replay_reproduces))};
            return {f.replay_reproduces == std::optional<bool>(true),
                    fmt::format("ReplayReproduces: {}, replay finish {} vs live {}",
                                optional_flag(f.replay_reproduces), shown(f.replay_finish),
                                shown(run->finish_time))};
        case K::ViewClear: {
            const std::string first = f.view_first
                                          ? fmt::format("Some(({}, {}))", debug_float(f.view_first->first),
                                                        check_quoted(f.view_first->second))
                                          : std::string("None");
            return {
                f.chase_frames != 0 && f.looked_through == 0 && f.unguarded >= a.count,
                fmt::format("ViewClear: {} of {} chase frames looked through the track (first {}), {} would "
                            "have unguarded (at least {} wanted), eye lifted up to {:.2f} m, near plane down "
                            "to {:.2f} m",
                            f.looked_through, f.chase_frames, first, f.unguarded, a.count, f.eye_lift,
                            f.near_plane)};
        }
        case K::Room:
            return rounds_check(f, a.points);
        case K::RoomMenus:
            return room_menus_check(f);
        case K::GhostNamed:
            return ghost_named(f.ghost_tag, a.text);
        case K::GhostsRaced:
            return ghosts_raced(f, a.ghosts);
        case K::SurfaceDetail:
            return surface_detail(f.surfaces);
        case K::RefetchesTrack:
            return refetches_track(f, first_two_tracks().first);
        case K::FetchesTrack:
            return fetches_track(f, first_two_tracks().first);
        case K::CampaignFlow: {
            const auto [first, next] = first_two_tracks();
            return campaign_flow(f, first, next);
        }
        case K::Music: {
            AudioVerdict v = check(f.music, client::audio::music::Playlist::built_in());
            return {v.passed, std::move(v.text)};
        }
        case K::Ambience: {
            AudioVerdict v = check(f.ambience, client::audio::ambience::tables::tables());
            return {v.passed, std::move(v.text)};
        }
        case K::Voice: {
            AudioVerdict v = check(f.voice, client::audio::music::Playlist::built_in());
            return {v.passed, std::move(v.text)};
        }
        case K::CarLooksLive:
            return car_looks_live(f.car_looks.seen);
        case K::MirrorBall: {
            mirror_ball::MirrorVerdict v = mirror_ball::judge(f.mirror);
            before = std::move(v.lines);
            return {v.passed, std::move(v.message)};
        }
        default:
            // The facts these assertions judge are not recorded by this build:
            // failing says so rather than passing on nothing.
            return {false, fmt::format("{}: this build records no facts to judge it", debug(a))};
    }
}

}  // namespace check_parts

std::string shown(const std::optional<game::race::RaceTime>& time) {
    return time ? game::race::to_string(*time) : std::string("none");
}

Judged judge(const std::vector<Assertion>& assertions, const ScenarioFacts& facts,
             const game::race::RunState* run) {
    Judged out;
    bool failed = false;
    for (const Assertion& a : assertions) {
        std::vector<std::string> before;
        auto [passed, message] = check_parts::one(a, facts, run, before);
        for (std::string& line : before) out.lines.push_back(std::move(line));
        out.lines.push_back(fmt::format("[ASSERT:{}] {}", passed ? "PASS" : "FAIL", message));
        if (!passed) {
            failed = true;
            if (!out.failure) out.failure = std::move(message);
        }
    }
    out.lines.emplace_back(failed ? "[RESULT] FAIL" : "[RESULT] PASS");
    return out;
}

std::optional<std::string> check(const std::vector<Assertion>& assertions, const ScenarioFacts& facts,
                                 const game::race::RunState* run) {
    Judged judged = judge(assertions, facts, run);
    for (const std::string& line : judged.lines) std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    return std::move(judged.failure);
}

}  // namespace client::scenario
