#include "client/scenario/catalogue.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "client/scenario/car_looks.hpp"
#include "client/scenario/drivers.hpp"
#include "client/scenario/keys.hpp"

namespace client::scenario {

namespace catalogue_names {

constexpr std::array<std::string_view, 29> KIND_NAMES{"Connected",
                                                      "StayedAbove",
                                                      "Finished",
                                                      "FinishedUnderSecs",
                                                      "CheckpointsAtLeast",
                                                      "ServerVerified",
                                                      "NoDivergence",
                                                      "RoomName",
                                                      "TrackChangesAtLeast",
                                                      "DroveAfterTrackChange",
                                                      "RoomMenus",
                                                      "Room",
                                                      "ReplayReproduces",
                                                      "EffectExplained",
                                                      "SurfaceDetail",
                                                      "WheelEffects",
                                                      "WadingSpray",
                                                      "TyreMarks",
                                                      "ViewClear",
                                                      "GhostNamed",
                                                      "GhostsRaced",
                                                      "RefetchesTrack",
                                                      "FetchesTrack",
                                                      "CampaignFlow",
                                                      "CarLooksLive",
                                                      "Music",
                                                      "Ambience",
                                                      "Voice",
                                                      "MirrorBall"};

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

template <typename T, typename F>
std::string listed(const std::vector<T>& items, F&& each) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += each(items[i]);
    }
    return out + "]";
}

}  // namespace catalogue_names

std::string_view name(AssertionKind kind) {
    return catalogue_names::KIND_NAMES.at(static_cast<std::size_t>(kind));
}

Assertion plain(AssertionKind kind) {
    Assertion a;
    a.kind = kind;
    return a;
}
Assertion with_value(AssertionKind kind, float value) {
    Assertion a = plain(kind);
    a.value = value;
    return a;
}
Assertion with_count(AssertionKind kind, std::uint32_t count) {
    Assertion a = plain(kind);
    a.count = count;
    return a;
}
Assertion with_text(AssertionKind kind, std::string_view text) {
    Assertion a = plain(kind);
    a.text = text;
    return a;
}

std::string debug_float(float value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e16f)
        return fmt::format("{:.1f}", value);
    return fmt::format("{}", value);
}

std::string debug(const Assertion& a) {
    using K = AssertionKind;
    using catalogue_names::debug_quoted;
    using catalogue_names::listed;
    const std::string_view n = name(a.kind);
    switch (a.kind) {
        case K::StayedAbove:
        case K::FinishedUnderSecs:
            return fmt::format("{}({})", n, debug_float(a.value));
        case K::CheckpointsAtLeast:
        case K::TrackChangesAtLeast:
        case K::ViewClear:
            return fmt::format("{}({})", n, a.count);
        case K::RoomName:
        case K::GhostNamed:
            return fmt::format("{}({})", n, debug_quoted(a.text));
        case K::EffectExplained:
            return fmt::format("{}({})", n, a.text);
        case K::DroveAfterTrackChange:
            return fmt::format("{} {{ speed: {}, acked: {} }}", n, debug_float(a.value), a.count);
        case K::Room:
            return fmt::format("{}(Rounds {{ points: {} }})", n,
                               listed(a.points, [](std::uint32_t p) { return fmt::format("{}", p); }));
        case K::WheelEffects:
            return fmt::format("{}({})", n, listed(a.wheel_effects, [](const auto& pair) {
                                   return fmt::format("({}, {})", pair.first, pair.second);
                               }));
        case K::TyreMarks:
            return fmt::format("{}({})", n,
                               listed(a.surfaces, [](std::string_view s) { return std::string(s); }));
        case K::GhostsRaced:
            return fmt::format("{}({})", n, listed(a.ghosts, [](const GhostWanted& g) -> std::string {
                                   if (g.own) return "Own";
                                   if (!g.name) return "Kept(None)";
                                   return fmt::format("Kept(Some({}))", debug_quoted(*g.name));
                               }));
        default:
            return std::string(n);
    }
}

bool Scenario::asserts(AssertionKind kind) const {
    for (const Assertion& a : assertions)
        if (a.kind == kind) return true;
    return false;
}

std::vector<Scenario> scenarios() {
    using K = AssertionKind;
    const Assertion connected = plain(K::Connected);
    const Assertion no_divergence = plain(K::NoDivergence);
    std::vector<Scenario> table;

    Assertion wheel = plain(K::WheelEffects);
    wheel.wheel_effects = {{"Dirt", "Dust"}, {"Dirt", "Debris"}, {"Gravel", "Dust"}, {"Gravel", "Debris"},
                           {"Sand", "Dust"}, {"Sand", "Debris"}, {"Snow", "Dust"}};
    Assertion marks = plain(K::TyreMarks);
    marks.surfaces = {"Dirt", "Gravel", "Grass", "Turf", "Sand", "Snow"};
    table.push_back({std::nullopt,
                     {connected, with_count(K::CheckpointsAtLeast, 3), no_divergence, wheel,
                      plain(K::WadingSpray), with_text(K::EffectExplained, "Overdrive"), marks},
                     "wheel_effects",
                     "lap the surfaces track: dust, debris and ruts on loose ground, spray from the water of "
                     "the ford (runs on the surfaces map)",
                     &line_driver,
                     22000,
                     nullptr,
                     std::nullopt});
    table.push_back({std::nullopt,
                     {connected, with_value(K::StayedAbove, -0.5f), no_divergence},
                     "idle",
                     "sit on the start",
                     &parked,
                     1600,
                     nullptr,
                     std::nullopt});
    table.push_back(
        {std::nullopt,
         {connected, plain(K::MirrorBall), no_divergence},
         "mirror_box",
         "on data/maps/mirror_box, a room whose six faces each glow in their own colour with their "
         "name on them, look at a chrome ball beside the car from six sides and check that it "
         "mirrors each face in its place",
         &parked,
         12000,
         nullptr,
         std::nullopt});
    table.push_back(
        {std::nullopt,
         {connected, with_count(K::CheckpointsAtLeast, 2), plain(K::Finished), plain(K::ServerVerified),
          no_divergence},
         "pieces_river",
         "follow the racing line over the river crossings of data/maps/_tests/pieces_river: the log "
         "jam bridge, then the barge ferry",
         &line_driver,
         18000,
         nullptr,
         std::nullopt});
    table.push_back({std::nullopt,
                     {connected, with_count(K::CheckpointsAtLeast, 3), plain(K::Finished),
                      with_value(K::FinishedUnderSecs, 140.0f), plain(K::ServerVerified),
                      with_count(K::ViewClear, 0), no_divergence, plain(K::ReplayReproduces)},
                     "lap",
                     "follow the racing line around one full lap",
                     &line_driver,
                     30000,
                     nullptr,
                     std::nullopt});
    Assertion drove = plain(K::DroveAfterTrackChange);
    drove.value = 15.0f;
    drove.count = 600;
    table.push_back(
        {std::nullopt,
         {connected, with_text(K::RoomName, "circuit"), with_count(K::TrackChangesAtLeast, 1), drove,
          no_divergence, plain(K::RoomMenus)},
         "circuit",
         "in the room of a server driving the circuit of the day, joined half a minute before its "
         "track changes, follow the racing line, be carried on to the next track and drive there "
         "too, pause in the room, leave it, drive a campaign track alone and come back in from its "
         "pause menu",
         &line_driver,
         24000,
         nullptr,
         std::nullopt});
    table.push_back(
        {std::nullopt,
         {},
         "browser_bot",
         "a room filler for the browser_long harness scenario: follows the racing line of whatever "
         "track the room is on, over every track change, until the harness ends it (no verdict of "
         "its own is wanted, so the ticks only cap a run gone wrong)",
         &line_driver,
         2880000,
         nullptr,
         std::nullopt});
    table.push_back(
        {0,
         {plain(K::CampaignFlow), with_text(K::GhostNamed, "recordholder"), plain(K::ReplayReproduces),
          plain(K::Music), plain(K::Ambience), plain(K::Voice), no_divergence},
         "campaign_solo",
         "from the menu, drive campaign track 0001 solo with no server, finish with a medal, take "
         "the finish menu's next track row to the next Easy track, and come back to the menu, "
         "which shows the time",
         &campaign_driver,
         24000,
         &campaign_keys,
         std::nullopt});
    Assertion raced = plain(K::GhostsRaced);
    raced.ghosts = {GhostWanted{true, std::nullopt}, GhostWanted{false, "recordholder"},
                    GhostWanted{true, std::nullopt}};
    table.push_back(
        {0,
         {raced, no_divergence},
         "ghost_switch",
         "drive campaign track 0001, where this computer holds an own best and the service holds "
         "the record (someone else's run, as fast as the author's drive), with Race against on "
         "Your own ghost: switch it to the fastest ghost on the pause menu, go back to the race "
         "and restart with the restart key, and the record drives beside the car under its "
         "holder's name, then switch back to Your own ghost and the own best drives again with no "
         "name",
         &campaign_driver_restarting,
         16000,
         &ghost_switch_keys,
         std::nullopt});
    table.push_back(
        {0,
         {plain(K::RefetchesTrack), plain(K::SurfaceDetail), no_divergence},
         "track_refetch",
         "start with another build of the campaign's first track than the records service holds, "
         "see the game download the service's build and start the track again on it, drive it to "
         "the finish on the author recording that came with it, with no warning that the run will "
         "not be recorded, and see the finish recorded (runs in a copy of the game folder)",
         &campaign_driver,
         16000,
         nullptr,
         std::nullopt});
    table.push_back(
        {0,
         {plain(K::FetchesTrack), no_divergence},
         "fresh_install",
         "start a game from a folder holding only what the download ships and no track, sign in, "
         "see the menu, fetch the campaign's first track from the website, drive it to the finish "
         "on the author recording that came with it, and see the finish recorded",
         &campaign_driver,
         16000,
         nullptr,
         std::nullopt});
    table.push_back(
        {0,
         {},
         "fresh_install_missing",
         "the download with one of the files the game reads while it runs taken out: the game must "
         "refuse to start and name the file (the harness judges it, since the game never gets as "
         "far as this scenario)",
         &campaign_driver,
         6000,
         nullptr,
         std::nullopt});
    table.push_back({std::nullopt,
                     {connected, plain(K::CarLooksLive), no_divergence},
                     "car_looks",
                     "sit on the start while whole car looks go on one after another (finishes, patterns, "
                     "bands and pinstripes, decals of every shape and projection, plate colours, underglow, "
                     "the flag on its mast, helmet colours), see the car being driven wear each at once, and "
                     "photograph each under the orbit camera",
                     &parked,
                     car_looks_limit_ticks(),
                     nullptr,
                     std::nullopt});
    return table;
}

std::vector<Scenario> room_scenarios() {
    Assertion room = plain(AssertionKind::Room);
    // The standings' totals after each race, by the rounds room's points
    // table for five entrants (a field multiplier of 1, as for any field of
    // up to ten: podium points 3, 2 and 1 times the multiplier, one for each
    // driver beaten and one for the finish), against four rivals who finish
    // on the silver recording in 18.08 s. Race 1: the refused restart sends
    // the car back to the start once it has raced a second (201 to 361
    // racing ticks, by where the frame's ticks fall), the walk holds it there
    // 0.6 s as the countdown held it and drives the gold recording (15.33 s)
    // on from its green light, and the car finishes on its line in 16.94 s
    // to 17.74 s, ahead of the four: place 1, 3 x 1 + 4 + 1 = 8. Race 2 is
    // won from the start in 15.33 s: 8 more, 16. Race 3 is sat out: 16.
    room.points = {8, 16, 16};
    return {
        Scenario{std::nullopt,
                 {plain(AssertionKind::Connected), plain(AssertionKind::NoDivergence), room},
                 "rounds_room",
                 "in the rounds room from three races before the slot's end: on the grid with the others, "
                 "points by place for two races driven with the gold recording against drivers of known "
                 "pace, the first after a restart refused mid-race sent the car back to the start, from "
                 "where the recording drives it again from its green light to the finish, every checkpoint "
                 "passed in each, the third sat out and shown as not finished, then the next track's "
                 "warm-up",
                 &parked,
                 720000,
                 nullptr,
                 false}};
}

std::vector<std::string> list_scenarios() {
    std::vector<std::string> names;
    for (const Scenario& s : scenarios()) names.emplace_back(s.name);
    for (const Scenario& s : room_scenarios()) names.emplace_back(s.name);
    return names;
}

std::optional<Scenario> get_scenario(std::string_view wanted) {
    for (Scenario& s : scenarios())
        if (s.name == wanted) return std::move(s);
    for (Scenario& s : room_scenarios())
        if (s.name == wanted) return std::move(s);
    return std::nullopt;
}

bool wants_orbit_camera(const Scenario& scenario) {
    return scenario.asserts(AssertionKind::MirrorBall) || scenario.asserts(AssertionKind::CarLooksLive);
}

}  // namespace client::scenario
