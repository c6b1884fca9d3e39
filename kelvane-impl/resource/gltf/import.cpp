#include "kelvane-impl/resource/gltf/import.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <utility>

#include "common/log_name.hpp"
#include "common/text.hpp"
#include "gltf/accessor.hpp"
#include "gltf/glb.hpp"
#include "kelvane-core/base64/base64.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/resource/gltf/animation.hpp"
#include "kelvane-impl/resource/gltf/material.hpp"
#include "kelvane-impl/resource/gltf/surface.hpp"
#include "kelvane-impl/resource/gltf/uri.hpp"
#include "kelvane-impl/scene/animation/player.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using scene::mesh::surface::SurfaceResource;
using Bytes = std::vector<std::uint8_t>;

GltfLoadError load_error(auto value, std::string where = {}) {
    return GltfLoadError{std::move(value), std::move(where)};
}

// The words that name a mesh in an error: mesh "Cube", or mesh 3 when it has
// no name.
std::string mesh_label(const ::gltf::Mesh& mesh, std::size_t index) {
    return mesh.name.empty()
               ? fmt::format("mesh {}", index)
               : fmt::format("mesh {}", common::debug_quoted(common::log::shortened(mesh.name)));
}

// node "Wheel", or node 3.
std::string node_label(const ::gltf::Node& node, std::size_t index) {
    return node.name.empty()
               ? fmt::format("node {}", index)
               : fmt::format("node {}", common::debug_quoted(common::log::shortened(node.name)));
}

// buffer 1 "wheel.bin", naming the file it was to come from; buffer 0 for
// the GLB's own chunk or a data URI.
std::string buffer_label(const ::gltf::Buffer& buffer, std::size_t index) {
    return buffer.uri && !buffer.uri->starts_with("data:")
               ? fmt::format(
                     "buffer {} {}", index,
                     common::debug_quoted(common::log::shortened(*buffer.uri, common::log::PATH_CHARS)))
               : fmt::format("buffer {}", index);
}

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// A glTF file's bytes read into a document: a GLB container or JSON text.
struct Parsed {
    ::gltf::Document document;
    std::optional<std::span<const std::uint8_t>> bin;
};

ImportResult<Parsed> parse(std::span<const std::uint8_t> bytes) {
    const bool is_glb = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    std::string_view json(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::optional<std::span<const std::uint8_t>> bin;
    std::optional<std::uint64_t> bin_length;
    if (is_glb) {
        auto chunks = ::gltf::split_glb(bytes);
        if (!chunks) return std::unexpected(load_error(GltfLoadError::Gltf{std::move(chunks.error())}));
        json = chunks->json;
        bin = chunks->bin;
        if (bin) bin_length = bin->size();
    }
    auto document =
        ::gltf::parse_document(json, bin_length, ::gltf::known_extensions, ::gltf::ChunkBuffers::Any);
    if (!document) return std::unexpected(load_error(GltfLoadError::Gltf{std::move(document.error())}));
    return Parsed{std::move(*document), bin};
}

// Views of the buffers for the accessor reader.
std::vector<std::optional<::gltf::Bytes>> buffer_views_of(const std::vector<Bytes>& buffers) {
    std::vector<std::optional<::gltf::Bytes>> out;
    out.reserve(buffers.size());
    for (const Bytes& bytes : buffers) out.emplace_back(::gltf::Bytes(bytes));
    return out;
}

SurfaceResource new_surface_resource(scene::mesh::surface::SurfaceData data) {
    using kelvane_resource::ResourceHeader;
    return SurfaceResource(kelvane_resource::UntypedResource(
        ResourceHeader{kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External,
                       kelvane_resource::ResourceState::ok(
                           std::make_unique<scene::mesh::surface::SurfaceData>(std::move(data)))}));
}

ImportResult<std::vector<MeshData>> import_meshes(
    const ::gltf::Document& doc, const ::gltf::BufferSource& source,
    std::span<const kelvane_material::MaterialResource> materials) {
    std::vector<MeshData> out;
    out.reserve(doc.meshes.size());
    for (std::size_t m = 0; m < doc.meshes.size(); ++m) {
        const ::gltf::Mesh& mesh = doc.meshes[m];
        std::vector<float> weights;
        weights.reserve(mesh.weights.size());
        for (float weight : mesh.weights) weights.push_back(weight * 100.0f);  // percent
        auto names = morph_target_names(mesh.extras);
        if (!names) {
            names.error().where = mesh_label(mesh, m);
            return std::unexpected(std::move(names.error()));
        }
        MeshData data;
        bool first = true;
        for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
            const ::gltf::Primitive& primitive = mesh.primitives[p];
            const auto where = [&] { return fmt::format("{} primitive {}", mesh_label(mesh, m), p); };
            auto built = build_surface_data(doc, primitive, MorphDefaults{*names, weights}, source);
            if (!built)
                return std::unexpected(load_error(GltfLoadError::Surface{std::move(built.error())}, where()));
            if (!*built) continue;
            std::vector<scene::mesh::surface::BlendShape> shapes;
            if ((*built)->blend_shapes_container) shapes = (*built)->blend_shapes_container->blend_shapes;
            SurfaceResource resource = new_surface_resource(std::move(**built));
            // A primitive without a material is drawn by nothing.
            if (!primitive.material) continue;
            if (*primitive.material >= materials.size())
                return std::unexpected(
                    load_error(GltfLoadError::InvalidIndex{},
                               fmt::format("{} material {}", where(), *primitive.material)));
            scene::mesh::surface::Surface surface = scene::mesh::surface::SurfaceBuilder(std::move(resource))
                                                        .with_material(materials[*primitive.material])
                                                        .build();
            surface.material.mark_modified();
            data.surfaces.push_back(std::move(surface));
            if (first) data.blend_shapes = std::move(shapes);
            first = false;
        }
        out.push_back(std::move(data));
    }
    return out;
}

bool same_matrix(const glm::mat4& a, const glm::mat4& b) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            if (!(a[column][row] == b[column][row])) return false;
        }
    }
    return true;
}

ImportResult<std::vector<NodeFamily>> import_nodes(const ::gltf::Document& doc, const ImportResults& results,
                                                   scene::graph::Graph& graph) {
    std::vector<NodeFamily> families;
    families.reserve(doc.nodes.size());
    for (std::uint32_t i = 0; i < doc.nodes.size(); ++i) {
        const ::gltf::Node& source = doc.nodes[i];
        NodeFamily family;
        std::vector<std::pair<glm::mat4, std::uint32_t>> matrices;
        for (std::uint32_t s = 0; s < results.skins.size(); ++s) {
            for (const SkinBone& bone : results.skins[s]) {
                if (bone.node_index != i) continue;
                const glm::mat4& m = bone.inv_bind_pose;
                if (matrices.empty()) {
                    auto node = import_node(source, m, results.meshes);
                    if (!node) return std::unexpected(std::move(node.error()));
                    family.node = graph.add_node(std::move(*node));
                    matrices.emplace_back(m, s);
                    continue;
                }
                const auto equal =
                    std::ranges::find_if(matrices, [&](const auto& e) { return same_matrix(e.first, m); });
                if (equal != matrices.end()) {
                    // The same pose as an earlier skin: share that skin's node.
                    const auto shared =
                        std::ranges::find(family.skin_nodes, equal->second,
                                          &std::pair<std::uint32_t, scene::node::NodeHandle>::first);
                    if (shared != family.skin_nodes.end()) family.skin_nodes.emplace_back(s, shared->second);
                    continue;
                }
                // Another pose of the same joint: a copy of its own, beside it.
                auto copy = scene::pivot::PivotBuilder(scene::base::BaseBuilder()
                                                           .with_name(fmt::format("{}:{}", source.name, s))
                                                           .with_inv_bind_pose_transform(m))
                                .build_node();
                const scene::node::NodeHandle handle = graph.add_node(std::move(copy));
                graph.link_nodes(handle, family.node);
                family.skin_nodes.emplace_back(s, handle);
                matrices.emplace_back(m, s);
            }
        }
        if (matrices.empty()) {
            auto node = import_node(source, glm::mat4(1.0f), results.meshes);
            if (!node) return std::unexpected(std::move(node.error()));
            family.node = graph.add_node(std::move(*node));
        }
        families.push_back(std::move(family));
    }
    return families;
}

ImportResult<void> bind_skins(const ::gltf::Document& doc, const std::vector<NodeFamily>& families,
                              scene::graph::Graph& graph) {
    for (std::size_t i = 0; i < families.size(); ++i) {
        const auto& skin = doc.nodes[i].skin;
        if (!skin) continue;
        auto* mesh = graph[families[i].node].cast_mut<scene::mesh::Mesh>();
        if (mesh == nullptr) continue;
        std::vector<scene::node::NodeHandle> bones;
        for (std::uint32_t joint : doc.skins[*skin].joints) {
            if (joint >= families.size())
                return std::unexpected(
                    load_error(GltfLoadError::InvalidIndex{}, fmt::format("skin {} joint {}", *skin, joint)));
            const auto& copies = families[joint].skin_nodes;
            const auto own =
                std::ranges::find(copies, *skin, &std::pair<std::uint32_t, scene::node::NodeHandle>::first);
            bones.push_back(own != copies.end() ? own->second : families[joint].node);
        }
        mesh->local_bounding_box_dirty = true;
        for (auto& surface : mesh->surfaces_mut()) {
            surface.bones.set_value_and_mark(bones);
        }
    }
    return {};
}

ImportResult<void> link_hierarchy(const ::gltf::Document& doc, const std::vector<NodeFamily>& families,
                                  scene::graph::Graph& graph) {
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        for (std::uint32_t child : doc.nodes[i].children) {
            if (child >= families.size())
                return std::unexpected(
                    load_error(GltfLoadError::InvalidIndex{},
                               fmt::format("{} child {}", node_label(doc.nodes[i], i), child)));
            graph.link_nodes(families[child].node, families[i].node);
        }
    }
    return {};
}

}  // namespace

std::optional<std::filesystem::path> model_folder(const std::filesystem::path& model) {
    if (model.empty() || model.relative_path().empty()) return std::nullopt;
    return model.parent_path();
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const auto high = hex_digit(text[i + 1]);
        const auto low = hex_digit(text[i + 2]);
        if (!high || !low) return std::nullopt;
        const char decoded = static_cast<char>(*high * 16 + *low);
        if (decoded == '\0') return std::nullopt;
        out.push_back(decoded);
        i += 2;
    }
    return out;
}

std::optional<std::filesystem::path> resolve_relative(const std::filesystem::path& folder,
                                                      std::string_view decoded) {
    const std::filesystem::path name{std::string(decoded)};
    if (name.has_root_path()) return std::nullopt;
    const std::filesystem::path joined = (folder / name).lexically_normal();
    std::filesystem::path inside = joined;
    if (joined.is_absolute()) {
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::current_path(error);
        if (error) return std::nullopt;
        inside = joined.lexically_relative(cwd.lexically_normal());
        if (inside.empty()) return std::nullopt;
    }
    if (!inside.empty() && *inside.begin() == "..") return std::nullopt;
    return joined;
}

Task<ImportResult<std::vector<Bytes>>> import_buffers(const ::gltf::Document& doc,
                                                      std::optional<std::span<const std::uint8_t>> glb_bin,
                                                      const ImportContext& context) {
    std::vector<Bytes> out;
    out.reserve(doc.buffers.size());
    bool chunk_taken = false;
    for (std::size_t b = 0; b < doc.buffers.size(); ++b) {
        const ::gltf::Buffer& buffer = doc.buffers[b];
        const std::string where = buffer_label(buffer, b);
        if (!buffer.uri) {
            if (!glb_bin || chunk_taken)
                co_return std::unexpected(load_error(GltfLoadError::MissingEmbeddedBin{}, where));
            chunk_taken = true;
            out.emplace_back(glb_bin->begin(), glb_bin->end());
            continue;
        }
        const Uri uri = parse_uri(*buffer.uri);
        if (uri.kind == UriKind::Data && uri.payload) {
            auto decoded = kelvane_core::base64::decode(*uri.payload);
            if (!decoded)
                co_return std::unexpected(load_error(
                    GltfLoadError::Base64{"the data URI's base64 " + decoded.error().words()}, where));
            out.push_back(std::move(*decoded));
            continue;
        }
        if (uri.kind != UriKind::Relative)
            co_return std::unexpected(load_error(GltfLoadError::UnsupportedUri{*buffer.uri}, where));
        const auto folder = model_folder(context.path);
        if (!folder) co_return std::unexpected(load_error(GltfLoadError::InvalidPath{}, where));
        const auto decoded = percent_decode(*buffer.uri);
        const auto path = decoded ? resolve_relative(*folder, *decoded) : std::nullopt;
        if (!path) co_return std::unexpected(load_error(GltfLoadError::UnsupportedUri{*buffer.uri}, where));
        auto bytes = co_await context.io->load_file(*path);
        if (!bytes)
            co_return std::unexpected(load_error(GltfLoadError::File{std::move(bytes.error())}, where));
        out.push_back(std::move(*bytes));
    }
    co_return out;
}

std::vector<std::vector<SkinBone>> import_skins(const ::gltf::Document& doc,
                                                const ::gltf::BufferSource& buffers) {
    std::vector<std::vector<SkinBone>> out;
    out.reserve(doc.skins.size());
    for (const ::gltf::Skin& skin : doc.skins) {
        std::vector<SkinBone> bones;
        std::optional<std::vector<float>> matrices;
        if (skin.inverse_bind_matrices) {
            auto read =
                ::gltf::read_floats(doc, buffers, *skin.inverse_bind_matrices, ::gltf::Finite::Allowed);
            if (read) matrices = std::move(*read);
        }
        if (matrices) {
            const std::size_t count = std::min(skin.joints.size(), matrices->size() / 16);
            for (std::size_t k = 0; k < count; ++k)
                bones.push_back(SkinBone{glm::make_mat4(matrices->data() + 16 * k), skin.joints[k]});
        } else {
            for (std::uint32_t joint : skin.joints) bones.push_back(SkinBone{glm::mat4(1.0f), joint});
        }
        out.push_back(std::move(bones));
    }
    return out;
}

ImportResult<std::vector<std::string>> morph_target_names(const std::optional<std::string>& extras) {
    if (!extras) return std::vector<std::string>();
    const nlohmann::json value = nlohmann::json::parse(*extras, nullptr, false);
    if (value.is_discarded()) {
        auto error = check_json(*extras);
        return std::unexpected(
            load_error(GltfLoadError::Json{error.value_or(JsonError{"invalid JSON", {}, {}})}));
    }
    if (!value.is_object()) return std::vector<std::string>();
    const auto names = value.find("targetNames");
    if (names == value.end()) return std::vector<std::string>();
    std::vector<std::string> out;
    bool readable = names->is_array();
    if (readable) {
        for (const auto& name : *names) {
            if (!name.is_string()) {
                readable = false;
                break;
            }
            out.push_back(name.get<std::string>());
        }
    }
    if (!readable) {
        Log::writeln(MessageKind::Warning,
                     fmt::format("glTF: Unable to extract blend shape names from JSON: {}", *extras));
        return std::vector<std::string>();
    }
    return out;
}

Task<ImportResult<void>> import_from_slice(
    std::span<const std::uint8_t> bytes, scene::graph::Graph& graph, const ImportContext& context,
    std::optional<kelvane_material::shader::ShaderResource> shader_override) {
    auto parsed = parse(bytes);
    if (!parsed) co_return std::unexpected(std::move(parsed.error()));
    const ::gltf::Document& doc = parsed->document;
    ImportResults results;

    auto buffers = co_await import_buffers(doc, parsed->bin, context);
    if (!buffers) co_return std::unexpected(std::move(buffers.error()));
    results.buffers = std::move(*buffers);
    const auto views = buffer_views_of(results.buffers);
    const auto source = ::gltf::BufferSource::buffers(views);

    if (!context.skip_images) {
        auto textures = co_await import_textures(doc, results.buffers, context);
        if (!textures) {
            std::string where = std::move(textures.error().where);
            co_return std::unexpected(
                load_error(GltfLoadError::Material{std::move(textures.error())}, std::move(where)));
        }
        results.textures = std::move(*textures);
    }
    results.materials = import_materials(doc, results.textures, context.skip_images, shader_override);
    results.skins = import_skins(doc, source);

    auto meshes = import_meshes(doc, source, results.materials);
    if (!meshes) co_return std::unexpected(std::move(meshes.error()));
    results.meshes = std::move(*meshes);

    auto families = import_nodes(doc, results, graph);
    if (!families) co_return std::unexpected(std::move(families.error()));
    results.families = std::move(*families);
    if (auto bound = bind_skins(doc, results.families, graph); !bound)
        co_return std::unexpected(bound.error());
    if (auto linked = link_hierarchy(doc, results.families, graph); !linked)
        co_return std::unexpected(linked.error());

    std::vector<scene::node::NodeHandle> node_handles;
    node_handles.reserve(results.families.size());
    for (const NodeFamily& family : results.families) node_handles.push_back(family.node);
    auto animations = import_animations(doc, node_handles, graph, source);
    if (!animations.empty()) {
        scene::animation::AnimationContainer container;
        for (auto& animation : animations) container.add(std::move(animation));
        scene::animation::AnimationPlayerBuilder(scene::base::BaseBuilder().with_name("AnimationPlayer"))
            .with_animations(std::move(container))
            .build(graph);
    }
    co_return ImportResult<void>{};
}

}  // namespace kelvane_impl::resource::gltf
