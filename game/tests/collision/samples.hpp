#pragma once
// What the collision tests share: a triangle made where it is known to be
// valid, and the digest the golden and determinism tests take of a built
// world (FNV-1a over the bytes of each word, lowest byte first) and that
// digest over every number, flag and index of a built world.

#include <cstdint>

#include "game/sim/collision/triangle.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/surface_kind.hpp"

namespace game::sim::collision::testing {

inline Triangle record(Vec3 a, Vec3 b, Vec3 c, track::SurfaceKind s = track::SurfaceKind::Asphalt) {
    return *make_triangle(a, b, c, s);
}

class Digest {
public:
    void add(std::uint64_t word) {
        for (int i = 0; i < 8; ++i) {
            hash_ ^= (word >> (8 * i)) & 0xFF;
            hash_ *= 0x100000001B3ull;
        }
    }
    void add(Fixed x) { add(x.to_bits()); }
    void add(Vec3 v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

inline std::uint64_t world_digest(const BuiltWorld& built) {
    const CollisionWorld& w = built.world;
    Digest d;
    d.add(built.dropped);
    d.add(w.triangles.size());
    for (const Triangle& t : w.triangles) {
        d.add(t.a);
        d.add(t.b);
        d.add(t.c);
        d.add(t.normal);
        d.add(static_cast<std::uint64_t>(t.surface));
        d.add(static_cast<std::uint64_t>(t.sharp[0]) | t.sharp[1] << 1 | t.sharp[2] << 2);
    }
    for (const std::uint32_t i : w.order) d.add(i);
    for (const BvhNode& n : w.nodes) {
        d.add(n.min);
        d.add(n.max);
        d.add(n.first);
        d.add(n.count);
    }
    d.add(w.bounds.min);
    d.add(w.bounds.max);
    return d.value();
}

}  // namespace game::sim::collision::testing
