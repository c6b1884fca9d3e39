#include "client/scene/batch/palettes.hpp"

#include <cstring>

#include <fmt/format.h>

#include "client/scene/textures/from_texels.hpp"
#include "common/panic.hpp"

namespace client::scene::map_batch {

namespace {

using kelvane_texture::texture_resource::TextureResource;

TextureResource palette(const std::vector<float>& texels) {
    std::vector<std::uint8_t> bytes(texels.size() * sizeof(float));
    std::memcpy(bytes.data(), texels.data(), bytes.size());
    // A palette is read a texel at a time: at the anisotropy a texture made
    // from bytes keeps (16), Mesa blended each look with its neighbours even
    // through nearest filters, so that a road took a tint from whatever looks
    // stood beside it in the palette.
    return textures::nearest_texture({static_cast<std::uint32_t>(texels.size() / 4), 1},
                                     kelvane_texture::TexturePixelKind::RGBA32F, std::move(bytes),
                                     "a palette is four floats a look", 1.0f);
}

}  // namespace

std::vector<float> colour_texels(std::span<const Look> looks) {
    std::vector<float> out;
    out.reserve(looks.size() * 4);
    for (const Look& look : looks)
        for (std::uint8_t c : look.colour) out.push_back(static_cast<float>(c) / 255.0f);
    return out;
}

std::vector<float> metallic_roughness_texels(std::span<const Look> looks) {
    std::vector<float> out;
    out.reserve(looks.size() * 4);
    for (const Look& look : looks) out.insert(out.end(), {0.0f, look.roughness, look.metallic, 1.0f});
    return out;
}

std::vector<float> emission_texels(std::span<const Look> looks) {
    std::vector<float> out;
    out.reserve(looks.size() * 4);
    for (const Look& look : looks)
        out.insert(out.end(), {look.emission.x, look.emission.y, look.emission.z, 1.0f});
    return out;
}

Palettes palettes(std::span<const Look> looks) {
    if (looks.empty()) common::panic("a palette is made for at least one look");
    return Palettes{palette(colour_texels(looks)), palette(metallic_roughness_texels(looks)),
                    palette(emission_texels(looks))};
}

std::vector<kelvane_material::MaterialResource> kind_materials(std::span<const Kind> kinds,
                                                               const Palettes& palettes,
                                                               std::string_view track) {
    std::vector<kelvane_material::MaterialResource> out;
    out.reserve(kinds.size());
    for (const Kind& kind : kinds) {
        auto guard = kind.material.untyped.lock();
        const auto* source = guard->state.is_ok()
                                 ? dynamic_cast<const kelvane_material::Material*>(guard->state.data())
                                 : nullptr;
        if (source == nullptr)
            common::panic(fmt::format("{}: a material of kind {} is not loaded", track, kind.name));
        auto material = std::make_unique<kelvane_material::Material>(
            kelvane_material::Material::from_shader(source->shader));
        for (const auto& [name, binding] : source->resource_bindings) material->bind(name, binding);
        material->bind("diffuseTexture", kelvane_material::MaterialResourceBinding(palettes.colour));
        material->bind("metallicRoughnessTexture",
                       kelvane_material::MaterialResourceBinding(palettes.metallic_roughness));
        material->bind("emissionTexture", kelvane_material::MaterialResourceBinding(palettes.emission));
        material->set_property("diffuseColor", kelvane_core::color::Color{255, 255, 255, 255});
        material->set_property("metallicFactor", 1.0f);
        material->set_property("roughnessFactor", 1.0f);
        material->set_property("emissionStrength", glm::vec3(1.0f));
        out.push_back(kelvane_material::MaterialResource::new_embedded(std::move(material)));
    }
    return out;
}

}  // namespace client::scene::map_batch
