#pragma once
// Two steps of the road reading, open to tests: threading the gaps between
// loose bodies standing on the road, and smoothing the racing line inside
// the room the reading left.

#include <cstddef>
#include <span>
#include <vector>

#include "game/pilot/line.hpp"

namespace game::pilot::road {

// Along points first to last the car's centre passes the bodies while its
// offset along the sides lies within lo to hi.
struct Gap {
    std::size_t first = 0;
    std::size_t last = 0;
    Fixed lo;
    Fixed hi;
    friend bool operator==(const Gap&, const Gap&) = default;
};

// What the gap steps read and narrow. The drawn geometry is the line's;
// `distance` runs along it from point 0.
struct GapWork {
    const Line& line;
    std::span<const Fixed> distance;
    const std::vector<bool>& pinned;
    Fixed half_width;
    std::vector<Room>& road_room;
    std::vector<Room>& room;
    std::vector<Fixed>& gap_pulls;
};

// The gaps through the track's loose bodies (those of "catapult" pieces
// aside), in line order.
std::vector<Gap> find_gaps(const GapWork& work, const track::Track& track);

// Narrows the rooms towards each gap that can be reached, from up to 160 m
// before it to 40 m after, and writes the pulls towards gaps off the drawn
// line. Gaps too far aside, or too close to a pinned point to move over at
// 1 in 20, are dropped.
void apply_gaps(const GapWork& work, std::span<const Gap> gaps);

// The points the smoothing moves at one stride: 0, stride, 2·stride … up to
// the last point, which an open line always ends with.
std::vector<std::size_t> smoothing_nodes(std::size_t stride, std::size_t n, bool closed);

// The racing line's lateral offsets: coarse to fine, each point moved within
// its bounds so that the sideways bend changes evenly along the line.
std::vector<Fixed> smoothed_offsets(std::span<const Vec3> bases, std::span<const Vec3> ups,
                                    std::span<const Vec3> acrosses, std::span<const Room> bounds,
                                    bool closed);

}  // namespace game::pilot::road
