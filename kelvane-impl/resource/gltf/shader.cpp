#include "kelvane-impl/resource/gltf/shader.hpp"

#include <fmt/format.h>

#include <memory>
#include <span>
#include <string>

#include "common/panic.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

using kelvane_material::shader::BuiltInShader;
using kelvane_material::shader::Shader;
using kelvane_material::shader::ShaderResource;
using kelvane_resource::ResourceHeader;
using kelvane_resource::ResourceKind;
using kelvane_resource::ResourceState;

BuiltInShader make_shader(std::string_view id, std::string_view uuid, std::string_view file_extension,
                          std::string_view text) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    auto made = Shader::from_string_bytes(bytes);
    // The texts are part of the program: one that does not read is a fault of the build.
    if (!made)
        common::panic(fmt::format("The built-in shader {} does not read: {}", id, made.error().display()));
    return BuiltInShader{
        std::filesystem::path(std::string(id)),
        kelvane_resource::DataSource{file_extension, bytes},
        ShaderResource(kelvane_resource::UntypedResource(
            ResourceHeader{*kelvane_resource::Uuid::parse(uuid), ResourceKind::External,
                           ResourceState::ok(std::make_unique<Shader>(std::move(*made)))})),
    };
}

}  // namespace

const BuiltInShader& gltf_shader() {
    static const BuiltInShader built = make_shader("GltfShader", "33ee0142-f345-4c0a-9aca-d1f684a3485b",
                                                   "shader", shader_texts::gltf_standard());
    return built;
}

const BuiltInShader& gltf_foliage_shader() {
    static const BuiltInShader built = make_shader(
        "GltfFoliageShader", "5c1a5f9a-6a6e-4c1e-9a3a-f00d5e7a9c10", "shader", shader_texts::foliage());
    return built;
}

}  // namespace kelvane_impl::resource::gltf
