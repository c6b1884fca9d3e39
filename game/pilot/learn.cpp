// Learning a map: every route's road read on a copy, each read line driven by
// the 49 skills of the pool, and the fastest clean drive kept with its line.
// The three levels (roads, pools, drives) each fill a presized vector in
// index order, so any number of threads gives the same choice.

#include <algorithm>
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "common/panic.hpp"
#include "game/pilot/drive.hpp"

namespace game::pilot {

namespace {

// Runs body(i) for every i below count on the data-parallel pool, one task
// per index: the work of each is a whole road reading or race.
template <class Body>
void each_in_parallel(std::size_t count, Body&& body) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i) body(i);
                      });
}

// The first refusal in index order, if any.
template <class T>
common::Result<void> first_refusal(const std::vector<common::Result<T>>& results) {
    for (const auto& result : results)
        if (!result) return std::unexpected(result.error());
    return {};
}

// The pool's fastest clean drive: the first of equals.
std::optional<std::size_t> best_of(const std::vector<Pooled>& pooled) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < pooled.size(); ++i) {
        const Drive& d = pooled[i].drive;
        if (!d.clean || !d.finish) continue;
        if (!best || *d.finish < *pooled[*best].drive.finish) best = i;
    }
    return best;
}

}  // namespace

std::vector<std::optional<Skill>> pool_skills() {
    struct Mix {
        double braking;
        double racing_line;
        double lane;
    };
    constexpr Mix mixes[] = {{0.4, 0.4, 0.0},  {0.4, 1.0, 0.0},  {1.0, 0.4, 0.0}, {1.0, 1.0, 0.0},
                             {1.25, 0.4, 0.0}, {1.25, 1.0, 0.0}, {1.0, 1.0, 0.5}, {1.0, 1.0, -0.5}};
    std::vector<std::optional<Skill>> skills;
    skills.emplace_back(std::nullopt);
    for (const double corners : {1.0, 1.15, 1.3, 1.45, 1.6, 1.75})
        for (const Mix& mix : mixes)
            skills.emplace_back(
                Skill{Fixed(corners), Fixed(mix.braking), Fixed(mix.racing_line), Fixed(mix.lane), 0.0f});
    return skills;
}

common::Result<std::vector<Pooled>> pool(const Line& line, std::span<const std::optional<Skill>> skills,
                                         const track::Track& track, const sim::car::CarParams& params,
                                         std::uint64_t time_limit_secs, Fixed off_line) {
    std::vector<common::Result<Pooled>> results(skills.size(), Pooled{});
    each_in_parallel(skills.size(), [&](std::size_t i) {
        const auto& skill = skills[i];
        if (!skill) {
            results[i] = Pooled{std::nullopt,
                                drive_track_with(Pilot(), params, track, line, time_limit_secs, off_line)};
            return;
        }
        auto skilled = Line::skilled(line, track, params, *skill);
        if (!skilled) {
            results[i] = std::unexpected(skilled.error());
            return;
        }
        results[i] =
            Pooled{skill, drive_track_with(Pilot(skill), params, track, *skilled, time_limit_secs, off_line)};
    });
    if (auto refused = first_refusal(results); !refused) return std::unexpected(refused.error());
    std::vector<Pooled> pooled;
    pooled.reserve(results.size());
    for (auto& result : results) pooled.push_back(std::move(*result));
    return pooled;
}

common::Result<Learned> learn_map(std::span<const RouteGuide> routes, const track::Track& track,
                                  const sim::car::CarParams& params) {
    return learn_map(routes, track, params, pool_skills());
}

common::Result<Learned> learn_map(std::span<const RouteGuide> routes, const track::Track& track,
                                  const sim::car::CarParams& params,
                                  std::span<const std::optional<Skill>> skills) {
    if (routes.empty()) common::panic("a map has a route");
    if (skills.empty()) common::panic("a pool has drivers");

    // Every route's road, each on its own copy.
    std::vector<Line> lines(routes.size());
    std::vector<common::Result<void>> read(routes.size());
    each_in_parallel(routes.size(), [&](std::size_t r) {
        lines[r] = routes[r].line;
        read[r] = Line::read_road(lines[r], track, params);
    });
    if (auto refused = first_refusal(read); !refused) return std::unexpected(refused.error());

    // Every route's pool.
    std::vector<common::Result<std::vector<Pooled>>> pools(routes.size(), std::vector<Pooled>{});
    each_in_parallel(routes.size(), [&](std::size_t r) {
        pools[r] = pool(lines[r], skills, track, params, pool_time_limit_secs, pool_off_line);
    });
    if (auto refused = first_refusal(pools); !refused) return std::unexpected(refused.error());

    // The route whose best drive is fastest, the first of equals; without a
    // clean drive anywhere, the route whose pool took the most checkpoints.
    std::optional<std::size_t> chosen;
    std::optional<std::size_t> chosen_best;
    for (std::size_t r = 0; r < routes.size(); ++r) {
        const auto best = best_of(*pools[r]);
        if (!best) continue;
        if (!chosen_best ||
            *(*pools[r])[*best].drive.finish < *(*pools[*chosen])[*chosen_best].drive.finish) {
            chosen = r;
            chosen_best = best;
        }
    }
    if (!chosen) {
        std::optional<std::uint64_t> most;
        for (std::size_t r = 0; r < routes.size(); ++r)
            for (const Pooled& p : *pools[r])
                if (!most || p.drive.checkpoints_taken > *most) {
                    most = p.drive.checkpoints_taken;
                    chosen = r;
                }
        if (!chosen) chosen = 0;
    }

    std::vector<Pooled> pooled = std::move(*pools[*chosen]);
    if (pooled.empty()) common::panic("a pool has drivers");
    std::size_t kept = 0;
    if (chosen_best) {
        kept = *chosen_best;
    } else {
        // The most checkpoints, then the furthest point: the last of equals.
        for (std::size_t i = 1; i < pooled.size(); ++i) {
            const Drive& d = pooled[i].drive;
            const Drive& k = pooled[kept].drive;
            if (d.checkpoints_taken > k.checkpoints_taken ||
                (d.checkpoints_taken == k.checkpoints_taken && d.index >= k.index))
                kept = i;
        }
    }

    Learned learned;
    learned.route = *chosen;
    Pooled kept_drive = std::move(pooled[kept]);
    pooled.erase(pooled.begin() + static_cast<std::ptrdiff_t>(kept));
    if (kept_drive.skill) {
        auto line = Line::skilled(lines[*chosen], track, params, *kept_drive.skill);
        if (!line) return std::unexpected(line.error());
        learned.driver = PoolDriver{kept_drive.skill, std::move(*line), std::move(kept_drive.drive)};
    } else {
        learned.driver = PoolDriver{std::nullopt, std::move(lines[*chosen]), std::move(kept_drive.drive)};
    }
    for (Pooled& p : pooled)
        if (p.drive.clean) learned.others.push_back(std::move(p));
    std::stable_sort(learned.others.begin(), learned.others.end(),
                     [](const Pooled& a, const Pooled& b) { return *a.drive.finish < *b.drive.finish; });
    return learned;
}

}  // namespace game::pilot
