#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "game/sim/collision/cleaning.hpp"
#include "game/sim/collision/large_pages.hpp"

namespace game::sim::collision {

namespace {

// Corners match only when they are bit for bit the same: −0.0 and +0.0
// differ.
bool same_corner(const Vec3& p, const Vec3& q) {
    return p.x.to_bits() == q.x.to_bits() && p.y.to_bits() == q.y.to_bits() && p.z.to_bits() == q.z.to_bits();
}

// Edge k of a triangle runs from corner k to corner k + 1; an edge is the
// same edge in either direction.
bool same_edge(const Triangle& t, std::uint32_t k, const Triangle& u, std::uint32_t j) {
    const Vec3& p = t.corner(static_cast<int>(k));
    const Vec3& q = t.corner(static_cast<int>((k + 1) % 3));
    const Vec3& r = u.corner(static_cast<int>(j));
    const Vec3& s = u.corner(static_cast<int>((j + 1) % 3));
    return (same_corner(p, r) && same_corner(q, s)) || (same_corner(p, s) && same_corner(q, r));
}

std::uint64_t finish(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

// A corner's hash, of its bits.
std::uint64_t corner_hash(const Vec3& v) {
    return finish(v.x.to_bits() * 0x9E3779B97F4A7C15ull ^ v.y.to_bits() * 0xC2B2AE3D27D4EB4Full ^
                  v.z.to_bits() * 0x165667B19E3779F9ull);
}

// An edge's hash, the same in either direction: equal edges get equal
// hashes (others may too; they are told apart corner by corner).
std::uint64_t edge_hash(std::uint64_t p, std::uint64_t q) {
    return finish(std::min(p, q) * 0xD6E8FEB86659FD93ull + std::max(p, q));
}

// An edge's hash beside its number (triangle × 3 + edge), to be grouped.
struct EdgeEntry {
    std::uint64_t hash;
    std::uint32_t edge;
};

// Neighbours closer to parallel than this share a flat edge.
constexpr Fixed flat_alignment(0.9999);

// Links the edges of one run of equal hashes in a ring: each edge names the
// next, the last the first; an edge alone names itself.
void link_run(std::span<const EdgeEntry> run, std::span<std::uint32_t> next) {
    for (std::size_t k = 0; k < run.size(); ++k) next[run[k].edge] = run[(k + 1) % run.size()].edge;
}

// Whether edge k of triangle t is flat: another triangle in its ring has the
// same edge (corners bit for bit) and lies parallel or antiparallel to it.
// The answer does not depend on the order of the ring.
bool is_flat(std::span<const Triangle> triangles, std::span<const std::uint32_t> next, std::uint32_t edge) {
    const std::uint32_t t = edge / 3;
    const Triangle& own = triangles[t];
    for (std::uint32_t other = next[edge]; other != edge; other = next[other]) {
        if (other / 3 == t) continue;
        const Triangle& u = triangles[other / 3];
        if (same_edge(own, edge % 3, u, other % 3) && u.normal.dot(own.normal).abs() > flat_alignment) return true;
    }
    return false;
}

}  // namespace

void mark_edges(std::span<Triangle> triangles) {
    const std::size_t edges = triangles.size() * 3;
    if (edges == 0) return;
    // The lists below are not cleared first: each entry is written once
    // before it is read.
    const LargeBuffer<std::uint64_t> hash_list(edges);
    const std::span<std::uint64_t> hashes(hash_list.data, edges);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 1024),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t t = range.begin(); t != range.end(); ++t) {
                              const Triangle& tri = triangles[t];
                              const std::uint64_t a = corner_hash(tri.a);
                              const std::uint64_t b = corner_hash(tri.b);
                              const std::uint64_t c = corner_hash(tri.c);
                              hashes[t * 3 + 0] = edge_hash(a, b);
                              hashes[t * 3 + 1] = edge_hash(b, c);
                              hashes[t * 3 + 2] = edge_hash(c, a);
                          }
                      });

    // Equal edges have equal hashes: grouped into buckets by the hash's top
    // bits (a few edges a bucket), then each bucket ordered by the whole
    // hash, so that equal hashes lie side by side.
    int bucket_bits = 1;
    while (bucket_bits < 22 && (std::size_t{1} << (bucket_bits + 2)) < edges) ++bucket_bits;
    const std::size_t buckets = std::size_t{1} << bucket_bits;
    const auto bucket_of = [&](std::uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - bucket_bits)); };
    std::vector<std::uint32_t> starts(buckets + 1, 0);
    for (const std::uint64_t h : hashes) ++starts[bucket_of(h) + 1];
    for (std::size_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
    const LargeBuffer<EdgeEntry> grouped(edges);
    {
        std::vector<std::uint32_t> at(starts.begin(), starts.end() - 1);
        for (std::size_t e = 0; e < edges; ++e) {
            grouped.data[at[bucket_of(hashes[e])]++] = {hashes[e], static_cast<std::uint32_t>(e)};
        }
    }

    // Each bucket ordered by hash, and each run of equal hashes linked in a
    // ring; a bucket writes only its own edges' links.
    const LargeBuffer<std::uint32_t> ring(edges);
    const std::span<std::uint32_t> next(ring.data, edges);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, buckets, 256), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t b = range.begin(); b != range.end(); ++b) {
            const std::span<EdgeEntry> bucket(grouped.data + starts[b], starts[b + 1] - starts[b]);
            if (bucket.size() > 16) {
                std::sort(bucket.begin(), bucket.end(), [](const EdgeEntry& l, const EdgeEntry& r) { return l.hash < r.hash; });
            } else {
                for (std::size_t k = 1; k < bucket.size(); ++k) {
                    const EdgeEntry e = bucket[k];
                    std::size_t j = k;
                    for (; j > 0 && e.hash < bucket[j - 1].hash; --j) bucket[j] = bucket[j - 1];
                    bucket[j] = e;
                }
            }
            for (std::size_t run = 0; run < bucket.size();) {
                std::size_t end = run + 1;
                while (end < bucket.size() && bucket[end].hash == bucket[run].hash) ++end;
                link_run(bucket.subspan(run, end - run), next);
                run = end;
            }
        }
    });

    // Judged in triangle order: a mesh's neighbours mostly lie near each
    // other in its list, so the triangles compared are mostly at hand.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 4096),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t t = range.begin(); t != range.end(); ++t) {
                              for (std::uint32_t k = 0; k < 3; ++k) {
                                  const auto edge = static_cast<std::uint32_t>(3 * t + k);
                                  triangles[t].sharp[k] = !is_flat(triangles, next, edge);
                              }
                          }
                      });
}

}  // namespace game::sim::collision
