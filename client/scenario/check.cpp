#include "client/scenario/check.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "client/scenario/campaign_checks.hpp"
#include "client/scenario/room_menus.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"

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

// What the HUD shows for each effect, by the kind's debug name: its title
// and the explanation under it, as the race rules describe the effect.
struct EffectNotice {
    std::string_view kind;
    std::string_view title;
    std::string_view explanation;
};
constexpr std::array<EffectNotice, 13> EFFECT_NOTICES{{
    {"Turbo", "TURBO", "forward kick that fades over 2 s"},
    {"SuperTurbo", "SUPER TURBO", "double forward kick that fades over 2 s"},
    {"RocketBooster", "ROCKET BOOSTER", "falls slowly for 6 s, throttle pushes, steering turns in the air"},
    {"Reset", "RESET", "ends every effect on the car"},
    {"Spring", "SPRING", "launches the car off its wheels"},
    {"Overdrive", "OVERDRIVE", "60% more engine power for 4 s"},
    {"SkisFront", "FRONT SKIS", "front wheels glide and steer on edges until a reset pad, the rears drive"},
    {"SkisRear", "REAR SKIS", "rear wheels glide until a reset pad, the tail drifts"},
    {"SkisAll", "SKIS", "a sled until a reset pad: coasts and carves, no drive, no brake"},
    {"Spring1", "SPRING 1 LEVEL", "throws the car straight up onto a platform 1 level (8 m) above"},
    {"Spring2", "SPRING 2 LEVELS", "throws the car straight up onto a platform 2 levels (16 m) above"},
    {"Spring3", "SPRING 3 LEVELS", "throws the car straight up onto a platform 3 levels (24 m) above"},
    {"Spring4", "SPRING 4 LEVELS", "throws the car straight up onto a platform 4 levels (32 m) above"},
}};

const EffectNotice& notice_of(std::string_view kind) {
    for (const EffectNotice& n : EFFECT_NOTICES)
        if (n.kind == kind) return n;
    common::panic(fmt::format("the effect {} has a notice", kind));
}

game::track::SurfaceKind surface_named(std::string_view debug_name) {
    for (const game::track::SurfaceKind kind : game::track::all_surface_kinds)
        if (game::track::debug_name(kind) == debug_name) return kind;
    common::panic(fmt::format("{} is a surface kind", debug_name));
}

// The streams by their debug names, in the statistics' column order.
constexpr std::array<std::string_view, client::effects::wheel_effects::stream_count> STREAM_NAMES{
    "Smoke", "Dust", "Debris", "Spray", "Sparks"};

client::effects::wheel_effects::Stream stream_named(std::string_view debug_name) {
    for (std::size_t i = 0; i < STREAM_NAMES.size(); ++i)
        if (STREAM_NAMES[i] == debug_name) return static_cast<client::effects::wheel_effects::Stream>(i);
    common::panic(fmt::format("{} is a wheel-effect stream", debug_name));
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}

// The wheel effects' verdicts want this many particles of each pair, this
// many metres of marks on each surface, this much spray in water.
constexpr std::uint32_t WANTED_PARTICLES = 10;
constexpr float WANTED_METRES = 2.0f;

std::pair<bool, std::string> wheel_effects(const Assertion& a,
                                           const client::effects::wheel_effects::FxStats& stats) {
    std::vector<std::string> short_of;
    for (const auto& [surface, stream] : a.wheel_effects) {
        const game::track::SurfaceKind kind = surface_named(surface);
        const client::effects::wheel_effects::Stream column = stream_named(stream);
        const std::uint32_t made =
            stats.particles[static_cast<std::size_t>(kind)][static_cast<std::size_t>(column)];
        if (made < WANTED_PARTICLES)
            short_of.push_back(fmt::format("{} {} {}", game::track::surface_name(kind),
                                           client::effects::wheel_effects::stream_name(column), made));
    }
    return {short_of.empty(), fmt::format("WheelEffects: at least {} of each wanted, short: [{}]. Made: {}",
                                          WANTED_PARTICLES, joined(short_of), stats.summary())};
}

std::pair<bool, std::string> wading_spray(const client::effects::wheel_effects::FxStats& stats) {
    const std::uint32_t spray =
        stats.water[static_cast<std::size_t>(client::effects::wheel_effects::Stream::Splatter)];
    return {spray >= WANTED_PARTICLES,
            fmt::format("WadingSpray: {} particles of spray thrown up in water, at least {} wanted. Made: {}",
                        spray, WANTED_PARTICLES, stats.summary())};
}

std::pair<bool, std::string> tyre_marks(const Assertion& a,
                                        const client::effects::wheel_effects::FxStats& stats) {
    std::vector<std::string> short_of;
    for (const std::string_view surface : a.surfaces) {
        const game::track::SurfaceKind kind = surface_named(surface);
        const float metres = stats.mark_metres[static_cast<std::size_t>(kind)];
        if (metres < WANTED_METRES)
            short_of.push_back(fmt::format("{} {:.1f} m", game::track::surface_name(kind), metres));
    }
    return {short_of.empty(), fmt::format("TyreMarks: at least {} m on each wanted surface, short: [{}]",
                                          WANTED_METRES, joined(short_of))};
}

std::pair<bool, std::string> effect_explained(const Assertion& a,
                                              const std::set<std::pair<std::string, std::string>>& notices) {
    const EffectNotice& wanted = notice_of(a.text);
    bool shown = false;
    std::string listed = "{";
    for (const auto& [title, text] : notices) {
        if (title.find(wanted.title) != std::string::npos &&
            text.find(wanted.explanation) != std::string::npos)
            shown = true;
        if (listed.size() > 1) listed += ", ";
        listed += fmt::format("({}, {})", common::debug_quoted(title), common::debug_quoted(text));
    }
    listed += "}";
    return {shown, fmt::format("EffectExplained: wanted {} over {}, the HUD showed {}",
                               common::debug_quoted(wanted.title), common::debug_quoted(wanted.explanation),
                               listed)};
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

using Verdict = std::pair<bool, std::string>;

Verdict finished_under_secs(const Assertion& a, const game::race::RunState& run) {
    const bool passed =
        run.finish_time && a.value > static_cast<float>(run.finish_time->units) / static_cast<float>(10000);
    return {passed, fmt::format("FinishedUnderSecs: {} < {} s", shown(run.finish_time), a.value)};
}

Verdict checkpoints_at_least(const Assertion& a, const game::race::RunState& run) {
    const auto passed = static_cast<std::uint32_t>(std::count(run.passed.begin(), run.passed.end(), true));
    return {passed >= a.count, fmt::format("CheckpointsAtLeast: {} >= {}", passed, a.count)};
}

// The server's word on the run: verified, and the same finish time (or the
// same lack of one) as the run on screen.
Verdict server_verified(const ScenarioFacts& f, const game::race::RunState& run) {
    bool passed = f.server_verified == std::optional<bool>(true);
    if (passed) passed = f.server_time ? run.finish_time == f.server_time : !run.finish_time;
    return {passed,
            fmt::format("ServerVerified: {}, server time {} vs local {}", optional_flag(f.server_verified),
                        optional_time(f.server_time), shown(run.finish_time))};
}

Verdict room_name(const Assertion& a, const ScenarioFacts& f) {
    return {f.room_driver_name && *f.room_driver_name == a.text,
            fmt::format("RoomName: the server has the driver as {}, wanted {}",
                        optional_text(f.room_driver_name), check_quoted(a.text))};
}

Verdict track_changes_at_least(const Assertion& a, const ScenarioFacts& f) {
    std::string list = "[";
    for (std::size_t i = 0; i < f.track_changes.size(); ++i)
        list += (i ? ", " : "") + check_quoted(f.track_changes[i]);
    list += "]";
    return {f.track_changes.size() >= a.count,
            fmt::format("TrackChangesAtLeast: {} >= {} ({})", f.track_changes.size(), a.count, list)};
}

Verdict drove_after_track_change(const Assertion& a, const ScenarioFacts& f) {
    return {f.top_speed >= a.value && f.acked_ticks >= a.count,
            fmt::format("DroveAfterTrackChange: top speed {:.1f} >= {:.1f} m/s, the server took {} >= {} "
                        "ticks of inputs",
                        f.top_speed, a.value, f.acked_ticks, a.count)};
}

// Without a run on screen only the replay's own word is shown.
Verdict replay_reproduces(const ScenarioFacts& f, const game::race::RunState* run) {
    const bool passed = f.replay_reproduces == std::optional<bool>(true);
    if (!run) return {passed, fmt::format("ReplayReproduces: {}", optional_flag(f.replay_reproduces))};
    return {passed,
            fmt::format("ReplayReproduces: {}, replay finish {} vs live {}",
                        optional_flag(f.replay_reproduces), shown(f.replay_finish), shown(run->finish_time))};
}

Verdict view_clear(const Assertion& a, const ScenarioFacts& f) {
    const std::string first = f.view_first ? fmt::format("Some(({}, {}))", debug_float(f.view_first->first),
                                                         check_quoted(f.view_first->second))
                                           : std::string("None");
    return {
        f.chase_frames != 0 && f.looked_through == 0 && f.unguarded >= a.count,
        fmt::format("ViewClear: {} of {} chase frames looked through the track (first {}), {} would "
                    "have unguarded (at least {} wanted), eye lifted up to {:.2f} m, near plane down "
                    "to {:.2f} m",
                    f.looked_through, f.chase_frames, first, f.unguarded, a.count, f.eye_lift, f.near_plane)};
}

Verdict audio_verdict(AudioVerdict v) {
    return {v.passed, std::move(v.text)};
}

Verdict campaign_flow_of(const ScenarioFacts& f) {
    const auto [first, next] = first_two_tracks();
    return campaign_flow(f, first, next);
}

// The mirror ball's lines per sample and for the paint go ahead of its own.
Verdict mirror_ball_of(const ScenarioFacts& f, std::vector<std::string>& before) {
    mirror_ball::MirrorVerdict v = mirror_ball::judge(f.mirror);
    before = std::move(v.lines);
    return {v.passed, std::move(v.message)};
}

// `before` takes the lines an assertion prints ahead of its own.
Verdict one(const Assertion& a, const ScenarioFacts& f, const game::race::RunState* run,
            std::vector<std::string>& before) {
    if (!run && !judged_without_run(a.kind))
        return {false, fmt::format("{}: no run on screen to check", debug(a))};
    const client::effects::wheel_effects::FxStats no_stats{};
    switch (a.kind) {
        case K::Connected:
            return {f.connected, fmt::format("Connected: {}", flag(f.connected))};
        case K::StayedAbove:
            return {f.min_y > a.value, fmt::format("StayedAbove: min y {:.2f} > {:.1f}", f.min_y, a.value)};
        case K::Finished:
            return {run->phase == game::race::Phase::Finished,
                    fmt::format("Finished: {}", phase_name(run->phase))};
        case K::FinishedUnderSecs:
            return finished_under_secs(a, *run);
        case K::CheckpointsAtLeast:
            return checkpoints_at_least(a, *run);
        case K::ServerVerified:
            return server_verified(f, *run);
        case K::NoDivergence:
            return {!f.diverged, fmt::format("NoDivergence: diverged={}", flag(f.diverged))};
        case K::RoomName:
            return room_name(a, f);
        case K::TrackChangesAtLeast:
            return track_changes_at_least(a, f);
        case K::DroveAfterTrackChange:
            return drove_after_track_change(a, f);
        case K::RoomMenus:
            return room_menus_check(f);
        case K::Room:
            return rounds_check(f, a.points);
        case K::ReplayReproduces:
            return replay_reproduces(f, run);
        case K::EffectExplained:
            return effect_explained(a, f.hud.notices);
        case K::SurfaceDetail:
            return surface_detail(f.surfaces);
        case K::WheelEffects:
            return wheel_effects(a, f.fx_stats.value_or(no_stats));
        case K::WadingSpray:
            return wading_spray(f.fx_stats.value_or(no_stats));
        case K::TyreMarks:
            return tyre_marks(a, f.fx_stats.value_or(no_stats));
        case K::ViewClear:
            return view_clear(a, f);
        case K::GhostNamed:
            return ghost_named(f.ghost_tag, a.text);
        case K::GhostsRaced:
            return ghosts_raced(f, a.ghosts);
        case K::RefetchesTrack:
            return refetches_track(f, first_two_tracks().first);
        case K::FetchesTrack:
            return fetches_track(f, first_two_tracks().first);
        case K::CampaignFlow:
            return campaign_flow_of(f);
        case K::CarLooksLive:
            return car_looks_live(f.car_looks.seen);
        case K::Music:
            return audio_verdict(check(f.music, client::audio::music::Playlist::built_in()));
        case K::Ambience:
            return audio_verdict(check(f.ambience, client::audio::ambience::tables::tables()));
        case K::Voice:
            return audio_verdict(check(f.voice, client::audio::music::Playlist::built_in()));
        case K::MirrorBall:
            return mirror_ball_of(f, before);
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
