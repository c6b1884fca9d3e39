#pragma once
// The built-in scripted scenarios: a named run in which the game plays itself
// (a scripted driver at the wheel, scripted key presses), records facts while
// it runs and ends with one verdict line per assertion. The catalogue is read
// only by `--list-scenarios` and `--test-scenario`; normal play never sees it.
//
//   if (auto found = get_scenario("lap")) ...   // exact, case-sensitive
//   for (const auto& name : list_scenarios()) ...  // the table, then the rooms

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/sim/controls/controls.hpp"

namespace client::scenario {

// What a verdict checks; the order is also the order of their tags.
enum class AssertionKind : std::uint8_t {
    Connected,
    StayedAbove,
    Finished,
    FinishedUnderSecs,
    CheckpointsAtLeast,
    ServerVerified,
    NoDivergence,
    RoomName,
    TrackChangesAtLeast,
    DroveAfterTrackChange,
    RoomMenus,
    Room,
    ReplayReproduces,
    EffectExplained,
    SurfaceDetail,
    WheelEffects,
    WadingSpray,
    TyreMarks,
    ViewClear,
    GhostNamed,
    GhostsRaced,
    RefetchesTrack,
    FetchesTrack,
    CampaignFlow,
    CarLooksLive,
    Music,
    Ambience,
    Voice,
    MirrorBall,
};

std::string_view name(AssertionKind kind);

// A ghost a campaign scenario wants raced: the player's own best, or a kept
// run, under the given name when one is given.
struct GhostWanted {
    bool own = true;
    std::optional<std::string_view> name;
    bool operator==(const GhostWanted&) const = default;
};

// One assertion with its payload; only the fields of its kind are used.
struct Assertion {
    AssertionKind kind = AssertionKind::Connected;
    float value = 0.0f;       // StayedAbove (m), FinishedUnderSecs (s), DroveAfterTrackChange speed (m/s)
    std::uint32_t count = 0;  // the counts, and DroveAfterTrackChange's acked ticks
    std::string_view text;    // RoomName, GhostNamed, EffectExplained's effect kind
    std::vector<std::pair<std::string_view, std::string_view>> wheel_effects;  // (surface, stream)
    std::vector<std::string_view> surfaces;                                    // TyreMarks
    std::vector<std::uint32_t> points;                                         // Room: Rounds
    std::vector<GhostWanted> ghosts;                                           // GhostsRaced

    bool operator==(const Assertion&) const = default;
};

Assertion plain(AssertionKind kind);
Assertion with_value(AssertionKind kind, float value);
Assertion with_count(AssertionKind kind, std::uint32_t count);
Assertion with_text(AssertionKind kind, std::string_view text);

// The assertion's debug form: "CheckpointsAtLeast(3)", "RoomName(\"circuit\")",
// "FinishedUnderSecs(140.0)", "MirrorBall".
std::string debug(const Assertion& assertion);

// A 32-bit float in its debug form: always with a fractional part ("140.0").
std::string debug_float(float value);

struct DriveContext;
struct Keyboard;

using Driver = game::sim::Controls (*)(DriveContext&);
using KeyScript = void (*)(Keyboard&);

struct Scenario {
    std::optional<std::size_t> campaign_track;
    std::vector<Assertion> assertions;
    std::string_view name;
    std::string_view description;
    Driver driver = nullptr;
    std::uint64_t ticks = 0;  // 5 ms simulation ticks; the verdict is due 240 after
    KeyScript keys = nullptr;
    std::optional<bool> pretty;

    bool asserts(AssertionKind kind) const;
};

// The thirteen scenarios of the main table, built afresh, in table order.
std::vector<Scenario> scenarios();
// The scenarios played in a room of a room server: `rounds_room`.
std::vector<Scenario> room_scenarios();
// Every name: the main table's, then the rooms'.
std::vector<std::string> list_scenarios();
// The scenario of exactly this name (byte for byte), or none.
std::optional<Scenario> get_scenario(std::string_view name);

// The camera a scenario looks through when it photographs its car or rig.
bool wants_orbit_camera(const Scenario& scenario);

}  // namespace client::scenario
