#pragma once
// Loaders turn a file into resource data; the manager keeps them in
// registration order and asks the first that supports a file's extension.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-core/io/path.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-resource/io.hpp"
#include "kelvane-resource/options.hpp"
#include "kelvane-resource/state.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_resource {

using LoadResult = std::expected<std::unique_ptr<ResourceData>, LoadError>;

class ResourceLoader {
public:
    virtual ~ResourceLoader() = default;
    virtual std::vector<std::string> extensions() const = 0;
    // Whether files of this extension are already in the loader's own form.
    virtual bool is_native_extension(std::string_view extension) const;
    // Compares with `extensions` regardless of letter case.
    virtual bool supports_extension(std::string_view extension) const;
    virtual Uuid data_type_uuid() const = 0;
    virtual Task<LoadResult> load(std::filesystem::path path, std::shared_ptr<ResourceIo> io) = 0;
    // Copies a source that is not in a native form to the destination.
    virtual Task<std::expected<void, LoadError>> convert(std::filesystem::path source,
                                                         std::filesystem::path destination,
                                                         std::shared_ptr<ResourceIo> io);
    // The import options of the resource at `path` from its options file;
    // null for loaders without options or when the file gives none.
    virtual Task<std::unique_ptr<BaseImportOptions>> try_load_import_settings(std::filesystem::path path,
                                                                              std::shared_ptr<ResourceIo> io);
    // The loader's own default options; null for loaders without options.
    virtual std::unique_ptr<BaseImportOptions> default_import_options() const { return nullptr; }
};

class ResourceLoadersContainer {
public:
    void push(std::shared_ptr<ResourceLoader> loader) { loaders_.push_back(std::move(loader)); }
    // Puts `loader` in the place of the registered loader of the same
    // concrete type, which is dropped, or at the end when there is none.
    void set(std::shared_ptr<ResourceLoader> loader);
    const std::vector<std::shared_ptr<ResourceLoader>>& loaders() const { return loaders_; }
    // The first loader that supports the extension.
    std::shared_ptr<ResourceLoader> find(std::string_view extension) const;
    bool supports(std::string_view extension) const { return find(extension) != nullptr; }

    // Whether the first loader that supports the path's extension makes
    // data of type T.
    template <ResourceDataType T>
    bool is_extension_matches_type(const std::filesystem::path& path) const {
        return is_extension_matches_type_uuid(path, T::data_type_uuid());
    }
    bool is_extension_matches_type_uuid(const std::filesystem::path& path, Uuid type_uuid) const;

private:
    std::vector<std::shared_ptr<ResourceLoader>> loaders_;
};

using SharedLoaders = std::shared_ptr<kelvane_core::sync::Mutex<ResourceLoadersContainer>>;

}  // namespace kelvane_resource
