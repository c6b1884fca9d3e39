#include "client/scenario/runner.hpp"

#include "common/panic.hpp"

namespace client::scenario {

void ScenarioRunner::start_line(std::filesystem::path map, std::shared_ptr<const game::track::Track> track,
                                game::sim::car::CarParams params, bool learn) {
    if (line_thread) {
        line_thread->wait();
        line_thread.reset();
    }
    line_track = track;
    line_thread = std::async(std::launch::async, [loader = line_loader, map = std::move(map),
                                                  track = std::move(track), params = std::move(params),
                                                  learn]() { return loader(map, *track, params, learn); });
}

bool ScenarioRunner::line_ready() {
    if (!line_thread) return true;
    if (line_thread->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    line = line_thread->get();
    line_thread.reset();
    line_track.reset();
    return true;
}

void ScenarioRunner::count_tick() {
    if (ticks_counted == std::numeric_limits<std::uint64_t>::max())
        common::panic("attempt to add with overflow");
    ticks_counted += 1;
}

// The key that opens the menu ends the walk in the update it is pressed,
// before anything is drawn: a scenario judging that menu waits for it.
bool walk_judged(ScenarioRunner& r, double now) {
    if (!r.facts.walk_done) return false;
    const bool menu = r.scenario.asserts(AssertionKind::CampaignFlow);
    const bool room_line = r.scenario.asserts(AssertionKind::Room);
    if (!menu && !room_line) return true;
    if (!r.walk_done_at) r.walk_done_at = now;
    const bool drawn = (!menu || r.menu_drawn_after_walk) && (!room_line || r.room_line_after_walk);
    return drawn || now - *r.walk_done_at >= MENU_AWAITED_S;
}

}  // namespace client::scenario
