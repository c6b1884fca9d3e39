#include "client/session/shown_cars/shown_cars.hpp"

#include <algorithm>

namespace client::session::shown_cars {

namespace {

struct Near {
    std::uint32_t key = 0;
    std::uint32_t id = 0;
};

const Shown* find(const ShownCars& shown, std::uint32_t id) {
    for (const Shown& car : shown.cars)
        if (car.id == id) return &car;
    return nullptr;
}

bool is_candidate(std::span<const Car> candidates, std::uint32_t id) {
    return std::any_of(candidates.begin(), candidates.end(), [id](const Car& c) { return c.id == id; });
}

// Nearest first; a car already shown counts 15 nearer, so the choice does
// not flicker between two cars at about the same distance.
std::vector<Near> sorted(std::vector<Near> cars) {
    std::stable_sort(cars.begin(), cars.end(), [](const Near& a, const Near& b) {
        return a.key != b.key ? a.key < b.key : a.id < b.id;
    });
    return cars;
}

}  // namespace

std::vector<Car> candidates(std::span<const std::uint32_t> players, std::optional<std::uint32_t> own,
                            std::optional<std::span<const game::wire::messages::StandingRow>> standings,
                            const std::map<std::uint32_t, std::uint32_t>& progress) {
    using Kind = game::wire::messages::DriverStatus::Kind;
    std::vector<Car> cars;
    for (const std::uint32_t id : players) {
        if (own && id == *own) continue;
        bool left_out = false;
        if (standings)
            for (const auto& row : *standings)
                if (row.player.value == id &&
                    (row.status.kind == Kind::Watching || row.status.kind == Kind::KnockedOut))
                    left_out = true;
        if (left_out) continue;
        const auto found = progress.find(id);
        cars.push_back({id, found == progress.end() ? 0u : found->second});
    }
    return cars;
}

std::optional<std::size_t> limit(std::uint32_t cars_shown, bool watching) {
    if (cars_shown == 0) return std::nullopt;
    const std::uint64_t n = watching ? 5ull * cars_shown : cars_shown;
    return static_cast<std::size_t>(std::min<std::uint64_t>(n, MOST_SHOWN));
}

ShownCars pick(std::span<const Car> candidates, std::uint32_t reference, std::optional<std::uint32_t> watched,
               std::optional<std::size_t> limit, const ShownCars& current, float now) {
    std::vector<std::uint32_t> chosen;
    if (!limit || *limit >= candidates.size()) {
        for (const Car& car : candidates) chosen.push_back(car.id);
    } else {
        const std::size_t n = *limit;
        const auto offer = [&](std::uint32_t id) {
            if (chosen.size() >= n) return;
            if (std::find(chosen.begin(), chosen.end(), id) == chosen.end()) chosen.push_back(id);
        };
        if (watched && is_candidate(candidates, *watched)) offer(*watched);
        if (!candidates.empty()) {
            const Car* leader = &candidates.front();
            for (const Car& car : candidates)
                if (car.progress > leader->progress ||
                    (car.progress == leader->progress && car.id < leader->id))
                    leader = &car;
            offer(leader->id);
        }
        for (const Shown& car : current.cars)
            if (now - car.since < KEEP_NEW_S && is_candidate(candidates, car.id)) offer(car.id);

        std::vector<Near> ahead, behind;
        for (const Car& car : candidates) {
            const std::uint32_t distance =
                car.progress > reference ? car.progress - reference : reference - car.progress;
            const std::uint32_t key = find(current, car.id) ? (distance > 15 ? distance - 15 : 0) : distance;
            (car.progress > reference ? ahead : behind).push_back({key, car.id});
        }
        ahead = sorted(std::move(ahead));
        behind = sorted(std::move(behind));
        const std::size_t k = n > chosen.size() ? n - chosen.size() : 0;
        std::size_t a = k, b = 0;
        if (k >= 2) {
            b = (k + 4) / 5;
            a = k - b;
        }
        const auto offer_range = [&](const std::vector<Near>& cars, std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < std::min(to, cars.size()); ++i) offer(cars[i].id);
        };
        offer_range(ahead, 0, a);
        offer_range(behind, 0, b);
        if (k >= 2) {
            offer_range(ahead, a, ahead.size());
            offer_range(behind, b, behind.size());
        } else {
            // A single place goes ahead; only with nobody ahead to the nearest behind.
            offer_range(ahead, a, ahead.size());
            offer_range(behind, 0, behind.size());
        }
    }
    ShownCars next;
    for (const std::uint32_t id : chosen) {
        const Shown* kept = find(current, id);
        next.cars.push_back({id, kept ? kept->since : now});
    }
    return next;
}

std::vector<std::uint32_t> ids(const ShownCars& shown) {
    std::vector<std::uint32_t> out;
    out.reserve(shown.cars.size());
    for (const Shown& car : shown.cars) out.push_back(car.id);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace client::session::shown_cars
