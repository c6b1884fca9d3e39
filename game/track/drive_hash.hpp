#pragma once
// The drive hash: what a track does to a car, as one SHA-256 digest. Peers
// compare it, and a replay names the track it was driven on by it. It is
// taken over a fixed byte stream of the gathered content (triangles, start,
// gates, finish, pads, water, zones, air, movers, pieces and features) and
// nothing else: names, the sun and the looks of the map leave it unchanged.
//
// The stream's items: an integer is 8 bytes little-endian; a number the 8
// little-endian bytes of its double's bit pattern; a vector three numbers; a
// text its length as an integer, then its bytes; a label only its bytes; a
// list its count, then its items; a box centre, three axes and three half
// extents.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "game/sim/movers/profile.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/builder.hpp"
#include "game/track/obb.hpp"
#include "game/track/sha256.hpp"
#include "game/track/surfaced_triangle.hpp"

namespace game::track {

using DriveHash = Sha256Digest;

class DriveHasher {
public:
    // The drive hash of gathered content; only the builder is read.
    static DriveHash of(const Gathered& content);

    void bytes(std::span<const std::uint8_t> raw);
    void integer(std::uint64_t value);
    void number(sim::Fixed value);
    void vec3(sim::Vec3 v);
    void text(std::string_view value);
    void label(std::string_view word);
    void box(const Obb& b);
    // Count, then per triangle a, b, c and its surface's name.
    void triangles(std::span<const SurfacedTriangle> list);
    // Stage count, then per stage its word, ticks, target (not for a
    // hold), size (a shake's) and cycles (0 but for a shake).
    void profile(const sim::movers::Profile& p);

    DriveHash finish();

private:
    void flush();

    std::vector<std::uint8_t> pending_;
    Sha256 digest_;
};

}  // namespace game::track
