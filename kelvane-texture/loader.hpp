#pragma once
// The texture loader of the resource manager: jpg, jpeg, tga, gif, bmp,
// png, tiff, tif and dds files (any letter case). A load reads the
// texture's options file (data/a.png.options) first, falling back to the
// loader's own options, then the file, and decodes both.

#include <memory>
#include <string>
#include <vector>

#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/options.hpp"
#include "kelvane-texture/options.hpp"

namespace kelvane_texture {

class TextureLoader final : public kelvane_resource::ResourceLoader {
public:
    TextureLoader() = default;
    explicit TextureLoader(TextureImportOptions fallback) : fallback_import_options(std::move(fallback)) {}

    std::vector<std::string> extensions() const override;
    bool is_native_extension(std::string_view) const override { return false; }
    kelvane_resource::Uuid data_type_uuid() const override;
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    kelvane_resource::Task<std::unique_ptr<kelvane_resource::BaseImportOptions>> try_load_import_settings(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    // The defaults, not the fallback.
    std::unique_ptr<kelvane_resource::BaseImportOptions> default_import_options() const override;

    // The options of a texture without a usable options file.
    TextureImportOptions fallback_import_options;
};

}  // namespace kelvane_texture
