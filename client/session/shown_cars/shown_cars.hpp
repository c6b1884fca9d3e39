#pragma once
// The remote cars a room session draws: at most a dozen, and the room server
// is told which. Four times a second the choice is made again: the watched
// driver, the race leader, cars that only just appeared, then the cars
// nearest to the player along the track, more of them ahead than behind.
//
//   ShownCars next = pick(candidates, my_progress, watched, limit(12, false), shown, now);
//   if (changed(ids(next), sent)) send(ids(next));

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "game/wire/messages/standings.hpp"

namespace client::session::shown_cars {

// A candidate: the driver and how far along the track the driver is.
struct Car {
    std::uint32_t id = 0;
    std::uint32_t progress = 0;
};

// A shown car and the client time (`now`, s) it was first shown.
struct Shown {
    std::uint32_t id = 0;
    float since = 0.0f;
    bool operator==(const Shown&) const = default;
};

// In the order the cars were picked.
struct ShownCars {
    std::vector<Shown> cars;
    bool operator==(const ShownCars&) const = default;
};

// A car shown this recently stays shown.
inline constexpr float KEEP_NEW_S = 1.5f;
// The choice runs at most this often.
inline constexpr double PASS_S = 0.25;
// How many racing-line points past the last one found the next search looks.
inline constexpr std::size_t LINE_WINDOW = 400;
inline constexpr std::size_t MOST_SHOWN = 12;

// The drivers listed in the room, in list order, less the player and, when
// the standings are known, those watching or out in a round; each with the
// progress the room last gave (0 for none).
std::vector<Car> candidates(std::span<const std::uint32_t> players, std::optional<std::uint32_t> own,
                            std::optional<std::span<const game::wire::messages::StandingRow>> standings,
                            const std::map<std::uint32_t, std::uint32_t>& progress);

// How many cars may be shown: `cars_shown` while driving, five times it
// while watching the room, never more than a dozen; none for no limit (0).
std::optional<std::size_t> limit(std::uint32_t cars_shown, bool watching);

// The new shown list. With no limit, or one the candidates fit in, every
// candidate in candidate order. A car kept from `current` keeps its time.
ShownCars pick(std::span<const Car> candidates, std::uint32_t reference, std::optional<std::uint32_t> watched,
               std::optional<std::size_t> limit, const ShownCars& current, float now);

// The shown ids in ascending order, as the server is told them.
std::vector<std::uint32_t> ids(const ShownCars& shown);

}  // namespace client::session::shown_cars
