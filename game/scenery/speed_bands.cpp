#include "game/scenery/speed_bands.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "common/text.hpp"
#include "game/scenery/scene_settings.hpp"
#include "game/scenery/world.hpp"
#include "gltf/accessor.hpp"

namespace game::scenery {

namespace {

using P3 = std::array<float, 3>;

constexpr std::string_view bands_key = "speed_bands";
constexpr std::string_view round_key = "speed_band_round_to";

common::Result<std::optional<nlohmann::json>> band_extras(gltf::Bytes bytes, std::string_view track) {
    return scene_extras(bytes, track);
}

common::Result<SpeedBand> band_entry(const nlohmann::json& entry, std::string_view track) {
    const std::string shown = compact(entry);
    const bool object = entry.is_object();
    auto member = [&](std::string_view key) -> const nlohmann::json* {
        if (!object) return nullptr;
        auto found = entry.find(key);
        return found == entry.end() ? nullptr : &*found;
    };

    const nlohmann::json* at = member("at");
    if (!at || !at->is_array() || at->size() != 3)
        return common::fail(
            fmt::format("{}: a speed band's `at` must be three numbers, got {}", track, shown));

    const nlohmann::json* speed = member("speed");
    if (!speed ||
        !(speed->is_number_unsigned() || (speed->is_number_integer() && speed->get<std::int64_t>() >= 0)))
        return common::fail(
            fmt::format("{}: a speed band's `speed` must be whole cm/s, got {}", track, shown));
    const auto centimetres = speed->get<std::uint64_t>();

    BandLimit limit = centimetres > 0 ? BandLimit::Max : BandLimit::Flat;
    const nlohmann::json* limit_member = member("limit");
    if (limit_member && limit_member->is_string()) {
        const std::string& name = limit_member->get_ref<const std::string&>();
        if (name == "flat")
            limit = BandLimit::Flat;
        else if (name == "max" && centimetres > 0)
            limit = BandLimit::Max;
        else if (name == "min" && centimetres > 0)
            limit = BandLimit::Min;
        else
            return common::fail(fmt::format(
                "{}: a speed band's `limit` must be \"max\" or \"min\" with a speed, or \"flat\", got {}",
                track, shown));
    }

    float light = limit == BandLimit::Max ? 0.5f : 0.0f;
    if (const nlohmann::json* light_member = member("light")) {
        const bool good = light_member->is_number() && light_member->get<double>() >= 0.0 &&
                          light_member->get<double>() <= 1.0;
        if (!good)
            return common::fail(
                fmt::format("{}: a speed band's `light` must be from 0 to 1, got {}", track, shown));
        light = static_cast<float>(light_member->get<double>());
    }

    for (std::size_t i : {0u, 2u, 1u})
        if (!(*at)[i].is_number())
            return common::fail(
                fmt::format("{}: a speed band's `at` must be three numbers, got {}", track, shown));

    SpeedBand band;
    band.limit = limit;
    band.speed = static_cast<float>(centimetres) / 100.0f;
    band.at = {static_cast<float>((*at)[0].get<double>()), static_cast<float>((*at)[2].get<double>()),
               -static_cast<float>((*at)[1].get<double>())};
    band.light = light;
    return band;
}

std::int64_t millimetres(float value) {
    if (std::isnan(value)) return 0;
    const float scaled = std::round(value * 1000.0f);
    if (scaled >= 9.2233720e18f) return std::numeric_limits<std::int64_t>::max();
    if (scaled <= -9.2233720e18f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
}

using Key = std::array<std::int64_t, 3>;

Key key_of(const P3& p) {
    return {millimetres(p[0]), millimetres(p[1]), millimetres(p[2])};
}

P3 sub(const P3& a, const P3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
P3 cross(const P3& a, const P3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const P3& a, const P3& b) {
    return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}
float length(const P3& a) {
    return std::sqrt(dot(a, a));
}
P3 scaled(const P3& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
P3 divided(const P3& a, float s) {
    return {a[0] / s, a[1] / s, a[2] / s};
}
P3 add(const P3& a, const P3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

std::uint32_t root_of(std::vector<std::uint32_t>& parent, std::uint32_t x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

bool finite(const P3& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

sim::Vec3 to_sim(const P3& p) {
    return sim::Vec3::from_f32(p[0], p[1], p[2]);
}

}  // namespace

common::Result<std::vector<SpeedBand>> speed_bands_from_gltf(gltf::Bytes bytes, std::string_view track) {
    auto extras = band_extras(bytes, track);
    if (!extras) return std::unexpected(extras.error());
    std::vector<SpeedBand> out;
    if (!*extras || !(*extras)->is_object()) return out;
    auto found = (*extras)->find(bands_key);
    if (found == (*extras)->end()) return out;
    nlohmann::json list = *found;
    if (list.is_string()) {
        auto parsed = parse_json(list.get_ref<const std::string&>());
        if (!parsed)
            return common::fail(
                fmt::format("{}: `{}` is not JSON: {}", track, bands_key, parsed.error().message));
        list = std::move(*parsed);
    }
    if (!list.is_array())
        return common::fail(fmt::format("{}: `{}` must be a list, got {}", track, bands_key, compact(list)));
    for (const nlohmann::json& entry : list) {
        auto band = band_entry(entry, track);
        if (!band) return std::unexpected(band.error());
        out.push_back(*band);
    }
    return out;
}

common::Result<std::uint32_t> round_to_from_gltf(gltf::Bytes bytes, std::string_view track) {
    auto extras = band_extras(bytes, track);
    if (!extras) return std::unexpected(extras.error());
    if (!*extras || !(*extras)->is_object()) return 1u;
    auto found = (*extras)->find(round_key);
    if (found == (*extras)->end()) return 1u;
    if (!found->is_number())
        return common::fail(
            fmt::format("{}: `{}` must be a number, got {}", track, round_key, compact(*found)));
    const double step = found->get<double>();
    if (!(step >= 1.0) || step != std::trunc(step))
        return common::fail(fmt::format("{}: `{}` must be a whole number of 1 or more, got {}", track,
                                        round_key, common::display_f64(step)));
    if (step >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(step);
}

common::Result<std::vector<track::Obb>> piece_boxes(std::span<const P3> positions,
                                                    std::span<const std::uint32_t> indices,
                                                    std::string_view track, std::string_view node) {
    const auto count = static_cast<std::uint32_t>(positions.size());
    for (std::uint32_t index : indices)
        if (index >= count)
            return common::fail(fmt::format("{}: speed band {} has the index {}, past its {} vertices", track,
                                            node, index, count));

    std::vector<std::uint32_t> parent(count);
    for (std::uint32_t i = 0; i < count; ++i) parent[i] = i;
    const std::size_t triangles = indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t a = indices[t * 3];
        const std::uint32_t b = indices[t * 3 + 1];
        const std::uint32_t c = indices[t * 3 + 2];
        parent[root_of(parent, b)] = root_of(parent, a);
        parent[root_of(parent, c)] = root_of(parent, a);
    }
    std::map<Key, std::uint32_t> welded;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto [place, fresh] = welded.try_emplace(key_of(positions[i]), i);
        if (!fresh) parent[root_of(parent, i)] = root_of(parent, place->second);
    }
    std::map<std::uint32_t, std::vector<std::uint32_t>> pieces;
    for (std::uint32_t i = 0; i < count; ++i) pieces[root_of(parent, i)].push_back(i);
    std::map<std::uint32_t, P3> upward;
    for (std::size_t t = 0; t < triangles; ++t) {
        const P3& a = positions[indices[t * 3]];
        const P3 n = cross(sub(positions[indices[t * 3 + 1]], a), sub(positions[indices[t * 3 + 2]], a));
        if (n[1] > 0.0f) {
            P3& sum = upward[root_of(parent, indices[t * 3])];
            sum = add(sum, n);
        }
    }

    std::vector<track::Obb> out;
    for (const auto& [root, members] : pieces) {
        const P3 sum = upward.contains(root) ? upward.at(root) : P3{};
        const float sum_length = length(sum);
        if (!(sum_length > 1e-6f))
            return common::fail(
                fmt::format("{}: speed band {} has a piece with no face looking up", track, node));
        const P3 up = divided(sum, sum_length);

        std::vector<std::uint32_t> sorted = members;
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t x, std::uint32_t y) {
            return key_of(positions[x]) < key_of(positions[y]);
        });
        std::vector<P3> corners;
        std::optional<Key> last;
        for (std::uint32_t i : sorted) {
            const Key key = key_of(positions[i]);
            if (last && *last == key) continue;
            last = key;
            corners.push_back(positions[i]);
        }

        const P3 seed = std::fabs(up[1]) > 0.9f ? P3{1, 0, 0} : P3{0, 1, 0};
        const P3 side_raw = cross(seed, up);
        const P3 side = divided(side_raw, length(side_raw));
        const P3 forward = cross(up, side);

        const auto k = static_cast<float>(corners.size());
        float mean_s = 0.0f;
        float mean_f = 0.0f;
        for (const P3& p : corners) {
            mean_s += dot(p, side) / k;
            mean_f += dot(p, forward) / k;
        }
        float ss = 0.0f;
        float ff = 0.0f;
        float sf = 0.0f;
        for (const P3& p : corners) {
            const float ds = dot(p, side) - mean_s;
            const float df = dot(p, forward) - mean_f;
            ss += ds * ds;
            ff += df * df;
            sf += ds * df;
        }
        const float theta = std::atan2(2.0f * sf, ss - ff) / 2.0f;
        const P3 spread = add(scaled(side, std::cos(theta)), scaled(forward, std::sin(theta)));
        const P3 across_raw = cross(up, spread);
        const float across_length = length(across_raw);
        if (!(across_length > 1e-6f))
            return common::fail(fmt::format("{}: speed band {} has no width", track, node));
        const P3 across = divided(across_raw, across_length);
        const P3 along = cross(across, up);

        const std::array<P3, 3> axes{along, up, across};
        std::array<float, 3> low{};
        std::array<float, 3> high{};
        for (std::size_t n = 0; n < members.size(); ++n)
            for (std::size_t a = 0; a < 3; ++a) {
                const float d = dot(positions[members[n]], axes[a]);
                low[a] = n == 0 ? d : std::min(low[a], d);
                high[a] = n == 0 ? d : std::max(high[a], d);
            }
        P3 centre{};
        for (std::size_t a = 0; a < 3; ++a) centre = add(centre, scaled(axes[a], (low[a] + high[a]) / 2.0f));
        constexpr std::array<float, 3> margin{0.05f, 0.5f, 0.05f};
        P3 half{};
        for (std::size_t a = 0; a < 3; ++a) half[a] = (high[a] - low[a]) / 2.0f + margin[a];

        if (!finite(centre) || !finite(along) || !finite(up) || !finite(across) || !finite(half))
            return common::fail(
                fmt::format("{}: speed band {}: from_f32 of a non-finite value", track, node));
        track::Obb box;
        box.center = to_sim(centre);
        box.axis0 = to_sim(along);
        box.axis1 = to_sim(up);
        box.axis2 = to_sim(across);
        box.half0 = sim::Fixed::from_f32(half[0]);
        box.half1 = sim::Fixed::from_f32(half[1]);
        box.half2 = sim::Fixed::from_f32(half[2]);
        out.push_back(box);
    }
    return out;
}

common::Result<std::vector<track::Obb>> band_boxes(gltf::Bytes bytes, std::string_view track) {
    auto glb = read_map(bytes, track);
    if (!glb) return std::unexpected(glb.error());
    const gltf::Document& doc = *glb->document;
    const gltf::Bytes bin = glb->bin.value_or(gltf::Bytes{});
    // A buffer that names a file is never read: an export writes one chunk.
    auto outside = [&](std::optional<std::uint32_t> accessor) -> std::optional<std::string> {
        if (!accessor) return std::nullopt;
        const gltf::Accessor& a = doc.accessors[*accessor];
        std::vector<std::uint32_t> views;
        if (a.buffer_view) views.push_back(*a.buffer_view);
        if (a.sparse) {
            views.push_back(a.sparse->indices.buffer_view);
            views.push_back(a.sparse->values.buffer_view);
        }
        for (std::uint32_t view : views) {
            const gltf::Buffer& buffer = doc.buffers[doc.buffer_views[view].buffer];
            if (buffer.uri) return *buffer.uri;
        }
        return std::nullopt;
    };
    std::vector<track::Obb> out;
    for (const NodeInWorld& placed : nodes_in_world(doc)) {
        const gltf::Node& node = doc.nodes[placed.node];
        if (!node.mesh) continue;
        std::string lowered = node.name;
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lowered.find("speed_band") == std::string::npos) continue;
        for (const gltf::Primitive& primitive : doc.meshes[*node.mesh].primitives) {
            const auto position = primitive.attribute("POSITION");
            for (auto accessor : {position, primitive.indices})
                if (auto uri = outside(accessor))
                    return common::fail(fmt::format(
                        "{}: buffer {} is outside the file, which an export never writes", track, *uri));
            if (!position)
                return common::fail(fmt::format("{}: speed band {} has no positions", track, node.name));
            auto points = gltf::read_vec3(doc, bin, *position);
            if (!points)
                return common::fail(fmt::format("{}: speed band {} has unreadable positions: {}", track,
                                                node.name, points.error().message));
            for (P3& p : *points) p = apply_point(placed.world, p);
            std::vector<std::uint32_t> indices;
            if (primitive.indices) {
                auto read = gltf::read_indices(doc, bin, *primitive.indices);
                if (!read)
                    return common::fail(fmt::format("{}: speed band {} has unreadable indices: {}", track,
                                                    node.name, read.error().message));
                indices = std::move(*read);
            } else {
                indices.resize(points->size());
                for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
            }
            auto boxes = piece_boxes(*points, indices, track, node.name);
            if (!boxes) return std::unexpected(boxes.error());
            out.insert(out.end(), boxes->begin(), boxes->end());
        }
    }
    return out;
}

}  // namespace game::scenery
