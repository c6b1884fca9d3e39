// The racing lines beside a map turned into the strands the probes hang on:
// where routes run together only the first keeps the stretch, so a shortcut
// or a pit lane beside the main loop adds probes only where it leaves it.
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "client/scene/env_probes.hpp"
#include "common/log.hpp"
#include "common/numeric.hpp"
#include "game/pilot/line.hpp"

namespace client::scene::env_probes {

namespace route_cells {

constexpr float CELL = 1.5f;  // m: a point within this of an earlier route is covered

using Key = std::array<std::int64_t, 3>;

struct KeyHash {
    std::size_t operator()(const Key& key) const {
        std::uint64_t h = 1469598103934665603ull;
        for (const std::int64_t part : key) h = (h ^ static_cast<std::uint64_t>(part)) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

Key cell_of(glm::vec3 point) {
    return {common::saturating_cast<std::int64_t>(std::floor(point.x / CELL)),
            common::saturating_cast<std::int64_t>(std::floor(point.y / CELL)),
            common::saturating_cast<std::int64_t>(std::floor(point.z / CELL))};
}

using Grid = std::unordered_map<Key, std::vector<glm::vec3>, KeyHash>;

bool covered(const Grid& grid, glm::vec3 point) {
    const Key c = cell_of(point);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const auto found =
                    grid.find({common::saturating_add(c[0], dx), common::saturating_add(c[1], dy),
                               common::saturating_add(c[2], dz)});
                if (found == grid.end()) continue;
                for (const glm::vec3 other : found->second)
                    if (glm::length(other - point) < CELL) return true;
            }
    return false;
}

glm::vec3 narrowed(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

}  // namespace route_cells

namespace {

// The strands, a line short of up vectors logged under the track's name.
std::vector<Strand> named_strands(const std::vector<Strand>& routes, std::string_view track) {
    using namespace route_cells;
    Grid grid;
    std::vector<Strand> strands;
    for (std::size_t r = 0; r < routes.size(); ++r) {
        const Strand& route = routes[r];
        const std::vector<glm::vec3>& p = route.points;
        const std::size_t n = p.size();
        // A strand needs an up vector at each point; such a line neither
        // hangs probes nor covers later routes.
        if (route.ups.size() < n) {
            common::log::error("velarkin_client::map_render",
                               "{}: racing line {} has {} points and {} up vectors, so no probes hang on it",
                               track, r + 1, n, route.ups.size());
            continue;
        }
        std::vector<bool> is_covered(n);
        for (std::size_t i = 0; i < n; ++i) is_covered[i] = covered(grid, p[i]);

        std::size_t at = 0;
        while (at < n) {
            if (is_covered[at]) {
                ++at;
                continue;
            }
            std::size_t next = at + 1;
            while (next < n && !is_covered[next]) ++next;
            // One point back into the covered stretch before the run and one
            // into the one after it, so the strands meet without a gap.
            const std::size_t first = at == 0 ? 0 : at - 1;
            const std::size_t end = std::min(n - 1, next);
            if (first < end) {
                Strand strand;
                for (std::size_t i = first; i <= end; ++i) {
                    strand.points.push_back(p[i]);
                    strand.ups.push_back(route.ups[i]);
                }
                strand.closed = at < 2 && route.closed && next >= n - 1;
                strands.push_back(std::move(strand));
            }
            at = next;
        }
        for (const glm::vec3 point : p) grid[cell_of(point)].push_back(point);
    }
    return strands;
}

}  // namespace

std::vector<Strand> strands_of(const std::vector<Strand>& routes) {
    return named_strands(routes, "track");
}

std::optional<std::vector<Strand>> route_strands(const std::filesystem::path& map_path) {
    const std::filesystem::path folder = map_path.parent_path();
    if (folder.empty()) return std::nullopt;
    auto routes = game::pilot::routes_beside_map(folder);
    if (!routes) return std::nullopt;
    // A broken line file came with the track from outside: the track still
    // plays, its cars mirror the start only.
    if (!*routes) {
        common::log::error("velarkin_client::map_render", "{}", routes->error().message);
        return std::nullopt;
    }
    std::vector<Strand> lines;
    for (const game::pilot::RouteGuide& route : **routes) {
        Strand line;
        line.closed = route.line.closed;
        for (const game::sim::Vec3& point : route.line.points)
            line.points.push_back(route_cells::narrowed(point));
        for (const game::sim::Vec3& up : route.line.ups) line.ups.push_back(route_cells::narrowed(up));
        lines.push_back(std::move(line));
    }
    return named_strands(lines, folder.filename().string());
}

}  // namespace client::scene::env_probes
