#include "game/race/circuit.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"

namespace game::race::circuit {
namespace {

constexpr std::uint64_t golden_gamma = 0x9e3779b97f4a7c15;
constexpr std::uint64_t weight = 1000;  // every track of a tier weighs the same

// The SplitMix64 output function; all arithmetic wraps.
constexpr std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

bool released(const std::string& id, const TierLists& tiers) {
    return std::any_of(tiers.begin(), tiers.end(), [&](const auto& list) {
        return std::find(list.begin(), list.end(), id) != list.end();
    });
}

}  // namespace

common::Result<void> check(std::span<const std::string> circuit, const TierLists& tiers) {
    if (circuit.size() != tiers.size()) {
        return common::fail(fmt::format("a circuit is {} tracks, not {}", tiers.size(), circuit.size()));
    }
    for (const std::string& id : circuit) {
        if (!released(id, tiers)) {
            return common::fail(fmt::format("track {} is not a released track", common::debug_quoted(id)));
        }
    }
    return {};
}

Circuit neutral(std::uint64_t day, const TierLists& tiers) {
    return weighted(day, tiers, [](const std::string&) { return weight; });
}

Circuit weighted(std::uint64_t day, const TierLists& pools,
                 const std::function<std::uint64_t(const std::string&)>& weight_of) {
    const std::uint64_t seed = mix(day + golden_gamma);
    Circuit picked;
    std::vector<std::uint64_t> weights;
    for (std::uint64_t t = 0; t < pools.size(); ++t) {
        const auto& list = pools[t];
        if (list.empty()) common::panic(fmt::format("tier {} has no tracks to pick from", t));
        weights.clear();
        std::uint64_t total = 0;
        for (const std::string& id : list) {
            weights.push_back(weight_of(id));
            total = common::checked_add(total, weights.back(), "a tier's total weight overflows");
        }
        if (total == 0) common::panic(fmt::format("the tracks of tier {} weigh nothing", t));
        std::uint64_t roll = mix((seed ^ t) + golden_gamma) % total;
        const std::string* pick = nullptr;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (weights[i] > roll) {
                pick = &list[i];
                break;
            }
            roll -= weights[i];
        }
        if (pick == nullptr) common::panic("a roll under the total weight lands on a track");
        picked.push_back(*pick);
    }
    return picked;
}

}  // namespace game::race::circuit
