#include "kelvane-texture/texture_resource.hpp"

#include "common/panic.hpp"
#include "kelvane-texture/builtin_pictures.hpp"
#include "kelvane-texture/loader.hpp"

namespace kelvane_texture::texture_resource {

namespace {

TextureResource make(Uuid uuid, ResourceKind kind, Texture texture) {
    return TextureResource(kelvane_resource::UntypedResource(kelvane_resource::ResourceHeader{
        uuid, kind, kelvane_resource::ResourceState::ok(std::make_unique<Texture>(std::move(texture)))}));
}

Texture render_target(TextureKind kind) {
    Texture texture = Texture::render_target(kind);
    return texture;
}

kelvane_resource::BuiltInResource<Texture> built_in(std::string_view id, std::string_view uuid,
                                                    std::span<const std::uint8_t> png) {
    auto texture = Texture::load_from_memory(png, TextureImportOptions{});
    if (!texture)
        common::panic("The built-in texture " + std::string(id) +
                      " does not decode: " + texture.error().display());
    return kelvane_resource::BuiltInResource<Texture>{
        std::filesystem::path(std::string(id)), kelvane_resource::DataSource{std::string_view("png"), png},
        make(*Uuid::parse(uuid), ResourceKind::External, std::move(*texture))};
}

}  // namespace

TextureResource new_render_target(std::uint32_t width, std::uint32_t height) {
    return make(Uuid{}, ResourceKind::Embedded, render_target(texture_kind::Rectangle{width, height}));
}

TextureResource new_cube_render_target(std::uint32_t size) {
    return make(Uuid{}, ResourceKind::Embedded, render_target(texture_kind::Cube{size}));
}

std::expected<TextureResource, TextureError> load_from_memory(Uuid uuid, ResourceKind kind,
                                                              std::span<const std::uint8_t> data,
                                                              TextureImportOptions options) {
    auto texture = Texture::load_from_memory(data, options);
    if (!texture) return std::unexpected(std::move(texture.error()));
    return make(uuid, kind, std::move(*texture));
}

std::optional<TextureResource> from_bytes(Uuid uuid, TextureKind kind, TexturePixelKind pixel_kind,
                                          std::vector<std::uint8_t> bytes) {
    auto texture = Texture::from_bytes(kind, pixel_kind, std::move(bytes));
    if (!texture) return std::nullopt;
    return make(uuid, ResourceKind::Embedded, std::move(*texture));
}

std::optional<TextureResource> deep_clone(const TextureResource& source) {
    std::optional<Texture> copy;
    ResourceKind kind = ResourceKind::Embedded;
    {
        auto header = source.untyped.lock();
        kind = header->kind;
        if (const auto* texture = dynamic_cast<const Texture*>(header->state.data())) copy = *texture;
    }
    if (!copy) return std::nullopt;
    return make(Uuid::new_v4(), kind, std::move(*copy));
}

const kelvane_resource::BuiltInResource<Texture>& placeholder() {
    static const auto value =
        built_in("Default Texture", "58b0e112-a21a-481f-b305-a2dc5a8bea1f", builtin::default_png());
    return value;
}

const kelvane_resource::BuiltInResource<Texture>& pure_color() {
    static const auto value =
        built_in("Pure Color Texture", "9709eef2-305c-44da-91e5-6f293d74408a", builtin::pure_color_png());
    return value;
}

void register_textures(kelvane_resource::ResourceManager& manager) {
    auto state = manager.state();
    state->add_loader(std::make_shared<TextureLoader>());
    register_texture_constructor(*state->constructors()->safe_lock());
    state->register_built_in(placeholder());
    state->register_built_in(pure_color());
}

}  // namespace kelvane_texture::texture_resource
