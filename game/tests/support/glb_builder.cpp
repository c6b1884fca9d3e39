#include "game/tests/support/glb_builder.hpp"

#include <algorithm>
#include <bit>

#include <nlohmann/json.hpp>

#include "gltf/glb.hpp"

namespace game::tests {

namespace {

using ::gltf::ComponentType;
using nlohmann::json;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

json& list(json& doc, const char* name) {
    if (!doc.contains(name)) doc[name] = json::array();
    return doc[name];
}

std::uint32_t append(json& doc, const char* name, json entry) {
    json& items = list(doc, name);
    items.push_back(std::move(entry));
    return static_cast<std::uint32_t>(items.size() - 1);
}

json primitive(std::uint32_t positions, std::optional<std::uint32_t> indices,
               std::optional<std::uint32_t> material) {
    json out = {{"attributes", {{"POSITION", positions}}}};
    if (indices) out["indices"] = *indices;
    if (material) out["material"] = *material;
    return out;
}

}  // namespace

std::vector<std::uint8_t> f32_bytes(const std::vector<float>& values) {
    std::vector<std::uint8_t> out;
    for (const float v : values) put_u32(out, std::bit_cast<std::uint32_t>(v));
    return out;
}

std::vector<std::uint8_t> u16_bytes(const std::vector<std::uint16_t>& values) {
    std::vector<std::uint8_t> out;
    for (const std::uint16_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

std::vector<std::uint8_t> u32_bytes(const std::vector<std::uint32_t>& values) {
    std::vector<std::uint8_t> out;
    for (const std::uint32_t v : values) put_u32(out, v);
    return out;
}

GlbBuilder::GlbBuilder()
    : doc_(std::make_unique<nlohmann::json>(
          nlohmann::json{{"asset", {{"version", "2.0"}, {"generator", "velarkin tests"}}}})) {}

GlbBuilder::~GlbBuilder() = default;

nlohmann::json& GlbBuilder::json() {
    return *doc_;
}

std::uint32_t GlbBuilder::add_view(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> stride) {
    const std::size_t offset = bin_.size();
    bin_.insert(bin_.end(), bytes.begin(), bytes.end());
    while (bin_.size() % 4 != 0) bin_.push_back(0);
    nlohmann::json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes.size()}};
    if (stride) view["byteStride"] = *stride;
    return append(*doc_, "bufferViews", std::move(view));
}

std::uint32_t GlbBuilder::add_accessor(std::optional<std::uint32_t> view, ComponentType component,
                                       std::string_view type, std::uint64_t count, std::uint64_t byte_offset,
                                       bool normalized) {
    nlohmann::json accessor = {
        {"componentType", static_cast<int>(component)}, {"type", std::string(type)}, {"count", count}};
    if (view) accessor["bufferView"] = *view;
    if (byte_offset != 0) accessor["byteOffset"] = byte_offset;
    if (normalized) accessor["normalized"] = true;
    return append(*doc_, "accessors", std::move(accessor));
}

std::uint32_t GlbBuilder::add_positions(const std::vector<Vec3f>& positions) {
    std::vector<float> flat;
    for (const Vec3f& p : positions) flat.insert(flat.end(), p.begin(), p.end());
    const std::uint32_t view = add_view(f32_bytes(flat));
    const std::uint32_t accessor = add_accessor(view, ComponentType::Float, "VEC3", positions.size());
    // glTF requires a position accessor's bounds (viewers cull by them), and
    // they must be the very extremes of the values, each axis on its own.
    if (!positions.empty()) {
        Vec3f low = positions.front(), high = positions.front();
        for (const Vec3f& p : positions) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], p[axis]);
                high[axis] = std::max(high[axis], p[axis]);
            }
        }
        (*doc_)["accessors"][accessor]["min"] = low;
        (*doc_)["accessors"][accessor]["max"] = high;
    }
    return accessor;
}

std::uint32_t GlbBuilder::add_vec3s(const std::vector<Vec3f>& values) {
    std::vector<float> flat;
    for (const Vec3f& v : values) flat.insert(flat.end(), v.begin(), v.end());
    const std::uint32_t view = add_view(f32_bytes(flat));
    return add_accessor(view, ComponentType::Float, "VEC3", values.size());
}

std::uint32_t GlbBuilder::add_vec2s(const std::vector<Vec2f>& values) {
    std::vector<float> flat;
    for (const Vec2f& v : values) flat.insert(flat.end(), v.begin(), v.end());
    const std::uint32_t view = add_view(f32_bytes(flat));
    return add_accessor(view, ComponentType::Float, "VEC2", values.size());
}

std::uint32_t GlbBuilder::add_indices(const std::vector<std::uint32_t>& indices, ComponentType component) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t i : indices) {
        if (component == ComponentType::UnsignedByte) {
            bytes.push_back(static_cast<std::uint8_t>(i));
        } else if (component == ComponentType::UnsignedShort) {
            const auto more = u16_bytes({static_cast<std::uint16_t>(i)});
            bytes.insert(bytes.end(), more.begin(), more.end());
        } else {
            put_u32(bytes, i);
        }
    }
    const std::uint32_t view = add_view(bytes);
    return add_accessor(view, component, "SCALAR", indices.size());
}

void GlbBuilder::make_sparse(std::uint32_t accessor, const std::vector<std::uint32_t>& indices,
                             ComponentType index_component, const std::vector<float>& values) {
    std::vector<std::uint8_t> index_bytes;
    for (const std::uint32_t i : indices) {
        if (index_component == ComponentType::UnsignedByte) {
            index_bytes.push_back(static_cast<std::uint8_t>(i));
        } else if (index_component == ComponentType::UnsignedShort) {
            const auto more = u16_bytes({static_cast<std::uint16_t>(i)});
            index_bytes.insert(index_bytes.end(), more.begin(), more.end());
        } else {
            put_u32(index_bytes, i);
        }
    }
    const std::uint32_t index_view = add_view(index_bytes);
    const std::uint32_t value_view = add_view(f32_bytes(values));
    (*doc_)["accessors"][accessor]["sparse"] = {
        {"count", indices.size()},
        {"indices", {{"bufferView", index_view}, {"componentType", static_cast<int>(index_component)}}},
        {"values", {{"bufferView", value_view}}},
    };
}

std::uint32_t GlbBuilder::add_material(std::string_view name) {
    return append(*doc_, "materials", {{"name", std::string(name)}});
}

std::uint32_t GlbBuilder::add_material(std::string_view name, std::array<float, 4> base_color) {
    return append(*doc_, "materials",
                  {{"name", std::string(name)}, {"pbrMetallicRoughness", {{"baseColorFactor", base_color}}}});
}

std::uint32_t GlbBuilder::add_mesh(std::uint32_t positions, std::optional<std::uint32_t> indices,
                                   std::optional<std::uint32_t> material, std::string_view name) {
    nlohmann::json mesh = {{"primitives", nlohmann::json::array({primitive(positions, indices, material)})}};
    if (!name.empty()) mesh["name"] = std::string(name);
    return append(*doc_, "meshes", std::move(mesh));
}

void GlbBuilder::add_primitive(std::uint32_t mesh, std::uint32_t positions,
                               std::optional<std::uint32_t> indices, std::optional<std::uint32_t> material) {
    (*doc_)["meshes"][mesh]["primitives"].push_back(primitive(positions, indices, material));
}

void GlbBuilder::add_attribute(std::uint32_t mesh, std::uint32_t primitive, std::string_view semantic,
                               std::uint32_t accessor) {
    (*doc_)["meshes"][mesh]["primitives"][primitive]["attributes"][std::string(semantic)] = accessor;
}

void GlbBuilder::add_third_texcoords(std::uint32_t mesh, std::uint32_t primitive,
                                     const std::vector<Vec2f>& values) {
    add_attribute(mesh, primitive, "TEXCOORD_1", add_vec2s(std::vector<Vec2f>(values.size(), Vec2f{0, 0})));
    add_attribute(mesh, primitive, "TEXCOORD_2", add_vec2s(values));
}

std::uint32_t GlbBuilder::add_box_mesh(Vec3f half, std::optional<std::uint32_t> material) {
    std::vector<Vec3f> corners;
    for (int i = 0; i < 8; ++i) {
        corners.push_back(
            {(i & 1) ? half[0] : -half[0], (i & 2) ? half[1] : -half[1], (i & 4) ? half[2] : -half[2]});
    }
    // Two triangles per face, counter-clockwise seen from outside.
    const std::vector<std::uint32_t> indices = {
        0, 4, 6, 0, 6, 2,  // -x
        1, 3, 7, 1, 7, 5,  // +x
        0, 1, 5, 0, 5, 4,  // -y
        2, 6, 7, 2, 7, 3,  // +y
        0, 2, 3, 0, 3, 1,  // -z
        4, 5, 7, 4, 7, 6,  // +z
    };
    const std::uint32_t positions = add_positions(corners);
    return add_mesh(positions, add_indices(indices), material);
}

std::uint32_t GlbBuilder::add_plane_mesh(float half, std::optional<std::uint32_t> material) {
    const std::vector<Vec3f> corners = {
        {-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    const std::uint32_t positions = add_positions(corners);
    return add_mesh(positions, add_indices({0, 2, 1, 0, 3, 2}), material);
}

std::uint32_t GlbBuilder::add_directional_light(Vec3f color, float intensity) {
    nlohmann::json& extensions = (*doc_)["extensions"]["KHR_lights_punctual"];
    if (!extensions.contains("lights")) extensions["lights"] = nlohmann::json::array();
    extensions["lights"].push_back({{"type", "directional"}, {"color", color}, {"intensity", intensity}});
    nlohmann::json& used = list(*doc_, "extensionsUsed");
    if (std::ranges::find(used, "KHR_lights_punctual") == used.end()) used.push_back("KHR_lights_punctual");
    return static_cast<std::uint32_t>(extensions["lights"].size() - 1);
}

std::uint32_t GlbBuilder::add_node(const NodeDesc& desc) {
    nlohmann::json node = nlohmann::json::object();
    if (desc.name) node["name"] = *desc.name;
    if (desc.matrix) node["matrix"] = *desc.matrix;
    if (desc.translation) node["translation"] = *desc.translation;
    if (desc.rotation) node["rotation"] = *desc.rotation;
    if (desc.scale) node["scale"] = *desc.scale;
    if (desc.mesh) node["mesh"] = *desc.mesh;
    if (desc.light) node["extensions"]["KHR_lights_punctual"]["light"] = *desc.light;
    if (desc.extras) node["extras"] = nlohmann::json::parse(*desc.extras);
    const std::uint32_t index = append(*doc_, "nodes", std::move(node));
    roots_.push_back(index);
    return index;
}

void GlbBuilder::add_child(std::uint32_t parent, std::uint32_t child) {
    nlohmann::json& node = (*doc_)["nodes"][parent];
    if (!node.contains("children")) node["children"] = nlohmann::json::array();
    node["children"].push_back(child);
    std::erase(roots_, child);
}

std::string GlbBuilder::json_text() const {
    nlohmann::json doc = *doc_;
    if (!doc.contains("scenes")) {
        doc["scenes"] = nlohmann::json::array({{{"nodes", roots_}}});
        doc["scene"] = 0;
    }
    if (!scene_extras_.empty()) doc["scenes"][0]["extras"] = nlohmann::json::parse(scene_extras_);
    if (!bin_.empty() && !doc.contains("buffers")) {
        doc["buffers"] = nlohmann::json::array({{{"byteLength", bin_.size()}}});
    }
    return doc.dump();
}

std::vector<std::uint8_t> GlbBuilder::build() const {
    if (bin_.empty()) return pack_glb(json_text(), std::nullopt);
    return pack_glb(json_text(), std::span<const std::uint8_t>(bin_));
}

std::vector<std::uint8_t> with_mesh_added(std::span<const std::uint8_t> map, const AddedMesh& added) {
    const auto chunks = ::gltf::split_glb(map);
    if (!chunks || !chunks->bin) return {};
    nlohmann::json doc = nlohmann::json::parse(chunks->json);
    std::vector<std::uint8_t> bin(chunks->bin->begin(), chunks->bin->end());
    const auto view_of = [&](const std::vector<std::uint8_t>& bytes) {
        while (bin.size() % 4 != 0) bin.push_back(0);
        doc["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes.size()}});
        bin.insert(bin.end(), bytes.begin(), bytes.end());
        return doc["bufferViews"].size() - 1;
    };
    std::vector<float> corners;
    for (std::uint32_t i = 0; i < added.corners; ++i) {
        corners.insert(corners.end(), {static_cast<float>(i), 0.0f, static_cast<float>(i % 2)});
    }
    const float far = static_cast<float>(added.corners > 0 ? added.corners - 1 : 0);
    doc["accessors"].push_back({{"bufferView", view_of(f32_bytes(corners))},
                                {"componentType", 5126},
                                {"count", added.corners},
                                {"type", "VEC3"},
                                {"min", {0, 0, 0}},
                                {"max", {far, 0, added.corners > 1 ? 1 : 0}}});
    nlohmann::json primitive = {
        {"attributes", {{added.positions ? "POSITION" : "NORMAL", doc["accessors"].size() - 1}}},
        {"mode", added.mode},
        {"material", doc["materials"].size()}};
    if (added.bone) {
        std::vector<std::uint16_t> joints;
        std::vector<float> weights;
        for (std::uint32_t i = 0; i < added.corners; ++i) {
            joints.insert(joints.end(), {*added.bone, 0, 0, 0});
            weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        }
        doc["accessors"].push_back({{"bufferView", view_of(u16_bytes(joints))},
                                    {"componentType", 5123},
                                    {"count", added.corners},
                                    {"type", "VEC4"}});
        primitive["attributes"]["JOINTS_0"] = doc["accessors"].size() - 1;
        doc["accessors"].push_back({{"bufferView", view_of(f32_bytes(weights))},
                                    {"componentType", 5126},
                                    {"count", added.corners},
                                    {"type", "VEC4"}});
        primitive["attributes"]["WEIGHTS_0"] = doc["accessors"].size() - 1;
    }
    doc["materials"].push_back({{"name", "Road"}});
    if (added.indices) {
        doc["accessors"].push_back({{"bufferView", view_of(u32_bytes(*added.indices))},
                                    {"componentType", 5125},
                                    {"count", added.indices->size()},
                                    {"type", "SCALAR"}});
        primitive["indices"] = doc["accessors"].size() - 1;
    }
    doc["meshes"].push_back(
        {{"name", added.node + "Mesh"}, {"primitives", nlohmann::json::array({primitive})}});
    doc["nodes"].push_back(
        {{"name", added.node}, {"mesh", doc["meshes"].size() - 1}, {"translation", {0, 3, 0}}});
    auto& roots = doc["scenes"][doc.value("scene", 0)]["nodes"];
    roots.push_back(doc["nodes"].size() - 1);
    if (added.bone) {
        doc["nodes"].back()["skin"] = doc["skins"].size();
        doc["nodes"].push_back({{"name", added.node + "Bone"}});
        doc["skins"].push_back({{"joints", {doc["nodes"].size() - 1}}});
        roots.push_back(doc["nodes"].size() - 1);
    }
    while (bin.size() % 4 != 0) bin.push_back(0);
    doc["buffers"][0]["byteLength"] = bin.size();
    return pack_glb(doc.dump(), std::span<const std::uint8_t>(bin));
}

namespace {

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void put_png_chunk(std::vector<std::uint8_t>& out, std::string_view kind,
                   const std::vector<std::uint8_t>& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(kind.begin(), kind.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_be32(out, crc32(typed));
}

}  // namespace

std::vector<std::uint8_t> plain_png(std::uint32_t side) {
    std::vector<std::uint8_t> raw;
    raw.reserve((std::size_t{side} * 4 + 1) * side);
    for (std::uint32_t y = 0; y < side; ++y) {
        raw.push_back(0);  // no filter
        for (std::uint32_t x = 0; x < side; ++x) raw.insert(raw.end(), {200, 40, 40, 255});
    }
    // A zlib stream of stored deflate blocks.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    put_be32(z, adler32(raw));
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put_be32(header, side);
    put_be32(header, side);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    put_png_chunk(out, "IHDR", header);
    put_png_chunk(out, "IDAT", z);
    put_png_chunk(out, "IEND", {});
    return out;
}

MapEdit::MapEdit(std::span<const std::uint8_t> map) : doc_(std::make_unique<nlohmann::json>()) {
    const auto chunks = ::gltf::split_glb(map);
    if (!chunks || !chunks->bin) return;
    *doc_ = nlohmann::json::parse(chunks->json);
    bin_.assign(chunks->bin->begin(), chunks->bin->end());
}

MapEdit::~MapEdit() = default;

nlohmann::json& MapEdit::json() {
    return *doc_;
}

std::size_t MapEdit::add_view(std::span<const std::uint8_t> bytes) {
    while (bin_.size() % 4 != 0) bin_.push_back(0);
    list(*doc_, "bufferViews")
        .push_back({{"buffer", 0}, {"byteOffset", bin_.size()}, {"byteLength", bytes.size()}});
    bin_.insert(bin_.end(), bytes.begin(), bytes.end());
    return (*doc_)["bufferViews"].size() - 1;
}

void MapEdit::add_pictures(std::span<const std::uint8_t> picture, std::size_t images,
                           std::optional<std::string> sampler) {
    const std::size_t at = add_view(picture);
    std::optional<std::size_t> sampled;
    if (sampler) sampled = append(*doc_, "samplers", nlohmann::json::parse(*sampler));
    const std::size_t first = list(*doc_, "images").size();
    for (std::size_t i = 0; i < images; ++i) {
        append(*doc_, "images", {{"name", "Sail"}, {"bufferView", at}, {"mimeType", "image/png"}});
        nlohmann::json texture = {{"source", first + i}};
        if (sampled) texture["sampler"] = *sampled;
        append(*doc_, "textures", std::move(texture));
    }
}

void MapEdit::add_morph_targets(std::uint32_t vertices, std::size_t targets) {
    std::vector<float> positions;
    std::vector<float> deltas;
    for (std::uint32_t v = 0; v < vertices; ++v) {
        positions.insert(positions.end(), {static_cast<float>(v % 256), 0.0f, static_cast<float>(v / 256)});
        deltas.insert(deltas.end(), {0.0f, 0.01f, 0.0f});
    }
    const float far = static_cast<float>(vertices > 0 ? (vertices - 1) / 256 : 0);
    const std::uint32_t position = append(*doc_, "accessors",
                                          {{"bufferView", add_view(f32_bytes(positions))},
                                           {"componentType", 5126},
                                           {"type", "VEC3"},
                                           {"count", vertices},
                                           {"min", {0, 0, 0}},
                                           {"max", {vertices > 255 ? 255 : vertices - 1, 0, far}}});
    const std::uint32_t delta = append(*doc_, "accessors",
                                       {{"bufferView", add_view(f32_bytes(deltas))},
                                        {"componentType", 5126},
                                        {"type", "VEC3"},
                                        {"count", vertices}});
    const std::uint32_t indices = append(*doc_, "accessors",
                                         {{"bufferView", add_view(u16_bytes({0, 1, 256}))},
                                          {"componentType", 5123},
                                          {"type", "SCALAR"},
                                          {"count", 3}});
    nlohmann::json shape = primitive(position, indices, std::nullopt);
    shape["targets"] = nlohmann::json::array();
    for (std::size_t t = 0; t < targets; ++t) shape["targets"].push_back({{"POSITION", delta}});
    const std::uint32_t mesh = append(*doc_, "meshes", {{"name", "Sail"}, {"primitives", {shape}}});
    const std::uint32_t node = append(*doc_, "nodes", {{"name", "Sail_no_col"}, {"mesh", mesh}});
    (*doc_)["scenes"][0]["nodes"].push_back(node);
}

std::vector<std::uint8_t> MapEdit::build() const {
    nlohmann::json doc = *doc_;
    doc["buffers"][0]["byteLength"] = bin_.size();
    return pack_glb(doc.dump(), std::span<const std::uint8_t>(bin_));
}

std::vector<std::uint8_t> pack_glb(std::string_view json, std::optional<std::span<const std::uint8_t>> bin) {
    std::string text(json);
    while (text.size() % 4 != 0) text.push_back(' ');
    std::vector<std::uint8_t> chunk;
    if (bin) {
        chunk.assign(bin->begin(), bin->end());
        while (chunk.size() % 4 != 0) chunk.push_back(0);
    }
    const std::size_t total = 12 + 8 + text.size() + (bin ? 8 + chunk.size() : 0);
    std::vector<std::uint8_t> out;
    put_u32(out, 0x46546C67);  // "glTF"
    put_u32(out, 2);
    put_u32(out, static_cast<std::uint32_t>(total));
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    put_u32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    if (bin) {
        put_u32(out, static_cast<std::uint32_t>(chunk.size()));
        put_u32(out, 0x004E4942);  // "BIN\0"
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

}  // namespace game::tests
