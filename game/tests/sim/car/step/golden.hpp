#pragma once
// Golden chains of the car step: per-tick car-state hashes of a scripted
// drive, kept as one hexadecimal number a line under game/tests/golden/ and
// rewritten only when VELARKIN_REGENERATE_GOLDEN=1.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "game/sim/car/step/step.hpp"
#include "game/sim/collision/faces4.hpp"

namespace game::sim::car::step::testing {

inline std::string golden_file(const std::string& name) {
    return std::string(VELARKIN_SOURCE_DIR) + "/game/tests/golden/" + name;
}

inline bool regenerating_golden() {
    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    return regenerate != nullptr && std::string(regenerate) == "1";
}

// Debug and sanitizer builds check the chains over a shorter stretch.
#ifdef NDEBUG
inline constexpr std::size_t checked_share = 1;
#else
inline constexpr std::size_t checked_share = 2;
#endif

inline std::vector<std::uint64_t> read_chain(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::uint64_t> chain;
    std::string line;
    while (std::getline(in, line)) chain.push_back(std::stoull(line, nullptr, 16));
    return chain;
}

inline void write_chain(const std::string& path, const std::vector<std::uint64_t>& chain) {
    std::ofstream out(path);
    for (std::uint64_t h : chain) out << fmt::format("{:016x}\n", h);
}

// The first tick at which the chains part (the shorter length when one is a
// prefix of the other).
inline std::size_t first_difference(const std::vector<std::uint64_t>& a,
                                    const std::vector<std::uint64_t>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

// The chain of a golden drive against the committed chain of its `full`
// ticks at `path`, as far as the chain goes; or, when regenerating, the
// chain written there instead. True when it was written (the test skips).
inline bool written_or_checked(const std::string& path, const std::vector<std::uint64_t>& chain,
                               std::size_t full) {
    if (regenerating_golden()) {
        write_chain(path, chain);
        return true;
    }
    const std::vector<std::uint64_t> golden = read_chain(path);
    EXPECT_EQ(golden.size(), full) << "no golden chain at " << path;
    if (golden.size() == full) {
        EXPECT_EQ(first_difference(chain, golden), chain.size()) << "the chain parts at this tick";
    }
    return false;
}

// Runs `chain_of(ticks)` with the hull search forced onto the pool under 1,
// 2 and all threads, forced sequential, and through the two-lane tyre form
// (the default build takes the AVX2 form where the processor has it): each
// must give the first `ticks` hashes of `expected`.
inline void expect_same_on_every_path(
    const std::vector<std::uint64_t>& expected, std::size_t ticks,
    const std::function<std::vector<std::uint64_t>(std::size_t)>& chain_of) {
    ASSERT_GE(expected.size(), ticks);
    const std::vector<std::uint64_t> head(expected.begin(),
                                          expected.begin() + static_cast<std::ptrdiff_t>(ticks));
    const auto check = [&](const std::string& what) {
        EXPECT_EQ(first_difference(chain_of(ticks), head), ticks) << what;
    };
    for (const int threads : {1, 2, tbb::this_task_arena::max_concurrency()}) {
        tbb::task_arena arena(threads);
        arena.execute([&] {
            force_hull_search(HullSearch::parallel);
            check(fmt::format("hull search on the pool, {} threads", threads));
            force_hull_search(HullSearch::automatic);
        });
    }
    force_hull_search(HullSearch::sequential);
    check("hull search forced sequential");
    force_hull_search(HullSearch::automatic);
    collision::force_two_lane_form(true);
    check("two-lane tyre form");
    collision::force_two_lane_form(false);
}

}  // namespace game::sim::car::step::testing
