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

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++n;
    return n;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The glTF shader's text drawn from both sides: renamed, its two culling
// passes (the geometry buffer's and the forward one) culling none, its
// switch on.
std::string double_sided_text(std::string text) {
    constexpr std::string_view culled = "cull_face: Some(Back)";
    constexpr std::string_view name = "name: \"GLTFShader\"";
    constexpr std::string_view off = "#define DOUBLE_SIDED 0";
    if (count_of(text, culled) != 2 || count_of(text, name) != 1 || count_of(text, off) != 1)
        common::panic(
            "The built-in glTF shader has its name once, two passes that cull back faces and "
            "one DOUBLE_SIDED switch");
    replace_all(text, culled, "cull_face: None");
    replace_all(text, name, fmt::format("name: \"{}\"", double_sided_shader_name));
    replace_all(text, off, "#define DOUBLE_SIDED 1");
    return text;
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

const BuiltInShader& gltf_double_sided_shader() {
    static const std::string text = double_sided_text(std::string(shader_texts::gltf_standard()));
    static const BuiltInShader built =
        make_shader("GltfDoubleSidedShader", "8b0d3f6e-2c47-4e1a-b5d9-61a7c3e40f28", "shader", text);
    return built;
}

}  // namespace kelvane_impl::resource::gltf
