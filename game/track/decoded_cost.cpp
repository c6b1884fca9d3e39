#include "game/track/decoded_cost.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "gltf/accessor.hpp"
#include "gltf/triangles.hpp"
#include "pictures/picture.hpp"

namespace game::track {

namespace {

constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? never : out;
}

// Bytes as whole megabytes, rounded up: a part past the bound never reads as
// the bound itself.
std::uint64_t megabytes(std::uint64_t bytes) {
    return bytes / 1'000'000 + (bytes % 1'000'000 != 0 ? 1 : 0);
}

std::string mesh_label(const gltf::Document& doc, std::size_t mesh) {
    const std::string& name = doc.meshes[mesh].name;
    return name.empty() ? fmt::format("mesh {}", mesh) : fmt::format("mesh '{}'", name);
}

std::string image_label(const gltf::Document& doc, std::size_t image) {
    const std::string& name = doc.images[image].name;
    return name.empty() ? fmt::format("image {}", image) : fmt::format("image {} '{}'", image, name);
}

bool makes_triangles(const gltf::Primitive& primitive) {
    return primitive.mode == gltf::mode_triangles || primitive.mode == gltf::mode_triangle_strip ||
           primitive.mode == gltf::mode_triangle_fan;
}

// The vertices the drawing makes of a primitive: as many as its positions.
std::uint64_t vertex_count(const gltf::Document& doc, const gltf::Primitive& primitive) {
    const auto positions = primitive.attribute("POSITION");
    return positions && *positions < doc.accessors.size() ? doc.accessors[*positions].count : 0;
}

std::uint64_t triangle_count(const gltf::Document& doc, const gltf::Primitive& primitive,
                             std::uint64_t vertices) {
    const std::uint64_t n = primitive.indices && *primitive.indices < doc.accessors.size()
                                ? doc.accessors[*primitive.indices].count
                                : vertices;
    if (primitive.mode == gltf::mode_triangles) return n / 3;
    return n < 3 ? 0 : n - 2;
}

std::uint64_t vertex_bytes(const gltf::Primitive& primitive) {
    if (primitive.attribute("WEIGHTS_0")) return 68;
    if (primitive.attribute("NORMAL") || primitive.attribute("TEXCOORD_0")) return 64;
    return 12;
}

// The blend-shape store of `targets` over `vertices`: rows of at most 512
// vertices, one layer a target, 18 bytes (three half-float deltas) a vertex.
std::uint64_t morph_store_bytes(std::uint64_t vertices, std::uint64_t targets) {
    if (vertices == 0 || targets == 0) return 0;
    const std::uint64_t width = std::min<std::uint64_t>(vertices, 512);
    const std::uint64_t rows = (vertices + width - 1) / width;
    return times(times(times(width, rows), targets), 18);
}

// Where a picture's bytes are: the view of the binary chunk it names.
std::optional<std::span<const std::uint8_t>> picture_bytes(const gltf::Document& doc,
                                                           std::span<const std::uint8_t> bin,
                                                           const gltf::Image& image) {
    if (!image.buffer_view || *image.buffer_view >= doc.buffer_views.size()) return std::nullopt;
    const gltf::BufferView& view = doc.buffer_views[*image.buffer_view];
    const auto buffer = gltf::BufferSource::glb_chunk(bin).buffer(doc, view.buffer, *image.buffer_view);
    if (!buffer) return std::nullopt;
    if (view.byte_offset > buffer->size() || view.byte_length > buffer->size() - view.byte_offset)
        return std::nullopt;
    return buffer->subspan(view.byte_offset, view.byte_length);
}

// A picture's texels, or its level alone when its texture samples no other.
std::uint64_t texture_bytes(std::uint64_t width, std::uint64_t height, std::size_t texel, bool mip_levels) {
    if (!mip_levels) return times(times(width, height), texel);
    return pictures::chain_bytes(width, height, texel).value_or(never);
}

std::string picture_words(std::uint64_t width, std::uint64_t height, bool mip_levels) {
    return fmt::format("a {} by {} picture{}", width, height, mip_levels ? " with its mip levels" : "");
}

struct Judged {
    std::optional<DecodedPart> part;
    std::optional<std::string> problem;
};

// Decodes one picture as the game's textures do: by its leading bytes, then
// once more as TGA unless the first refusal was conclusive. A WebP picture
// reaches the game's textures as RGBA; a DDS file is kept as stored.
Judged judge_picture(std::span<const std::uint8_t> bytes, std::string label, bool mip_levels,
                     std::uint64_t bound) {
    static constexpr std::string_view dds_magic = "DDS ";
    if (bytes.size() >= dds_magic.size() &&
        std::memcmp(bytes.data(), dds_magic.data(), dds_magic.size()) == 0)
        return {DecodedPart{label + ": a DDS picture", bytes.size()}, std::nullopt};
    const pictures::Budget budget{bound, pictures::Work::Picture, pictures::largest_texture_side};
    auto decoded = pictures::decode(bytes, std::nullopt, budget);
    if (!decoded && !decoded.error().conclusive)
        decoded = pictures::decode(bytes, pictures::Format::Tga, budget);
    if (!decoded) {
        // Past the bound before a texel is decoded: what it would need says so.
        if (const auto& claimed = decoded.error().over_budget) {
            return {
                DecodedPart{
                    fmt::format("{}: {}", label, picture_words(claimed->width, claimed->height, mip_levels)),
                    texture_bytes(claimed->width, claimed->height, claimed->texel_bytes, mip_levels)},
                std::nullopt};
        }
        return {std::nullopt, fmt::format("{} cannot be decoded: {}", label, decoded.error().text)};
    }
    const bool webp = pictures::recognise(bytes) == pictures::Format::WebP;
    const std::size_t texel = webp ? 4 : pictures::bytes_per_texel(decoded->layout);
    return {
        DecodedPart{fmt::format("{}: {}", label, picture_words(decoded->width, decoded->height, mip_levels)),
                    texture_bytes(decoded->width, decoded->height, texel, mip_levels)},
        std::nullopt};
}

// Whether a sampler leaves the texture its mip levels: every filter but
// nearest and linear of the largest level alone.
bool samples_mip_levels(const gltf::Document& doc, const gltf::Texture& texture) {
    if (!texture.sampler || *texture.sampler >= doc.samplers.size()) return true;
    const auto& filter = doc.samplers[*texture.sampler].min_filter;
    return !filter || (*filter != 9728 && *filter != 9729);
}

}  // namespace

std::vector<DecodedPart> geometry_parts(const gltf::Document& doc) {
    std::vector<DecodedPart> out;
    for (std::size_t m = 0; m < doc.meshes.size(); ++m) {
        const auto& primitives = doc.meshes[m].primitives;
        std::uint64_t vertices = 0;
        std::uint64_t triangles = 0;
        std::uint64_t bytes = 0;
        for (std::size_t p = 0; p < primitives.size(); ++p) {
            const gltf::Primitive& primitive = primitives[p];
            if (!makes_triangles(primitive)) continue;
            const std::uint64_t v = vertex_count(doc, primitive);
            const std::uint64_t t = triangle_count(doc, primitive, v);
            vertices = common::saturating_add(vertices, v);
            triangles = common::saturating_add(triangles, t);
            bytes = common::saturating_add(
                bytes, common::saturating_add(times(v, vertex_bytes(primitive)), times(t, 12)));
            if (primitive.targets.empty()) continue;
            const std::string where = primitives.size() == 1
                                          ? mesh_label(doc, m)
                                          : fmt::format("{} primitive {}", mesh_label(doc, m), p);
            out.push_back(
                {fmt::format("{}: {} morph targets over {} vertices", where, primitive.targets.size(), v),
                 morph_store_bytes(v, primitive.targets.size())});
        }
        if (bytes == 0) continue;
        out.push_back(
            {fmt::format("{}: {} vertices and {} triangles", mesh_label(doc, m), vertices, triangles),
             bytes});
    }
    return out;
}

std::vector<std::string> undecodable_model(const gltf::Document& doc, std::span<const std::uint8_t> bin,
                                           std::uint64_t bound) {
    std::vector<DecodedPart> parts = geometry_parts(doc);
    std::uint64_t total = 0;
    for (const DecodedPart& part : parts) total = common::saturating_add(total, part.bytes);

    // Each picture a texture draws, decoded once; the first texture's
    // sampler says whether it keeps its mip levels.
    std::vector<std::string> problems;
    std::map<std::uint32_t, bool> pictures_drawn;
    for (std::size_t t = 0; t < doc.textures.size(); ++t) {
        const gltf::Texture& texture = doc.textures[t];
        if (!texture.source || *texture.source >= doc.images.size()) {
            problems.push_back(
                fmt::format("texture {} names no image, and the drawing draws a texture's image", t));
            continue;
        }
        pictures_drawn.emplace(*texture.source, samples_mip_levels(doc, texture));
    }
    for (const auto& [image, mip_levels] : pictures_drawn) {
        const auto bytes = picture_bytes(doc, bin, doc.images[image]);
        if (!bytes) continue;
        // What is left of the bound is all a picture may decode into.
        const std::uint64_t room = total < bound ? bound - total : 0;
        Judged judged =
            judge_picture(*bytes, image_label(doc, image), mip_levels, std::max<std::uint64_t>(room, 1));
        if (judged.problem) problems.push_back(std::move(*judged.problem));
        if (!judged.part) continue;
        total = common::saturating_add(total, judged.part->bytes);
        parts.push_back(std::move(*judged.part));
    }
    if (!problems.empty() || total <= bound) return problems;

    const auto largest = std::ranges::max_element(parts, {}, &DecodedPart::bytes);
    if (largest->bytes > bound) {
        problems.push_back(fmt::format("{} need {} MB, and a track may need at most {} MB", largest->what,
                                       megabytes(largest->bytes), megabytes(bound)));
    } else {
        problems.push_back(fmt::format(
            "its pictures, morph targets and meshes need {} MB decoded, and a track may need at most {} MB; "
            "the most of it is {}, {} MB",
            megabytes(total), megabytes(bound), largest->what, megabytes(largest->bytes)));
    }
    return problems;
}

}  // namespace game::track
