#include "gltf/tests/support/file_builder.hpp"

namespace gltf::testing {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

FileBuilder::FileBuilder() {
    doc_ = {{"asset", {{"version", "2.0"}}},
            {"buffers", nlohmann::json::array()},
            {"bufferViews", nlohmann::json::array()},
            {"accessors", nlohmann::json::array()},
            {"meshes", nlohmann::json::array()}};
}

std::uint32_t FileBuilder::add_view(std::span<const std::uint8_t> bytes,
                                    std::optional<std::uint32_t> stride) {
    while (bin_.size() % 4 != 0) bin_.push_back(0);
    if (doc_["buffers"].empty()) doc_["buffers"].push_back({{"byteLength", 4}});
    nlohmann::json view = {{"buffer", 0}, {"byteOffset", bin_.size()}, {"byteLength", bytes.size()}};
    if (stride) view["byteStride"] = *stride;
    bin_.insert(bin_.end(), bytes.begin(), bytes.end());
    doc_["bufferViews"].push_back(view);
    return static_cast<std::uint32_t>(doc_["bufferViews"].size() - 1);
}

std::uint32_t FileBuilder::add_accessor(std::optional<std::uint32_t> view, ComponentType component,
                                        std::string_view type, std::uint64_t count, bool normalized) {
    nlohmann::json accessor = {
        {"componentType", static_cast<int>(component)}, {"type", std::string(type)}, {"count", count}};
    if (view) accessor["bufferView"] = *view;
    if (normalized) accessor["normalized"] = true;
    doc_["accessors"].push_back(accessor);
    return static_cast<std::uint32_t>(doc_["accessors"].size() - 1);
}

std::uint32_t FileBuilder::add_mesh(const nlohmann::json& primitive) {
    doc_["meshes"].push_back({{"primitives", {primitive}}});
    return static_cast<std::uint32_t>(doc_["meshes"].size() - 1);
}

std::uint64_t FileBuilder::component_count_of(std::string_view type) {
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4" || type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 1;
}

std::string FileBuilder::json_text() const {
    // Buffer 0 is the binary chunk; a test may add buffers that name files after it.
    nlohmann::json doc = doc_;
    if (!bin_.empty()) {
        const nlohmann::json chunk = {{"byteLength", (bin_.size() + 3) / 4 * 4}};
        if (doc["buffers"].empty()) {
            doc["buffers"].push_back(chunk);
        } else if (!doc["buffers"][0].contains("uri")) {
            doc["buffers"][0] = chunk;
        }
    }
    return doc.dump();
}

std::vector<std::uint8_t> FileBuilder::glb() const {
    std::vector<std::uint8_t> bin = bin_;
    while (bin.size() % 4 != 0) bin.push_back(0);
    return pack_glb(json_text(), bin);
}

std::vector<std::uint8_t> pack_glb(std::string_view json, std::span<const std::uint8_t> bin) {
    std::string text(json);
    while (text.size() % 4 != 0) text.push_back(' ');
    std::vector<std::uint8_t> out;
    put_u32(out, 0x46546C67);
    put_u32(out, 2);
    put_u32(out, 0);
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    put_u32(out, 0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    if (!bin.empty()) {
        put_u32(out, static_cast<std::uint32_t>(bin.size()));
        put_u32(out, 0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
    }
    const auto length = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    return out;
}

FileBuilder rich_model() {
    FileBuilder b;
    const std::uint32_t positions = b.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const std::uint32_t uv =
        b.add_data<std::uint8_t>({0, 0, 255, 0, 0, 255}, ComponentType::UnsignedByte, "VEC2", true);
    const std::uint32_t joints =
        b.add_data<std::uint16_t>(std::vector<std::uint16_t>(12, 0), ComponentType::UnsignedShort, "VEC4");
    const std::uint32_t weights = b.add_floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    const std::uint32_t delta = b.add_floats({0, 0, 1, 0, 0, 0, 0, 0, 0}, "VEC3");
    b.add_mesh({{"attributes",
                 {{"POSITION", positions}, {"TEXCOORD_0", uv}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}},
                {"targets", {{{"POSITION", delta}}, {{"NORMAL", delta}}}}});
    b.json()["meshes"][0]["weights"] = {0.5, 0.25};
    b.json()["meshes"][0]["extras"] = {{"targetNames", {"Smile", "Frown"}}};
    b.json()["accessors"][positions]["max"] = {1, 1, 0};
    const std::uint32_t png = b.add_view(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'});
    b.json()["images"] = {{{"bufferView", png}, {"mimeType", "image/png"}, {"name", "inside"}},
                          {{"uri", "textures/wall.png"}}};
    b.json()["samplers"] = {{{"magFilter", 9729}, {"wrapS", 33071}}};
    b.json()["textures"] = {{{"sampler", 0}, {"source", 1}}};
    const std::uint32_t matrices = b.add_floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "MAT4");
    b.json()["nodes"] = {{{"name", "body"}, {"mesh", 0}, {"skin", 0}}, {{"name", "bone"}}};
    b.json()["skins"] = {{{"joints", {1}}, {"inverseBindMatrices", matrices}, {"skeleton", 1}}};
    const std::uint32_t times = b.add_floats({0, 1}, "SCALAR");
    const std::uint32_t moves = b.add_floats({0, 0, 0, 0, 2, 0}, "VEC3");
    b.json()["animations"] = {
        {{"name", "Hop"},
         {"samplers", {{{"input", times}, {"output", moves}, {"interpolation", "STEP"}}}},
         {"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}}}}}};
    b.json()["scenes"] = {{{"nodes", {0, 1}}}};
    return b;
}

}  // namespace gltf::testing
