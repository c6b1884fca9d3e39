#include <algorithm>
#include <memory>
#include <numeric>
#include <type_traits>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "common/panic.hpp"
#include "game/sim/collision/cleaning.hpp"
#include "game/sim/collision/subdivision.hpp"
#include "game/sim/collision/world.hpp"

namespace game::sim::collision {

namespace {

// Whether the verdicts leave the world a triangle: a map can hold nothing but
// faces pressed flat against each other, and it is refused like any other.
bool leaves_any(const std::vector<Covering>& coverings) {
    return std::ranges::any_of(coverings, [](const Covering& c) {
        return c.verdict == Covering::Verdict::Keep ||
               (c.verdict == Covering::Verdict::Replace && !c.replacement.empty());
    });
}

common::Result<CollisionWorld> within_limit(CollisionWorld world) {
    if (world.triangles.size() < max_world_triangles) return world;
    return common::fail(
        fmt::format("a collision world holds fewer than {} triangles, and cleaning this one left {}",
                    max_world_triangles, world.triangles.size()));
}

void index(CollisionWorld& world, Records records);

// Room for n values that the caller makes, each exactly once, before any is
// read; they need no destruction.
template <class T>
struct Filled {
    static_assert(std::is_trivially_destructible_v<T>);
    explicit Filled(std::size_t n) : data(std::allocator<T>().allocate(n)), size(n) {}
    ~Filled() { std::allocator<T>().deallocate(data, size); }
    Filled(const Filled&) = delete;
    Filled& operator=(const Filled&) = delete;

    T* data;
    std::size_t size;
};

}  // namespace

common::Result<BuiltWorld> CollisionWorld::build(std::vector<track::SurfacedTriangle> input) {
    // Counted first, keeping nothing: triangles that would cut into more than
    // a world holds are refused before a single record is made.
    const auto pieces = subdivide(input, max_world_triangles, [](const track::SurfacedTriangle&) {});
    if (!pieces) return std::unexpected(pieces.error());

    std::vector<Triangle> records;
    records.reserve(static_cast<std::size_t>(*pieces));
    std::uint64_t dropped = 0;
    const auto cut = subdivide(std::move(input), max_world_triangles, [&](const track::SurfacedTriangle& t) {
        if (auto record = make_triangle(t.a, t.b, t.c, t.surface)) {
            records.push_back(*record);
        } else {
            ++dropped;
        }
    });
    if (!cut) return std::unexpected(cut.error());
    if (records.empty()) return common::fail("collision world has no valid triangles");

    CollisionWorld world = indexed(std::move(records), Records::Without);
    const std::vector<Covering> inside = inside_parts(world);
    if (!leaves_any(inside)) return common::fail("collision world has nothing but faces inside it");
    auto pressed = within_limit(lessened(std::move(world), inside, Records::Without));
    if (!pressed) return std::unexpected(std::move(pressed.error()));

    const std::vector<Covering> buried = buried_tops(*pressed);
    if (!leaves_any(buried)) return common::fail("collision world has nothing but faces inside it");
    auto cleaned = within_limit(lessened(std::move(*pressed), buried, Records::With));
    if (!cleaned) return std::unexpected(std::move(cleaned.error()));
    // A last pass that changed nothing hands its world back as it was.
    if (cleaned->ray.empty()) ray_tree(cleaned->nodes, cleaned->triangles, cleaned->order, cleaned->ray);

    mark_edges(cleaned->triangles);
    return BuiltWorld{std::move(*cleaned), dropped};
}

CollisionWorld CollisionWorld::hierarchy(std::vector<Triangle> triangles) {
    return indexed(std::move(triangles), Records::With);
}

CollisionWorld indexed(std::vector<Triangle> triangles, Records records) {
    CollisionWorld world;
    world.triangles = std::move(triangles);
    index(world, records);
    return world;
}

namespace {

// The tree over world.triangles, made in the lists the world already has:
// a world rebuilt after a cleaning pass reuses its old lists' memory.
void index(CollisionWorld& world, Records records) {
    const auto n = static_cast<std::uint32_t>(world.triangles.size());
    world.order.resize(n);
    std::iota(world.order.begin(), world.order.end(), 0u);
    world.nodes.clear();
    world.bounds = Box::empty();
    world.ray.nodes.clear();
    world.ray.leaves.clear();
    if (n == 0) return;

    // Made in place by the threads that fill them rather than cleared first
    // by one: fresh memory is slow to touch the first time.
    const Filled<Vec3> centroids(n);
    const Filled<Box> boxes(n);
    const Fixed third(0.3333333333333333);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, n, 1024),
                      [&](const tbb::blocked_range<std::uint32_t>& r) {
                          for (std::uint32_t i = r.begin(); i != r.end(); ++i) {
                              const Triangle& t = world.triangles[i];
                              std::construct_at(centroids.data + i, ((t.a + t.b) + t.c) * third);
                              std::construct_at(boxes.data + i, Box::around(t.a, t.b, t.c));
                          }
                      });
    build_recursive(world.nodes, world.order, {centroids.data, n}, {boxes.data, n}, 0, n);
    world.bounds = {world.nodes[0].min, world.nodes[0].max};
    if (records == Records::With) ray_tree(world.nodes, world.triangles, world.order, world.ray);
}

}  // namespace

CollisionWorld lessened(CollisionWorld world, std::span<const Covering> coverings, Records records) {
    if (coverings.size() != world.triangles.size()) {
        common::panic("a cleaning pass gives one verdict for every triangle of its world");
    }
    const bool unchanged = std::all_of(coverings.begin(), coverings.end(), [](const Covering& c) {
        return c.verdict == Covering::Verdict::Keep;
    });
    if (unchanged) return world;

    std::size_t size = 0;
    for (const Covering& c : coverings) {
        if (c.verdict == Covering::Verdict::Keep) ++size;
        if (c.verdict == Covering::Verdict::Replace) size += c.replacement.size();
    }
    std::vector<Triangle> kept;
    kept.reserve(size);
    for (std::size_t i = 0; i < coverings.size(); ++i) {
        switch (coverings[i].verdict) {
            case Covering::Verdict::Keep:
                kept.push_back(world.triangles[i]);
                break;
            case Covering::Verdict::Drop:
                break;
            case Covering::Verdict::Replace:
                kept.insert(kept.end(), coverings[i].replacement.begin(), coverings[i].replacement.end());
                break;
        }
    }
    if (kept.empty()) common::panic("collision world has nothing but faces inside it");
    CollisionWorld out;
    out.triangles = std::move(kept);
    out.order = std::move(world.order);
    out.nodes = std::move(world.nodes);
    out.ray = std::move(world.ray);
    index(out, records);
    return out;
}

CollisionWorld CollisionWorld::less(CollisionWorld world, std::span<const Covering> coverings) {
    CollisionWorld out = lessened(std::move(world), coverings, Records::With);
    if (out.ray.empty()) ray_tree(out.nodes, out.triangles, out.order, out.ray);
    return out;
}

}  // namespace game::sim::collision
