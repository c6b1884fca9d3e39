#include "client/scenario/scripted_drive.hpp"

#include <memory>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/scenario/catalogue.hpp"
#include "client/scenario/drivers.hpp"
#include "client/scenario/racing_line.hpp"
#include "common/panic.hpp"
#include "game/pilot/pilot.hpp"
#include "game/track/track.hpp"

namespace client::scenario {

namespace {

constexpr const char* TEST_TRACK = "data/maps/test_loop/map.glb";

// What the driver keeps from tick to tick: the line it follows and the pilot.
struct Driving {
    Scenario scenario;
    std::optional<RacingLine> line;
    game::pilot::Pilot pilot;
    game::sim::car::CarParams car;
};

}  // namespace

client::audio::render::ScriptedSource scripted_source(const std::string& name) {
    std::optional<Scenario> found = get_scenario(name);
    if (!found) common::panic(fmt::format("unknown scenario '{}'. Known: {}", name, list_scenarios()));
    auto loaded = game::track::Track::load(TEST_TRACK);
    if (!loaded) common::panic(loaded.error().message);
    auto track = std::make_shared<const game::track::Track>(std::move(*loaded));

    auto driving = std::make_shared<Driving>();
    driving->scenario = *found;
    driving->car = game::sim::car::CarParams::gt_v10();
    // The line the game itself would learn for the scenario's run.
    driving->line = RacingLine::load(TEST_TRACK, *track, driving->car, true);

    client::audio::render::ScriptedSource source;
    source.label = client::audio::render::scenario_label(found->name, found->ticks, "test_loop");
    source.track = track;
    source.car = driving->car;
    source.ticks = found->ticks + client::audio::render::SCENARIO_TAIL_TICKS;
    source.controls = [driving](const game::race::RunState& run) {
        if (!driving->scenario.driver) return game::sim::Controls{};
        DriveContext context{
            driving->line ? &*driving->line : nullptr, run, driving->car, driving->pilot, {}};
        return driving->scenario.driver(context);
    };
    return source;
}

}  // namespace client::scenario
