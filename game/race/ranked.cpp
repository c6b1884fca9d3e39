#include "game/race/ranked.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/panic.hpp"

namespace game::race::ranked {
namespace {

// The rating window of a driver: 2.0, widened by 1.5 every ten seconds waited.
double window(std::uint64_t waited) {
    return static_cast<double>(waited / 10) * 1.5 + 2.0;
}

std::size_t needed_size(std::uint64_t waited) {
    if (waited < 60) return 4;
    if (waited < 90) return 3;
    return 2;
}

struct Candidate {
    std::size_t index = 0;
    double distance = 0.0;
};

std::uint32_t best_place(const std::vector<std::uint32_t>& places) {
    if (places.empty()) return std::numeric_limits<std::uint32_t>::max();
    return *std::min_element(places.begin(), places.end());
}

bool ranked_ahead(std::uint32_t points_j, const std::vector<std::uint32_t>& places_j, std::uint32_t points_i,
                  const std::vector<std::uint32_t>& places_i) {
    if (points_j != points_i) return points_j > points_i;
    const std::uint32_t best_j = best_place(places_j);
    const std::uint32_t best_i = best_place(places_i);
    if (best_j != best_i) return best_j < best_i;
    // The last race first; a list that runs out first is ahead.
    return std::lexicographical_compare(places_j.rbegin(), places_j.rend(), places_i.rbegin(),
                                        places_i.rend());
}

}  // namespace

std::vector<Group> group(std::span<const Waiting> queue) {
    const std::size_t n = queue.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (queue[a].waited != queue[b].waited) return queue[a].waited > queue[b].waited;
        return queue[a].name < queue[b].name;
    });

    std::vector<bool> taken(n, false);
    std::vector<Group> groups;
    std::vector<Candidate> candidates;
    for (std::size_t i : order) {
        if (taken[i]) continue;
        const double w = window(queue[i].waited);
        candidates.clear();
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i || taken[j]) continue;
            const double distance = std::fabs(queue[j].mu - queue[i].mu);
            // Not a number compares false: such a rating is never a candidate.
            if (distance <= w) candidates.push_back({j, distance});
        }
        std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
            if (std::isnan(a.distance) || std::isnan(b.distance)) common::panic("ratings are numbers");
            if (a.distance != b.distance) return a.distance < b.distance;
            return queue[a.index].name < queue[b.index].name;
        });

        Group members{i};
        for (std::size_t c = 0; c < candidates.size() && members.size() < 4; ++c) {
            members.push_back(candidates[c].index);
        }
        if (members.size() < needed_size(queue[i].waited)) continue;
        for (std::size_t member : members) taken[member] = true;
        std::sort(members.begin(), members.end());
        groups.push_back(std::move(members));
    }
    return groups;
}

std::vector<std::size_t> ranks(std::span<const std::uint32_t> points,
                               std::span<const std::vector<std::uint32_t>> places) {
    if (places.size() < points.size()) common::panic("every driver with points has a list of places");
    std::vector<std::size_t> result(points.size(), 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = 0; j < points.size(); ++j) {
            if (j != i && ranked_ahead(points[j], places[j], points[i], places[i])) ++result[i];
        }
    }
    return result;
}

}  // namespace game::race::ranked
