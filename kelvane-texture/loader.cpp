#include "kelvane-texture/loader.hpp"

#include "kelvane-texture/texture.hpp"

namespace kelvane_texture {

std::vector<std::string> TextureLoader::extensions() const {
    return {"jpg", "jpeg", "tga", "gif", "bmp", "png", "tiff", "tif", "dds"};
}

kelvane_resource::Uuid TextureLoader::data_type_uuid() const {
    return Texture::data_type_uuid();
}

kelvane_resource::Task<kelvane_resource::LoadResult> TextureLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto found = co_await kelvane_resource::try_get_import_settings<TextureImportOptions>(path, io);
    const TextureImportOptions options = found ? *found : fallback_import_options;
    auto bytes = co_await io->load_file(path);
    if (!bytes) co_return std::unexpected(to_load_error(TextureError::file_load(std::move(bytes.error()))));
    auto texture = Texture::load_from_memory(*bytes, options);
    if (!texture) co_return std::unexpected(to_load_error(std::move(texture.error())));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(std::make_unique<Texture>(std::move(*texture)));
}

kelvane_resource::Task<std::unique_ptr<kelvane_resource::BaseImportOptions>>
TextureLoader::try_load_import_settings(std::filesystem::path path,
                                        std::shared_ptr<kelvane_resource::ResourceIo> io) {
    return kelvane_resource::try_get_import_settings_opaque<TextureImportOptions>(std::move(path),
                                                                                  std::move(io));
}

std::unique_ptr<kelvane_resource::BaseImportOptions> TextureLoader::default_import_options() const {
    return std::make_unique<kelvane_resource::ImportOptions<TextureImportOptions>>(TextureImportOptions{});
}

}  // namespace kelvane_texture
