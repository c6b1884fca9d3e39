// The drives a map's author and medal replays are made from: the kept drive,
// and for each medal the fastest clean drive at least its share slower.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <fmt/format.h>

#include "game/pilot/drive.hpp"

namespace game::pilot {

namespace {

// 0.95, 0.90 … 0.30.
std::vector<float> throttle_caps() {
    std::vector<float> caps;
    for (int percent = 95; percent >= 30; percent -= 5) caps.push_back(static_cast<float>(percent) / 100.0f);
    return caps;
}

}  // namespace

common::Result<MapDrives> map_drives(const Learned& learned, const track::Track& track,
                                     const sim::car::CarParams& params) {
    const Drive& author = learned.driver.drive;
    if (!author.clean || !author.finish)
        return common::fail(
            fmt::format("no skill of the pilot finished {} cleanly: there is no author drive", track.name));
    struct Ratio {
        const char* name;
        std::uint64_t num, den;
    };
    constexpr Ratio ratios[] = {{"gold", 11, 10}, {"silver", 5, 4}, {"bronze", 3, 2}};
    MapDrives out{author, {}};
    for (const Ratio& r : ratios) {
        MedalDrive medal{r.name, author.finish->scaled(r.num, r.den), std::nullopt, std::nullopt};
        for (const Pooled& p : learned.others)
            if (p.drive.clean && *p.drive.finish >= medal.at_least) {
                medal.drive = p.drive;
                break;
            }
        out.medals.push_back(std::move(medal));
    }

    // The kept line driven again with the throttle held lower, only when the
    // pool has no drive slow enough for some medal.
    const bool wanted =
        std::any_of(out.medals.begin(), out.medals.end(), [](const MedalDrive& m) { return !m.drive; });
    if (!wanted) return out;
    const auto caps = throttle_caps();
    std::vector<Drive> capped(caps.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, caps.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              capped[i] = drive_track_with(Pilot(learned.driver.skill), params, track,
                                                           learned.driver.line, pool_time_limit_secs,
                                                           pool_off_line, &race::tick, caps[i]);
                      });
    for (MedalDrive& medal : out.medals) {
        if (medal.drive) continue;
        for (std::size_t i = 0; i < caps.size(); ++i)
            if (capped[i].clean && *capped[i].finish >= medal.at_least) {
                medal.drive = capped[i];
                medal.throttle_cap = caps[i];
                break;
            }
    }
    return out;
}

}  // namespace game::pilot
