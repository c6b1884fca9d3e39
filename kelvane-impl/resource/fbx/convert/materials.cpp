#include "kelvane-impl/resource/fbx/convert/materials.hpp"

#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::resource::fbx::convert {

namespace fs = std::filesystem;
using error::fail;
using error::FbxError;
using error::FbxResult;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_core::task::Task;
using scene::FbxMaterial;
using scene::FbxTexture;

namespace {

// Tried in order; the first property name containing the text decides.
constexpr std::array<std::pair<std::string_view, std::string_view>, 25> binding_table = {{
    {"AmbientColor", "aoTexture"},
    {"ambient_color", "aoTexture"},
    {"DiffuseColor", "diffuseTexture"},
    {"diffuse_color", "diffuseTexture"},
    {"base_color_map", "diffuseTexture"},
    {"texmap_diffuse", "diffuseTexture"},
    {"MetalnessMap", "metallicTexture"},
    {"metalness_map", "metallicTexture"},
    {"ReflectionFactor", "metallicTexture"},
    {"texmap_reflection", "metallicTexture"},
    {"texmap_metalness", "metallicTexture"},
    {"RoughnessMap", "roughnessTexture"},
    {"roughness_map", "roughnessTexture"},
    {"Shininess", "roughnessTexture"},
    {"ShininessExponent", "roughnessTexture"},
    {"texmap_roughness", "roughnessTexture"},
    {"Bump", "normalTexture"},
    {"bump_map", "normalTexture"},
    {"NormalMap", "normalTexture"},
    {"normal_map", "normalTexture"},
    {"texmap_bump", "normalTexture"},
    {"DisplacementColor", "heightTexture"},
    {"displacement_map", "heightTexture"},
    {"EmissiveColor", "emissionTexture"},
    {"emit_color_map", "emissionTexture"},
}};

// A stored path is taken as it is only while it names something under the
// working directory: an FBX file must not make the game open any file.
bool stays_inside_working_directory(const fs::path& path) {
    if (path.empty() || path.has_root_path()) return false;
    const fs::path normal = path.lexically_normal();
    return normal.empty() || *normal.begin() != "..";
}

// The model file's directory, then each directory above it, ending with
// the file name alone (or in the root for an absolute model path).
std::vector<fs::path> recursive_up_candidates(const fs::path& model_path, const fs::path& file_name) {
    std::vector<fs::path> out;
    fs::path rest = model_path;
    while (true) {
        const fs::path parent = rest.parent_path();
        if (parent == rest) break;
        out.push_back(parent / file_name);
        if (parent.empty()) break;
        rest = parent;
    }
    return out;
}

// The last component when it is a name (not ".", ".." or a root).
std::optional<fs::path> normal_file_name(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

}  // namespace

std::optional<std::string_view> texture_binding_name(std::string_view property_name) {
    for (const auto& [contains, binding] : binding_table)
        if (property_name.find(contains) != std::string_view::npos) return binding;
    return std::nullopt;
}

Task<std::optional<fs::path>> search_texture(fs::path file_name, fs::path stored, fs::path model_path,
                                             model::MaterialSearchOptions options,
                                             std::shared_ptr<kelvane_resource::ResourceIo> io) {
    namespace search = model::search;
    if (const auto* directory = std::get_if<search::MaterialsDirectory>(&options))
        co_return directory->directory / file_name;
    if (std::holds_alternative<search::UsePathDirectly>(options)) {
        if (!stays_inside_working_directory(stored)) co_return std::nullopt;
        co_return stored;
    }
    if (std::holds_alternative<search::RecursiveUp>(options)) {
        for (fs::path candidate : recursive_up_candidates(model_path, file_name))
            if (co_await io->exists(candidate)) co_return candidate;
        co_return std::nullopt;
    }
    const auto walked = co_await io->walk_directory(".", std::numeric_limits<std::size_t>::max());
    for (const fs::path& entry : walked) {
        if (!co_await io->is_dir(entry)) continue;
        fs::path candidate = entry / file_name;
        std::error_code ignored;
        if (fs::exists(candidate, ignored)) co_return candidate;
    }
    co_return std::nullopt;
}

Task<FbxResult<MaterialMap>> create_materials(const FbxScene& fbx, kelvane_resource::ResourceManager manager,
                                              fs::path model_path, model::ModelImportOptions options) {
    using kelvane_texture::texture_resource::TextureResource;
    MaterialMap out;
    for (auto [handle, component] : fbx.components().pairs()) {
        const auto* fbx_material = component.as<FbxMaterial>();
        if (fbx_material == nullptr) continue;
        auto material = std::make_unique<kelvane_material::Material>();
        material->try_get_or_insert_property_group("properties")
            .set_property("diffuseColor", kelvane_material::MaterialProperty(fbx_material->diffuse_color));
        const auto io = manager.state()->resource_io();

        for (const auto& [property_name, texture_handle] : fbx_material->textures) {
            auto texture_component = fbx.components().try_borrow(texture_handle);
            if (!texture_component) co_return fail(FbxError::of(FbxError::Kind::InvalidPoolHandle));
            const auto* texture = (*texture_component)->as<FbxTexture>();
            if (texture == nullptr) co_return fail(FbxError::of(FbxError::Kind::UnexpectedType));
            const fs::path stored = texture->get_root_file_path(fbx.components());
            const auto file_name = normal_file_name(stored);
            if (!file_name) continue;

            std::optional<TextureResource> found;
            if (!texture->content.empty()) {
                auto decoded = kelvane_texture::texture_resource::load_from_memory(
                    kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External,
                    texture->content, {});
                if (!decoded) {
                    Log::writeln(
                        MessageKind::Warning,
                        fmt::format("Unable to decode the texture {} embedded in 3D model {}: {}",
                                    common::debug_quoted(file_name->string()),
                                    common::debug_quoted(model_path.string()), decoded.error().display()));
                    continue;
                }
                found = std::move(*decoded);
            } else {
                const auto path = co_await search_texture(*file_name, stored, model_path,
                                                          options.material_search_options, io);
                if (!path) {
                    Log::writeln(MessageKind::Warning,
                                 fmt::format("Unable to find a texture {} for 3D model {} using {} option!",
                                             common::debug_quoted(file_name->string()),
                                             common::debug_quoted(model_path.string()), debug_text(options)));
                    continue;
                }
                auto state = manager.state();
                const bool known = state->find_by_resource_path(*path).has_value();
                if (!known &&
                    !state->loaders()->safe_lock()->is_extension_matches_type<kelvane_texture::Texture>(
                        *path)) {
                    Log::writeln(MessageKind::Warning,
                                 fmt::format("No loader takes the texture {} of 3D model {}; it is left out!",
                                             common::debug_quoted(path->string()),
                                             common::debug_quoted(model_path.string())));
                    continue;
                }
                found = TextureResource(state->request(*path));
            }
            if (const auto binding = texture_binding_name(property_name))
                material->bind(*binding, kelvane_material::MaterialResourceBinding(std::move(*found)));
        }
        out.emplace(handle, kelvane_material::MaterialResource::new_embedded(std::move(material)));
    }
    co_return out;
}

}  // namespace kelvane_impl::resource::fbx::convert
