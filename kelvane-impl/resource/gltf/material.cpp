#include "kelvane-impl/resource/gltf/material.hpp"

#include <fmt/format.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "common/log_name.hpp"
#include "common/text.hpp"
#include "kelvane-core/base64/base64.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/resource/gltf/shader.hpp"
#include "kelvane-impl/resource/gltf/uri.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-texture/picture/stb_write.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_material::Material;
using kelvane_material::MaterialResource;
using kelvane_texture::TextureImportOptions;
using kelvane_texture::TextureMagnificationFilter;
using kelvane_texture::TextureMinificationFilter;
using kelvane_texture::TextureWrapMode;
using kelvane_texture::texture_resource::TextureResource;

GltfMaterialError material_error(auto value, std::string where = {}) {
    return GltfMaterialError{std::move(value), std::move(where)};
}

// image 2 "Albedo", or image 2 when it has no name.
std::string image_label(const ::gltf::Image& image, std::size_t index) {
    return image.name.empty()
               ? fmt::format("image {}", index)
               : fmt::format("image {} {}", index, common::debug_quoted(common::log::shortened(image.name)));
}

std::optional<TextureWrapMode> wrap_mode(std::uint32_t code) {
    switch (code) {
        case 33071:
            return TextureWrapMode::ClampToEdge;
        case 33648:
            return TextureWrapMode::MirroredRepeat;
        case 10497:
            return TextureWrapMode::Repeat;
        default:
            return std::nullopt;
    }
}

std::optional<TextureMinificationFilter> minification(std::uint32_t code) {
    switch (code) {
        case 9728:
            return TextureMinificationFilter::Nearest;
        case 9729:
            return TextureMinificationFilter::Linear;
        case 9984:
            return TextureMinificationFilter::NearestMipMapNearest;
        case 9985:
            return TextureMinificationFilter::LinearMipMapNearest;
        case 9986:
            return TextureMinificationFilter::NearestMipMapLinear;
        case 9987:
            return TextureMinificationFilter::LinearMipMapLinear;
        default:
            return std::nullopt;
    }
}

std::optional<TextureMagnificationFilter> magnification(std::uint32_t code) {
    switch (code) {
        case 9728:
            return TextureMagnificationFilter::Nearest;
        case 9729:
            return TextureMagnificationFilter::Linear;
        default:
            return std::nullopt;
    }
}

bool is_webp(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

// The sway of each foliage kind: amplitude, frequency, flutter amplitude and
// frequency, mask gamma, wave height. Grass shivers fast and low; trees lean
// slowly and only high up.
struct SwayPreset {
    std::string_view kind;
    std::array<float, 6> values;
};
constexpr std::array<std::string_view, 6> sway_properties = {
    "swayAmplitude", "swayFrequency", "swayFlutterAmp", "swayFlutterFreq", "swayMaskGamma", "swayWaveHeight"};
constexpr std::array<SwayPreset, 3> sway_presets = {{
    {"grass", {0.06f, 2.4f, 0.02f, 5.2f, 1.2f, 0.35f}},
    {"foliage", {0.22f, 1.4f, 0.08f, 3.3f, 1.6f, 1.0f}},
    {"tree", {0.55f, 0.7f, 0.16f, 1.9f, 2.0f, 4.0f}},
}};

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A factor of 0..1 as a colour channel, cut toward zero.
std::uint8_t channel(float value) {
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(clamped * 255.0f);
}

// The fallback of a material that could not be made: the standard shader,
// nothing bound.
MaterialResource fallback_material() {
    return MaterialResource::new_embedded(
        std::make_unique<Material>(Material::from_shader(kelvane_material::shader::standard().resource)));
}

std::optional<std::string_view> sway_kind_of(std::string_view lowered) {
    for (const SwayPreset& preset : sway_presets) {
        if (lowered.find(fmt::format("movement_{}", preset.kind)) != std::string_view::npos)
            return preset.kind;
    }
    return std::nullopt;
}

MaterialResult<MaterialResource> import_material(
    const ::gltf::Material& source, std::span<const TextureResource> textures, bool skip_images,
    const std::optional<kelvane_material::shader::ShaderResource>& shader_override) {
    kelvane_material::shader::ShaderResource shader =
        source.double_sided ? gltf_double_sided_shader().resource : gltf_shader().resource;
    std::optional<std::string_view> sway;
    if (shader_override) {
        shader = *shader_override;
    } else if (!source.name.empty()) {
        sway = foliage_kind(source.name);
        if (sway) {
            shader = gltf_foliage_shader().resource;
        } else if (ascii_lower(source.name).find("movement_") != std::string::npos) {
            // An authoring slip, not a broken file: the material still draws.
            Log::writeln(
                MessageKind::Error,
                fmt::format("material `{}` contains `movement_` but no known kind (`movement_grass`, "
                            "`movement_foliage`, `movement_tree`) — likely a typo. Rename the "
                            "material in Blender.",
                            source.name));
        }
    }
    if (!shader.untyped.is_ok())
        return std::unexpected(material_error(GltfMaterialError::ShaderLoadFailed{}));

    auto material = std::make_unique<Material>(Material::from_shader(shader));
    if (sway) {
        const auto preset = std::ranges::find(sway_presets, *sway, &SwayPreset::kind);
        for (std::size_t i = 0; i < sway_properties.size(); ++i)
            material->set_property(sway_properties[i], preset->values[i]);
    }
    if (!skip_images) {
        const auto bind = [&](const std::optional<::gltf::TextureReference>& reference,
                              std::string_view name) -> bool {
            if (!reference) return true;
            if (reference->index >= textures.size()) return false;
            material->bind(name, kelvane_material::MaterialResourceBinding(textures[reference->index]));
            return true;
        };
        const auto invalid = [] {
            return std::unexpected(material_error(GltfMaterialError::InvalidIndex{}));
        };
        if (!bind(source.base_color_texture, "diffuseTexture")) return invalid();
        if (!bind(source.normal_texture, "normalTexture")) return invalid();
        if (source.normal_texture) material->set_property("normalScale", source.normal_texture->scale);
        if (!bind(source.metallic_roughness_texture, "metallicRoughnessTexture")) return invalid();
        if (!bind(source.emissive_texture, "emissionTexture")) return invalid();
        if (!bind(source.occlusion_texture, "aoTexture")) return invalid();
    }
    const auto& base = source.base_color_factor;
    material->set_property("diffuseColor", kelvane_core::color::Color{channel(base[0]), channel(base[1]),
                                                                      channel(base[2]), channel(base[3])});
    const float strength = source.emissive_strength.value_or(1.0f);
    const auto& emissive = source.emissive_factor;
    material->set_property("emissionStrength",
                           glm::vec3(emissive[0] * strength, emissive[1] * strength, emissive[2] * strength));
    material->set_property("metallicFactor", source.metallic_factor);
    material->set_property("roughnessFactor", source.roughness_factor);
    return MaterialResource::new_embedded(std::move(material));
}

}  // namespace

MaterialResult<std::vector<SourceImage>> image_sources(const ::gltf::Document& doc,
                                                       std::span<const std::vector<std::uint8_t>> buffers) {
    std::vector<SourceImage> out;
    out.reserve(doc.images.size());
    for (std::size_t i = 0; i < doc.images.size(); ++i) {
        const ::gltf::Image& image = doc.images[i];
        if (image.buffer_view) {
            const ::gltf::BufferView& view = doc.buffer_views[*image.buffer_view];
            const auto refused = [&] {
                return std::unexpected(material_error(
                    GltfMaterialError::InvalidIndex{},
                    fmt::format("{} buffer view {}", image_label(image, i), *image.buffer_view)));
            };
            // A view past the bytes really read (a buffer file shorter than
            // it says) is as bad as a view of no buffer.
            if (view.buffer >= buffers.size()) return refused();
            const auto& bytes = buffers[view.buffer];
            if (view.byte_offset > bytes.size() || view.byte_length > bytes.size() - view.byte_offset)
                return refused();
            out.emplace_back(source_image::BufferView{
                std::span<const std::uint8_t>(bytes).subspan(view.byte_offset, view.byte_length)});
            continue;
        }
        const std::string uri_text = image.uri.value_or(std::string());
        const Uri uri = parse_uri(uri_text);
        if (uri.kind == UriKind::Data && uri.payload) {
            auto decoded = kelvane_core::base64::decode(*uri.payload);
            if (!decoded)
                return std::unexpected(material_error(
                    GltfMaterialError::Base64{"the data URI's base64 " + decoded.error().words()},
                    image_label(image, i) + " data URI"));
            out.emplace_back(source_image::Decoded{std::move(*decoded)});
        } else if (uri.kind == UriKind::Relative) {
            out.emplace_back(source_image::FilePath{uri_text});
        } else {
            return std::unexpected(
                material_error(GltfMaterialError::UnsupportedUri{uri_text}, image_label(image, i)));
        }
    }
    return out;
}

TextureImportOptions texture_options(const ::gltf::Sampler* sampler) {
    TextureImportOptions options;
    options.minification_filter = TextureMinificationFilter::LinearMipMapLinear;
    options.magnification_filter = TextureMagnificationFilter::Linear;
    options.s_wrap_mode = options.t_wrap_mode = options.r_wrap_mode = TextureWrapMode::Repeat;
    options.anisotropy = 16.0f;
    options.compression = kelvane_texture::CompressionOptions::NoCompression;
    options.mip_filter = kelvane_texture::MipFilter::Bilinear;
    options.flip_green_channel = false;
    options.base_level = 0;
    options.max_level = 1000;
    options.min_lod = -1000.0f;
    options.max_lod = 1000.0f;
    options.lod_bias = 0.0f;
    if (sampler == nullptr) return options;
    if (sampler->min_filter) {
        if (auto filter = minification(*sampler->min_filter)) options.minification_filter = *filter;
    }
    if (sampler->mag_filter) {
        if (auto filter = magnification(*sampler->mag_filter)) options.magnification_filter = *filter;
    }
    if (auto mode = wrap_mode(sampler->wrap_s)) options.s_wrap_mode = *mode;
    if (auto mode = wrap_mode(sampler->wrap_t)) options.t_wrap_mode = *mode;
    return options;
}

std::optional<std::vector<std::uint8_t>> webp_to_bmp(std::span<const std::uint8_t> bytes) {
    if (!is_webp(bytes)) return std::nullopt;
    int width = 0;
    int height = 0;
    std::uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
    if (pixels == nullptr) return std::nullopt;
    if (width < 1 || height < 1) {
        WebPFree(pixels);
        return std::nullopt;
    }
    const std::size_t size = 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgba(pixels, pixels + size);
    WebPFree(pixels);
    std::vector<std::uint8_t> bmp;
    bmp.reserve(size + 128);
    if (!kelvane_texture::picture::detail::stb_write(kelvane_texture::picture::detail::StbWriteFormat::Bmp,
                                                     width, height, 4, rgba.data(), bmp))
        return std::nullopt;
    return bmp;
}

Task<std::optional<std::filesystem::path>> search_for_path(std::string uri, const ImportContext& context) {
    const auto decoded = percent_decode(uri);
    if (!decoded) co_return std::nullopt;
    const std::filesystem::path name(*decoded);
    const auto& options = context.import_options.material_search_options;
    if (const auto* directory = std::get_if<model::search::MaterialsDirectory>(&options)) {
        co_return resolve_relative(directory->directory, *decoded);
    }
    if (std::holds_alternative<model::search::UsePathDirectly>(options)) {
        co_return resolve_relative(std::filesystem::path(), *decoded);
    }
    const std::shared_ptr<kelvane_resource::ResourceIo> io = context.resource_manager.state()->resource_io();
    if (std::holds_alternative<model::search::RecursiveUp>(options)) {
        // The model's own folder first, then each one above it, ending with
        // the working directory.
        std::filesystem::path at = context.path;
        while (auto folder = model_folder(at)) {
            if (auto candidate = resolve_relative(*folder, *decoded)) {
                if (co_await io->exists(*candidate)) co_return candidate;
            }
            if (folder->empty()) break;
            at = *folder;
        }
        co_return std::nullopt;
    }
    const auto walked = co_await io->walk_directory(".", std::numeric_limits<std::size_t>::max());
    for (const std::filesystem::path& entry : walked) {
        if (!co_await io->is_dir(entry)) continue;
        auto candidate = resolve_relative(entry, *decoded);
        if (!candidate) continue;
        std::error_code error;
        if (std::filesystem::exists(*candidate, error)) co_return candidate;
    }
    co_return std::nullopt;
}

Task<MaterialResult<std::vector<TextureResource>>> import_textures(
    const ::gltf::Document& doc, std::span<const std::vector<std::uint8_t>> buffers,
    const ImportContext& context) {
    auto sources = image_sources(doc, buffers);
    if (!sources) co_return std::unexpected(std::move(sources.error()));
    // An image is decoded once, however many textures draw it; the sampler
    // of the first of them holds for all.
    std::map<std::uint32_t, TextureResource> decoded;
    std::vector<TextureResource> out;
    out.reserve(doc.textures.size());
    for (std::size_t t = 0; t < doc.textures.size(); ++t) {
        const ::gltf::Texture& texture = doc.textures[t];
        if (!texture.source || *texture.source >= sources->size())
            co_return std::unexpected(
                material_error(GltfMaterialError::InvalidIndex{}, fmt::format("texture {}", t)));
        const SourceImage& source = (*sources)[*texture.source];
        const std::string image = image_label(doc.images[*texture.source], *texture.source);
        if (const auto* file = std::get_if<source_image::FilePath>(&source)) {
            // A broken escape, an absolute name or one that climbs out is
            // refused before anything is looked for.
            const auto folder = model_folder(context.path).value_or(std::filesystem::path());
            if (!resolve_relative(folder, percent_decode(file->uri).value_or("/"))) {
                co_return std::unexpected(
                    material_error(GltfMaterialError::UnsupportedUri{file->uri}, image));
            }
            auto path = co_await search_for_path(file->uri, context);
            if (!path)
                co_return std::unexpected(
                    material_error(GltfMaterialError::TextureNotFound{file->uri}, image));
            out.push_back(context.resource_manager.request<kelvane_texture::Texture>(*path));
            continue;
        }
        const std::uint32_t key = *texture.source;
        if (auto found = decoded.find(key); found != decoded.end()) {
            out.push_back(found->second);
            continue;
        }
        const std::span<const std::uint8_t> bytes =
            std::holds_alternative<source_image::BufferView>(source)
                ? std::get<source_image::BufferView>(source).bytes
                : std::span<const std::uint8_t>(std::get<source_image::Decoded>(source).bytes);
        const ::gltf::Sampler* sampler = texture.sampler ? &doc.samplers[*texture.sampler] : nullptr;
        const auto bmp = webp_to_bmp(bytes);
        auto made = kelvane_texture::texture_resource::load_from_memory(
            kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded,
            bmp ? std::span<const std::uint8_t>(*bmp) : bytes, texture_options(sampler));
        if (!made)
            co_return std::unexpected(
                material_error(GltfMaterialError::Texture{std::move(made.error())}, image));
        decoded.emplace(key, *made);
        out.push_back(std::move(*made));
    }
    co_return out;
}

std::optional<std::string_view> foliage_kind(std::string_view name) {
    return sway_kind_of(ascii_lower(name));
}

std::vector<MaterialResource> import_materials(
    const ::gltf::Document& doc, std::span<const TextureResource> textures, bool skip_images,
    const std::optional<kelvane_material::shader::ShaderResource>& shader_override) {
    std::vector<MaterialResource> out;
    out.reserve(doc.materials.size());
    for (const ::gltf::Material& source : doc.materials) {
        auto material = import_material(source, textures, skip_images, shader_override);
        if (material) {
            out.push_back(std::move(*material));
            continue;
        }
        Log::writeln(MessageKind::Error,
                     fmt::format("glTF material failed to import. Reason: {}", material.error().debug()));
        out.push_back(fallback_material());
    }
    return out;
}

}  // namespace kelvane_impl::resource::gltf
