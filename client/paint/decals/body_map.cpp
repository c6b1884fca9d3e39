#include "client/paint/decals/body_map.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <glm/geometric.hpp>

#include "common/panic.hpp"

namespace client::paint::decals {
namespace {

constexpr float MOST_NEGATIVE = -3.4028235e38f;

glm::vec3 vec(const std::array<float, 3>& a) {
    return {a[0], a[1], a[2]};
}

std::int64_t weld_key(float value) {
    const double q = std::round(double(value) / 0.0001);
    if (std::isnan(q)) return 0;
    if (q >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (q <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(q);
}

glm::vec3 normalised(glm::vec3 v, float floor) {
    return v / std::max(glm::length(v), floor);
}

}  // namespace

IndexLists IndexLists::of(std::vector<std::vector<std::uint32_t>> lists) {
    IndexLists out;
    out.offsets.reserve(lists.size() + 1);
    for (auto& list : lists) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        out.items.insert(out.items.end(), list.begin(), list.end());
        out.offsets.push_back(std::uint32_t(out.items.size()));
    }
    return out;
}

glm::vec3 view_axes(std::uint32_t view, glm::vec3 p) {
    switch (view) {
        case 0:
            return {-p.z, p.y, p.x};
        case 1:
            return {p.z, p.y, -p.x};
        case 2:
            return {-p.x, p.z, p.y};
        case 3:
            return {p.x, p.y, p.z};
        default:
            return {-p.x, p.y, -p.z};
    }
}

glm::vec3 view_depth_direction(std::uint32_t view) {
    switch (view) {
        case 0:
            return {1, 0, 0};
        case 1:
            return {-1, 0, 0};
        case 2:
            return {0, 1, 0};
        case 3:
            return {0, 0, 1};
        default:
            return {0, 0, -1};
    }
}

std::size_t BodyMap::lit_count() const {
    return std::size_t(
        std::count_if(texels.begin(), texels.end(), [](const auto& t) { return t.has_value(); }));
}

ProjectorView build_view(const std::vector<std::optional<Texel>>& texels, std::uint32_t view) {
    ProjectorView v;
    // The lit texels in index order with their view coordinates, read once:
    // the texel map is large and most of it is empty.
    std::vector<std::uint32_t> lit;
    std::vector<glm::vec3> axes;
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (std::uint32_t i = 0; i < texels.size(); ++i)
        if (texels[i]) {
            const glm::vec3 a = view_axes(view, texels[i]->position);
            lo = glm::min(lo, glm::vec2(a));
            hi = glm::max(hi, glm::vec2(a));
            lit.push_back(i);
            axes.push_back(a);
        }
    if (lo.x > hi.x) return v;
    v.origin = lo;
    v.columns = std::uint32_t(std::floor((hi.x - lo.x) / VIEW_CELL)) + 1;
    v.rows = std::uint32_t(std::floor((hi.y - lo.y) / VIEW_CELL)) + 1;
    const std::size_t cells = std::size_t(v.columns) * v.rows;
    v.depth.assign(cells, MOST_NEGATIVE);
    auto cell_of = [&](glm::vec3 a) {
        const auto c = std::int64_t(std::floor((a.x - lo.x) / VIEW_CELL));
        const auto r = std::int64_t(std::floor((a.y - lo.y) / VIEW_CELL));
        if (c < 0 || r < 0 || c >= v.columns || r >= v.rows)
            common::panic("every texel lies inside the box it made");
        return std::uint32_t(r * v.columns + c);
    };
    std::vector<std::uint32_t> cell(lit.size());
    for (std::size_t k = 0; k < lit.size(); ++k) {
        cell[k] = cell_of(axes[k]);
        float& d = v.depth[cell[k]];
        d = std::max(d, axes[k].z);
    }
    // The texels seen from this side, grouped by cell and in index order
    // within a cell: counted, then laid out by the running totals.
    const glm::vec3 towards = view_depth_direction(view);
    std::vector<bool> seen(lit.size());
    v.starts.assign(cells + 1, 0);
    for (std::size_t k = 0; k < lit.size(); ++k) {
        seen[k] = glm::dot(texels[lit[k]]->normal, towards) > 0.03f && axes[k].z >= v.depth[cell[k]] - 0.04f;
        if (seen[k]) ++v.starts[cell[k] + 1];
    }
    for (std::size_t c = 0; c < cells; ++c) v.starts[c + 1] += v.starts[c];
    v.texels.resize(v.starts[cells]);
    std::vector<std::uint32_t> next(v.starts.begin(), v.starts.end() - 1);
    for (std::size_t k = 0; k < lit.size(); ++k)
        if (seen[k]) v.texels[next[cell[k]]++] = lit[k];
    return v;
}

Surface Surface::of(const content::CarPart& part, const std::vector<std::optional<Texel>>& texels) {
    Surface s;
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::uint32_t> welded;
    std::vector<glm::vec3> sums;
    for (const content::PartSurface& surface : part.surfaces)
        for (std::size_t i = 0; i + 2 < surface.vertices.size(); i += 3) {
            std::array<std::uint32_t, 3> corners{};
            glm::vec3 normal_sum(0.0f);
            for (int k = 0; k < 3; ++k) {
                const glm::vec3 p = vec(surface.vertices[i + k].position);
                normal_sum += vec(surface.vertices[i + k].normal);
                const auto key = std::make_tuple(weld_key(p.x), weld_key(p.y), weld_key(p.z));
                auto [it, fresh] = welded.try_emplace(key, std::uint32_t(s.positions.size()));
                if (fresh) {
                    s.positions.push_back(p);
                    sums.emplace_back(0.0f);
                }
                corners[k] = it->second;
            }
            const glm::vec3 a = vec(surface.vertices[i].position), b = vec(surface.vertices[i + 1].position),
                            c = vec(surface.vertices[i + 2].position);
            glm::vec3 face = glm::cross(b - a, c - a);
            if (glm::dot(face, normal_sum) < 0.0f) face = -face;
            s.face_normals.push_back(face);
            for (const std::uint32_t k : corners) sums[k] += face;
            s.triangles.push_back(corners);
        }
    s.normals.reserve(sums.size());
    for (const glm::vec3& n : sums) s.normals.push_back(normalised(n, 1e-9f));
    for (glm::vec3& n : s.face_normals) n = normalised(n, 1e-9f);

    std::vector<std::vector<std::uint32_t>> neighbours(s.positions.size()),
        corner_triangles(s.positions.size()), triangle_texels(s.triangles.size());
    for (std::uint32_t t = 0; t < s.triangles.size(); ++t) {
        const auto& c = s.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = c[k], b = c[(k + 1) % 3];
            neighbours[a].push_back(b);
            neighbours[b].push_back(a);
            corner_triangles[a].push_back(t);
        }
    }
    for (std::uint32_t i = 0; i < texels.size(); ++i)
        if (texels[i] && texels[i]->triangle < triangle_texels.size())
            triangle_texels[texels[i]->triangle].push_back(i);
    // A corner is not its own neighbour (a degenerate triangle repeats one).
    for (std::uint32_t k = 0; k < neighbours.size(); ++k) std::erase(neighbours[k], k);
    s.neighbours = IndexLists::of(std::move(neighbours));
    s.corner_triangles = IndexLists::of(std::move(corner_triangles));
    s.triangle_texels = IndexLists::of(std::move(triangle_texels));
    return s;
}

BodyMap build_body_map(const content::CarPart& body) {
    constexpr std::uint32_t N = LAYER_SIZE;
    // The triangles as the unwrap lays them, checked in order.
    struct Laid {
        std::array<glm::vec2, 3> uv;
        std::array<glm::vec3, 3> p, n;
        std::uint32_t triangle = 0;
    };
    std::vector<Laid> laid;
    double area = 0.0;
    std::uint32_t triangle = 0;
    for (const content::PartSurface& surface : body.surfaces) {
        if (surface.vertices.size() % 3 != 0)
            common::panic(fmt::format("the body's surface '{}' has {} corners, not whole triangles",
                                      surface.material, surface.vertices.size()));
        for (std::size_t i = 0; i < surface.vertices.size(); i += 3, ++triangle) {
            Laid t;
            t.triangle = triangle;
            for (int k = 0; k < 3; ++k) {
                const content::PartVertex& v = surface.vertices[i + k];
                t.uv[k] = glm::vec2(v.uv[0], v.uv[1]) * float(N);
                if (!(t.uv[k].x >= -0.5f && t.uv[k].x <= N + 0.5f && t.uv[k].y >= -0.5f &&
                      t.uv[k].y <= N + 0.5f))
                    common::panic(
                        fmt::format("the body has a UV at ({}, {}), outside the picture", v.uv[0], v.uv[1]));
                t.p[k] = vec(v.position);
                t.n[k] = vec(v.normal);
            }
            area += 0.5 * glm::length(glm::cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
            laid.push_back(t);
        }
    }

    // Every texel takes the last triangle over it. Bands of rows are filled
    // side by side, each walking all triangles in order, so a texel sees the
    // same writes in the same order as one pass would.
    BodyMap map;
    map.texels.assign(std::size_t(N) * N, std::nullopt);
    constexpr std::uint32_t BAND = 16;  // rows
    static_assert(N % BAND == 0);
    std::vector<std::size_t> band_clashes(N / BAND, 0);
    tbb::parallel_for(std::uint32_t(0), N / BAND, [&](std::uint32_t band) {
        const std::uint32_t first = band * BAND, last = first + BAND - 1;
        std::size_t& clashes = band_clashes[band];
        for (const Laid& t : laid) {
            const std::array<glm::vec2, 3>& uv = t.uv;
            const glm::vec2 e1 = uv[1] - uv[0], e2 = uv[2] - uv[0];
            const float signed_area = e1.x * e2.y - e1.y * e2.x;
            if (std::abs(signed_area) < 1e-9f) continue;
            const glm::vec2 lo = glm::min(uv[0], glm::min(uv[1], uv[2]));
            const glm::vec2 hi = glm::max(uv[0], glm::max(uv[1], uv[2]));
            const auto r0 = std::max(std::uint32_t(std::max(std::floor(lo.y), 0.0f)), first);
            const auto r1 = std::min(std::uint32_t(std::min(std::ceil(hi.y), float(N - 1))), last);
            const auto c0 = std::uint32_t(std::max(std::floor(lo.x), 0.0f));
            const auto c1 = std::uint32_t(std::min(std::ceil(hi.x), float(N - 1)));
            for (std::uint32_t row = r0; row <= r1; ++row)
                for (std::uint32_t col = c0; col <= c1; ++col) {
                    const glm::vec2 q = glm::vec2(col + 0.5f, row + 0.5f) - uv[0];
                    const float w1 = (q.x * e2.y - q.y * e2.x) / signed_area;
                    const float w2 = (e1.x * q.y - e1.y * q.x) / signed_area;
                    const float w0 = 1.0f - w1 - w2;
                    if (w0 < -0.0001f || w1 < -0.0001f || w2 < -0.0001f) continue;
                    const glm::vec3 position = w0 * t.p[0] + w1 * t.p[1] + w2 * t.p[2];
                    const glm::vec3 normal = normalised(w0 * t.n[0] + w1 * t.n[1] + w2 * t.n[2], 1e-6f);
                    auto& slot = map.texels[std::size_t(row) * N + col];
                    if (slot) {
                        const glm::vec3 d = slot->position - position;
                        if (glm::dot(d, d) > 0.0025f) ++clashes;
                    }
                    slot = Texel{position, normal, t.triangle, {w0, w1, w2}};
                }
        }
    });
    std::size_t clashes = 0;
    for (const std::size_t c : band_clashes) clashes += c;
    const std::size_t lit = map.lit_count();
    const std::size_t all = std::size_t(N) * N;
    if (lit <= all / 20)
        common::panic(
            fmt::format("the body's unwrap covers {} texels of {}: its UVs are not laid out over the "
                        "picture",
                        lit, all));
    if (clashes >= lit / 200)
        common::panic(
            fmt::format("the body's unwrap lays {} texels of {} over two places of the body: give each "
                        "place its own UVs",
                        clashes, lit));
    map.min = glm::vec3(std::numeric_limits<float>::max());
    map.max = glm::vec3(std::numeric_limits<float>::lowest());
    for (const auto& t : map.texels)
        if (t) {
            map.min = glm::min(map.min, t->position);
            map.max = glm::max(map.max, t->position);
        }
    // The five views and the welded surface only read the texels: built side
    // by side, each into its own field, as the first painter waits on them.
    tbb::parallel_for(std::uint32_t(0), std::uint32_t(map.views.size() + 1), [&](std::uint32_t part) {
        if (part < map.views.size())
            map.views[part] = build_view(map.texels, part);
        else
            map.surface = Surface::of(body, map.texels);
    });
    map.texel_size = float(std::sqrt(area / double(lit)));
    return map;
}

const BodyMap& body_map() {
    static std::once_flag once;
    static BodyMap map;
    std::call_once(once, [] { map = build_body_map(content::sculpted_part("body_new_uv_unwrap")); });
    return map;
}

}  // namespace client::paint::decals
