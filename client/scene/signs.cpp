#include "client/scene/signs.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/scene/built_in_pictures.hpp"
#include "common/panic.hpp"
#include "kelvane-texture/picture/picture.hpp"

namespace client::scene::signs {

std::int32_t total_key(float f) {
    std::int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}

namespace {

namespace ks = kelvane_impl::scene;
using ks::mesh::buffer::VertexAttributeUsage;

std::int64_t saturating(float value) {
    if (std::isnan(value)) return 0;
    const float r = std::round(value);
    if (r >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

struct KeyHash {
    std::size_t operator()(const std::array<std::int64_t, 3>& k) const {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::int64_t v : k) h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001b3ull;
        return static_cast<std::size_t>(h);
    }
};

std::uint32_t root(std::vector<std::uint32_t>& parents, std::uint32_t x) {
    if (x >= parents.size())
        common::panic(fmt::format("a triangle names vertex {} of {}", x, parents.size()));
    while (parents[x] != x) {
        parents[x] = parents[parents[x]];
        x = parents[x];
    }
    return x;
}

nlohmann::json parse_list(std::string_view list) {
    try {
        return nlohmann::json::parse(list);
    } catch (const nlohmann::json::exception& e) {
        common::panic(fmt::format("data/signs/signs.json: {}", e.what()));
    }
}

const nlohmann::json& picture_list(const nlohmann::json& doc) {
    if (!doc.is_object() || !doc.contains("pictures") || !doc["pictures"].is_array())
        common::panic("data/signs/signs.json lists no pictures");
    return doc["pictures"];
}

std::uint32_t slot_of(float u) {
    const float f = std::floor(u / picture_step);
    if (!(f > 0.0f)) return 0;
    if (f >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(f);
}

bool total_less(float a, float b) {
    return total_key(a) < total_key(b);
}

}  // namespace

std::array<std::int64_t, 3> millimetre_key(glm::vec3 p) {
    return {saturating(p.x * 1000.0f), saturating(p.y * 1000.0f), saturating(p.z * 1000.0f)};
}

std::int64_t centimetres(float value) {
    return saturating(value * 100.0f);
}

void join(std::vector<std::uint32_t>& parents, std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = root(parents, a);
    const std::uint32_t rb = root(parents, b);
    parents[rb] = ra;
}

std::vector<Piece> pieces(std::span<const glm::vec3> positions,
                          std::span<const kelvane_math::TriangleDefinition> triangles) {
    const auto count = static_cast<std::uint32_t>(positions.size());
    std::vector<std::uint32_t> parents(count);
    for (std::uint32_t i = 0; i < count; ++i) parents[i] = i;
    for (const auto& t : triangles) {
        join(parents, t[0], t[1]);
        join(parents, t[0], t[2]);
    }
    std::unordered_map<std::array<std::int64_t, 3>, std::uint32_t, KeyHash> seen;
    seen.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto [at, fresh] = seen.try_emplace(millimetre_key(positions[i]), i);
        if (!fresh) join(parents, at->second, i);
    }
    std::vector<Piece> out;
    std::vector<glm::vec3> low, high;
    std::unordered_map<std::uint32_t, std::size_t> of_root;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t r = root(parents, i);
        auto [at, fresh] = of_root.try_emplace(r, out.size());
        if (fresh) {
            out.emplace_back();
            low.push_back(positions[i]);
            high.push_back(positions[i]);
        }
        const std::size_t k = at->second;
        out[k].vertices.push_back(i);
        low[k] = glm::vec3(std::min(low[k].x, positions[i].x), std::min(low[k].y, positions[i].y),
                           std::min(low[k].z, positions[i].z));
        high[k] = glm::vec3(std::max(high[k].x, positions[i].x), std::max(high[k].y, positions[i].y),
                            std::max(high[k].z, positions[i].z));
    }
    for (std::size_t k = 0; k < out.size(); ++k) out[k].centre = (low[k] + high[k]) * 0.5f;
    return out;
}

std::uint32_t pictures_of(std::string_view list) {
    const nlohmann::json doc = parse_list(list);
    if (!doc.is_object() || !doc.contains("cell") || !doc["cell"].is_number_unsigned())
        common::panic("data/signs/signs.json has no cell size");
    if (!doc.contains("columns") || !doc["columns"].is_number_unsigned())
        common::panic("data/signs/signs.json has no columns");
    const auto c = doc["cell"].get<std::uint64_t>();
    const auto n = doc["columns"].get<std::uint64_t>();
    if (c != cell || n != columns)
        common::panic(
            fmt::format("data/signs/signs.json is laid out for cells of {} pixels {} to a row, not {} "
                        "and {}",
                        c, n, cell, columns));
    return static_cast<std::uint32_t>(picture_list(doc).size());
}

std::array<Pool, 2> pools_of(std::string_view list) {
    const nlohmann::json doc = parse_list(list);
    const nlohmann::json& all = picture_list(doc);
    std::array<Pool, 2> out;
    const std::array<std::pair<std::string_view, std::string_view>, 2> names{
        {{"any_wide", "wide"}, {"any_tall", "tall"}}};
    for (std::size_t p = 0; p < 2; ++p) {
        std::vector<std::uint32_t> anys;
        for (std::uint32_t i = 0; i < all.size(); ++i) {
            const auto& entry = all[i];
            if (!entry.is_object() || !entry.contains("pool") || !entry["pool"].is_string()) continue;
            const auto& pool = entry["pool"].get_ref<const std::string&>();
            if (pool == names[p].first) anys.push_back(i);
            if (pool == names[p].second) out[p].pictures.push_back(i);
        }
        if (anys.size() != 1 || out[p].pictures.empty())
            common::panic(fmt::format(
                "data/signs/signs.json needs one {} picture and at least one of its pool, not {} and {}",
                names[p].first, anys.size(), out[p].pictures.size()));
        out[p].any = anys.front();
    }
    return out;
}

std::uint32_t pictures() {
    return pictures_of(built_in::signs_json());
}

std::array<Pool, 2> pools() {
    return pools_of(built_in::signs_json());
}

std::uint32_t rows_for(std::uint32_t count) {
    return (count + columns - 1) / columns;
}

void check_atlas_size(std::uint32_t width, std::uint32_t height, std::uint32_t count) {
    const std::uint32_t want_w = columns * cell;
    const std::uint32_t want_h = rows_for(count) * cell;
    if (width != want_w || height != want_h)
        common::panic(
            fmt::format("data/signs/signs.png is {}x{}, not the {}x{} of the {} pictures "
                        "data/signs/signs.json lists: run {}",
                        width, height, want_w, want_h, count, rebuild_command));
}

std::array<std::uint32_t, 2> size() {
    const std::string_view png = built_in::signs_png();
    auto decoded = kelvane_texture::picture::decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()),
        std::nullopt);
    if (!decoded) common::panic(fmt::format("data/signs/signs.png: {}", decoded.error().text));
    return {decoded->width, decoded->height};
}

kelvane_texture::texture_resource::TextureResource texture() {
    static const kelvane_texture::texture_resource::TextureResource atlas = [] {
        const auto [width, height] = size();
        check_atlas_size(width, height, pictures());
        const std::string_view png = built_in::signs_png();
        auto loaded = kelvane_texture::Texture::load_from_memory(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()),
            kelvane_texture::TextureImportOptions{});
        if (!loaded)
            common::panic(
                fmt::format("data/signs/signs.png: the engine cannot load it: {}", loaded.error().debug()));
        return kelvane_texture::texture_resource::TextureResource::new_embedded(
            std::make_unique<kelvane_texture::Texture>(std::move(*loaded)));
    }();
    return atlas;
}

std::uint64_t hash_centres(std::span<const glm::vec3> centres) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const glm::vec3& c : centres)
        for (float v : {c.x, c.y, c.z})
            h = (h ^ static_cast<std::uint64_t>(centimetres(v))) * 0x100000001b3ull;
    return h;
}

Chosen choose(std::span<const glm::vec3> positions, std::span<const float> u,
              std::span<const kelvane_math::TriangleDefinition> triangles, const std::array<Pool, 2>& pools) {
    Chosen out;
    out.u.assign(u.begin(), u.end());
    const std::vector<Piece> all = pieces(positions, triangles);
    for (const Pool& pool : pools) {
        std::vector<const Piece*> chosen;
        for (const Piece& piece : all)
            if (!piece.vertices.empty() && slot_of(u[piece.vertices.front()]) == pool.any)
                chosen.push_back(&piece);
        std::stable_sort(chosen.begin(), chosen.end(), [](const Piece* a, const Piece* b) {
            if (total_less(a->centre.x, b->centre.x)) return true;
            if (total_less(b->centre.x, a->centre.x)) return false;
            return total_less(a->centre.z, b->centre.z);
        });
        std::vector<glm::vec3> centres;
        for (const Piece* p : chosen) centres.push_back(p->centre);
        const std::uint64_t h = hash_centres(centres);
        for (std::size_t j = 0; j < chosen.size(); ++j) {
            const std::uint32_t picture = pool.pictures[(h + j) % pool.pictures.size()];
            const float shift =
                static_cast<float>(static_cast<std::int64_t>(picture) - static_cast<std::int64_t>(pool.any)) *
                picture_step;
            for (std::uint32_t v : chosen[j]->vertices) out.u[v] = u[v] + shift;
            ++out.billboards;
        }
    }
    return out;
}

common::Result<std::uint64_t> choose_billboards(std::string_view track, std::string_view screen,
                                                ks::mesh::surface::SurfaceData& data) {
    if (const std::string fault = data.index_problem(); !fault.empty())
        return common::fail(fmt::format("track '{}': screen '{}': {}", track, screen, fault));
    const auto& vertices = data.vertex_buffer;
    auto at = vertices.place_of<glm::vec3>(VertexAttributeUsage::Position);
    if (!at)
        return common::fail(
            fmt::format("track '{}': screen '{}' has no positions: {}", track, screen, at.error().debug()));
    auto uv = vertices.place_of<glm::vec2>(VertexAttributeUsage::TexCoord2);
    if (!uv)
        return common::fail(fmt::format("track '{}': screen '{}' has no picture coordinates: {}", track,
                                        screen, uv.error().debug()));
    std::vector<glm::vec3> positions;
    std::vector<float> u;
    for (const auto& v : vertices.iter()) {
        positions.push_back(v.read_at(*at));
        u.push_back(v.read_at(*uv).x);
    }
    const Chosen chosen = choose(positions, u, data.geometry_buffer.triangles(), pools());
    if (chosen.billboards > 0) {
        auto write = data.vertex_buffer.modify();
        std::size_t i = 0;
        for (auto v : write.iter_mut()) {
            if (chosen.u[i] != u[i]) {
                glm::vec2 now = v.read_at(*uv);
                now.x = chosen.u[i];
                v.write_at(*uv, now);
            }
            ++i;
        }
    }
    return chosen.billboards;
}

}  // namespace client::scene::signs
