#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "game/sim/collision/cleaning.hpp"

namespace game::sim::collision {

namespace {

// A corner by the exact bits of its coordinates: −0.0 and +0.0 differ, and
// corners match only when they are bit for bit the same.
using CornerBits = std::array<std::uint64_t, 3>;

CornerBits bits(const Vec3& v) {
    return {v.x.to_bits(), v.y.to_bits(), v.z.to_bits()};
}

// An edge as its two corners, the smaller first, so that either direction
// gives the same key.
struct EdgeKey {
    CornerBits low;
    CornerBits high;
    friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};

EdgeKey key_of(const Triangle& t, std::uint32_t edge) {
    CornerBits p = bits(t.corner(static_cast<int>(edge)));
    CornerBits q = bits(t.corner(static_cast<int>((edge + 1) % 3)));
    if (q < p) std::swap(p, q);
    return {p, q};
}

std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
    h ^= word + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

std::uint64_t hash_of(const EdgeKey& key) {
    std::uint64_t h = 0;
    for (const std::uint64_t w : key.low) h = mix(h, w);
    for (const std::uint64_t w : key.high) h = mix(h, w);
    return h;
}

// A small entry to sort: equal edges get equal hashes and so end up side by
// side; the exact keys are compared only inside a run of equal hashes.
struct EdgeEntry {
    std::uint64_t hash;
    std::uint32_t triangle;
    std::uint32_t edge;

    friend bool operator<(const EdgeEntry& l, const EdgeEntry& r) {
        if (l.hash != r.hash) return l.hash < r.hash;
        if (l.triangle != r.triangle) return l.triangle < r.triangle;
        return l.edge < r.edge;
    }
};

// Neighbours closer to parallel than this share a flat edge.
constexpr Fixed flat_alignment(0.9999);

// Sets the flag of every edge in the runs that start within [from, to).
void flag_runs(std::span<Triangle> triangles, std::span<const EdgeEntry> edges, std::size_t from,
               std::size_t to) {
    for (std::size_t run = from; run < to;) {
        std::size_t end = run + 1;
        while (end < edges.size() && edges[end].hash == edges[run].hash) ++end;
        for (std::size_t i = run; i < end; ++i) {
            Triangle& t = triangles[edges[i].triangle];
            const EdgeKey key = key_of(t, edges[i].edge);
            bool flat = false;
            for (std::size_t j = run; j < end && !flat; ++j) {
                if (edges[j].triangle == edges[i].triangle) continue;
                const Triangle& u = triangles[edges[j].triangle];
                flat = key_of(u, edges[j].edge) == key && u.normal.dot(t.normal).abs() > flat_alignment;
            }
            t.sharp[edges[i].edge] = !flat;
        }
        run = end;
    }
}

}  // namespace

void mark_edges(std::span<Triangle> triangles) {
    std::vector<EdgeEntry> edges(triangles.size() * 3);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, triangles.size(), 1024),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t t = range.begin(); t != range.end(); ++t) {
                for (std::uint32_t k = 0; k < 3; ++k) {
                    edges[t * 3 + k] = {hash_of(key_of(triangles[t], k)), static_cast<std::uint32_t>(t), k};
                }
            }
        });
    // Sorting only brings equal edges together; the flags below do not
    // depend on the order inside a run.
    tbb::parallel_sort(edges.begin(), edges.end());

    // Each run of equal hashes is judged on its own, and each entry writes
    // only its own edge's flag; pieces of the list start at the start of a
    // run, so no run is shared between two of them.
    const auto run_start = [&](std::size_t at) {
        while (at > 0 && at < edges.size() && edges[at].hash == edges[at - 1].hash) ++at;
        return at;
    };
    constexpr std::size_t piece = 4096;
    const std::size_t pieces = (edges.size() + piece - 1) / piece;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pieces, 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t p = range.begin(); p != range.end(); ++p) {
                              const std::size_t from = run_start(p * piece);
                              const std::size_t to = run_start(std::min(edges.size(), (p + 1) * piece));
                              flag_runs(triangles, edges, from, to);
                          }
                      });
}

}  // namespace game::sim::collision
