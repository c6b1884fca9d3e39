#include "kelvane-resource/loader.hpp"

#include <algorithm>
#include <typeinfo>

namespace kelvane_resource {

bool ResourceLoader::is_native_extension(std::string_view) const {
    return false;
}

bool ResourceLoader::supports_extension(std::string_view extension) const {
    return std::ranges::any_of(extensions(), [&](const std::string& own) {
        return kelvane_core::io::cmp_strings_case_insensitive(own, extension);
    });
}

Task<std::expected<void, LoadError>> ResourceLoader::convert(std::filesystem::path source,
                                                             std::filesystem::path destination,
                                                             std::shared_ptr<ResourceIo> io) {
    auto copied = co_await io->copy_file(source, destination);
    if (!copied) co_return std::unexpected(LoadError::text(copied.error().to_string()));
    co_return std::expected<void, LoadError>{};
}

Task<std::unique_ptr<BaseImportOptions>> ResourceLoader::try_load_import_settings(
    std::filesystem::path, std::shared_ptr<ResourceIo>) {
    co_return nullptr;
}

void ResourceLoadersContainer::set(std::shared_ptr<ResourceLoader> loader) {
    const auto same_type =
        std::ranges::find_if(loaders_, [&](const auto& own) { return typeid(*own) == typeid(*loader); });
    if (same_type == loaders_.end())
        loaders_.push_back(std::move(loader));
    else
        *same_type = std::move(loader);
}

std::shared_ptr<ResourceLoader> ResourceLoadersContainer::find(std::string_view extension) const {
    for (const auto& loader : loaders_)
        if (loader->supports_extension(extension)) return loader;
    return nullptr;
}

bool ResourceLoadersContainer::is_extension_matches_type_uuid(const std::filesystem::path& path,
                                                              Uuid type_uuid) const {
    const auto extension = path_extension(path);
    if (!extension) return false;
    const auto loader = find(*extension);
    return loader && loader->data_type_uuid() == type_uuid;
}

}  // namespace kelvane_resource
