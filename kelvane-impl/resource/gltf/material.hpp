#pragma once
// The images, textures and materials of a glTF file as engine resources.
//
// - An image held in the file (a buffer view or a data URI) is decoded once,
//   however many textures draw it: they all share that one texture, with
//   the wrap modes and filters of the first texture's sampler.
//   WebP images are decoded here and handed on as BMP.
// - An image that names a file is looked for as the model's import options
//   say, its name percent-decoded; an absolute name, or one that climbs out
//   of the working directory, is refused. A found file is requested from the
//   resource manager and loads on its own.
// - Every material draws with the glTF shader, or with the foliage shader
//   when its name says "movement_grass", "movement_foliage" or
//   "movement_tree" (any letter case), which also sets that kind's sway. A
//   material that cannot be made (its shader not loaded, a texture index past
//   the textures) is logged and replaced by a bare standard material; so is
//   nothing else: a "movement_" name of no known kind is logged and drawn
//   with the glTF shader.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gltf/document.hpp"
#include "kelvane-impl/resource/gltf/import.hpp"
#include "kelvane-texture/options.hpp"

namespace kelvane_impl::resource::gltf {

namespace source_image {
struct BufferView {
    std::span<const std::uint8_t> bytes;  // into the import's buffers
};
struct Decoded {
    std::vector<std::uint8_t> bytes;
};
struct FilePath {
    std::string uri;  // as the file gives it
};
}  // namespace source_image

using SourceImage = std::variant<source_image::BufferView, source_image::Decoded, source_image::FilePath>;

template <class T>
using MaterialResult = std::expected<T, GltfMaterialError>;

// Where each image's bytes come from, in image order.
MaterialResult<std::vector<SourceImage>> image_sources(const ::gltf::Document& doc,
                                                       std::span<const std::vector<std::uint8_t>> buffers);

// The options of a texture made from the file's own bytes under `sampler`
// (none: the default sampler).
kelvane_texture::TextureImportOptions texture_options(const ::gltf::Sampler* sampler);

// A WebP file as an RGBA BMP file; none when the bytes are no WebP or do not
// decode.
std::optional<std::vector<std::uint8_t>> webp_to_bmp(std::span<const std::uint8_t> bytes);

// Where the file an image URI names is, as the import options say; none
// when it is nowhere (or the name is refused).
Task<std::optional<std::filesystem::path>> search_for_path(std::string uri, const ImportContext& context);

// One texture per glTF texture, in order.
Task<MaterialResult<std::vector<kelvane_texture::texture_resource::TextureResource>>> import_textures(
    const ::gltf::Document& doc, std::span<const std::vector<std::uint8_t>> buffers,
    const ImportContext& context);

// The foliage kind a material name asks for: "grass", "foliage" or "tree";
// none for an ordinary name.
std::optional<std::string_view> foliage_kind(std::string_view name);

// One material per glTF material, in order; none ever fails the import.
std::vector<kelvane_material::MaterialResource> import_materials(
    const ::gltf::Document& doc, std::span<const kelvane_texture::texture_resource::TextureResource> textures,
    bool skip_images, const std::optional<kelvane_material::shader::ShaderResource>& shader_override);

}  // namespace kelvane_impl::resource::gltf
