// Learns a map's racing lines with the pilot and writes its author and medal
// replays beside the map:
//
//   learn_map data/maps/<track>
//
// author.replay is the fastest clean drive of the 49 skills over every route;
// medals.json holds its time in whole milliseconds, rounded up; gold, silver
// and bronze.replay are the fastest clean drives at 11/10, 5/4 and 3/2 of it
// or slower, from the pool or else driven again with the throttle held
// lower. A medal even the lowest throttle is too fast for is left out.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/atomic_file.hpp"
#include "game/pilot/drive.hpp"
#include "game/race/replay/replay.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"
#include "game/wire/version.hpp"

namespace {

using namespace game;

int fail(const std::string& message) {
    std::fprintf(stderr, "learn_map: %s\n", message.c_str());
    return 1;
}

std::string skill_text(const std::optional<pilot::Skill>& skill) {
    if (!skill) return "the plain drive";
    return fmt::format("corners {} braking {} racing line {} lane {}", skill->corners.to_f64(),
                       skill->braking.to_f64(), skill->racing_line.to_f64(), skill->lane.to_f64());
}

common::Result<void> save(const pilot::Drive& drive, const track::Track& track,
                          const std::filesystem::path& path) {
    const auto replay =
        race::Replay::of_run(drive.run, track, "gt_v10", "pilot", wire::build_id(), drive.inputs);
    return replay.save(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: learn_map <map folder>");
    const std::filesystem::path folder = argv[1];
    auto track = track::Track::load(folder / "map.glb");
    if (!track) return fail(track.error().message);
    auto routes = pilot::routes_beside_map(folder);
    if (!routes) return fail(fmt::format("there is no racing_line.json in {}", folder.string()));
    if (!*routes) return fail(routes->error().message);
    const auto params = sim::car::CarParams::gt_v10();

    const auto start = std::chrono::steady_clock::now();
    auto learned = pilot::learn_map(**routes, *track, params);
    if (!learned) return fail(learned.error().message);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("learned %s in %.2f s: route %zu \"%s\", %s\n", track->name.c_str(), secs, learned->route,
                (**routes)[learned->route].name.c_str(), skill_text(learned->driver.skill).c_str());

    auto drives = pilot::map_drives(*learned, *track, params);
    if (!drives) return fail(drives.error().message);
    const auto author_units = drives->author.finish->units;
    if (auto saved = save(drives->author, *track, folder / "author.replay"); !saved)
        return fail(saved.error().message);
    const nlohmann::json medals = {{"author_ms", (author_units + 9) / 10}};
    if (auto written = common::write_file_atomic(folder / "medals.json", medals.dump(2) + "\n"); !written)
        return fail(written.error().message);
    std::printf("author %s\n", race::format_time(*drives->author.finish).c_str());
    for (const auto& medal : drives->medals) {
        if (!medal.drive) {
            std::printf(
                "the %s replay is left out: even with the throttle held to 0.30 the pilot finishes "
                "faster than %s\n",
                medal.name.c_str(), race::format_time(medal.at_least).c_str());
            continue;
        }
        if (auto saved = save(*medal.drive, *track, folder / (medal.name + ".replay")); !saved)
            return fail(saved.error().message);
        std::printf(
            "%s %s (at least %s)%s\n", medal.name.c_str(), race::format_time(*medal.drive->finish).c_str(),
            race::format_time(medal.at_least).c_str(),
            medal.throttle_cap ? fmt::format(", the throttle held to {:.2f}", *medal.throttle_cap).c_str()
                               : "");
    }
    return 0;
}
