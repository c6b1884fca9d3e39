#pragma once
// Import options: how a loader turns a foreign file into a resource (a
// texture's filtering, a sound's streaming, where a model finds its
// textures), kept in a RON file beside the resource: its file name with
// ".options" added. A loader reads them at every load and falls back to its
// own defaults when the file is missing (silently), unreadable or malformed
// (with a warning). `save` writes them back in the pretty layout.
//
// An options record is a plain value with a default, `type_name` (the name
// its file may give before "("), `read_ron` (by its field table, each record
// giving its own values for absent fields) and `write_ron` (fields in
// declaration order).

#include <concepts>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kelvane-core/ron/ron.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-resource/io.hpp"

namespace kelvane_resource {

template <class T>
concept ImportOptionsRecord = std::default_initializable<T> && std::copyable<T> &&
    requires(const T& value, kelvane_core::ron::Reader& reader, kelvane_core::ron::Writer& writer) {
    { T::type_name } -> std::convertible_to<std::string_view>;
    { T::read_ron(reader) } -> std::same_as<kelvane_core::ron::Result<T>>;
    { value.write_ron(writer) } -> std::same_as<kelvane_core::ron::Result<void>>;
};

// Options of any record, as a loader hands them around.
class BaseImportOptions {
public:
    virtual ~BaseImportOptions() = default;
    // Writes the options to exactly that path (atomically); false, with the
    // error logged, when that fails.
    virtual bool save(const std::filesystem::path& path) const = 0;
    virtual std::unique_ptr<BaseImportOptions> clone_box() const = 0;
};

template <ImportOptionsRecord T>
class ImportOptions final : public BaseImportOptions {
public:
    explicit ImportOptions(T value) : value(std::move(value)) {}
    bool save(const std::filesystem::path& path) const override;
    std::unique_ptr<BaseImportOptions> clone_box() const override {
        return std::make_unique<ImportOptions>(value);
    }

    T value;
};

// "car.fbx" → "car.fbx.options", "car" → "car.options".
std::filesystem::path options_path(const std::filesystem::path& resource);

template <ImportOptionsRecord T>
kelvane_core::ron::Result<T> import_options_from_text(std::string_view text) {
    kelvane_core::ron::Reader reader(text);
    if (auto r = reader.begin(); !r) return std::unexpected(r.error());
    auto value = T::read_ron(reader);
    if (!value) return value;
    if (auto r = reader.end(); !r) return std::unexpected(r.error());
    return value;
}

template <ImportOptionsRecord T>
kelvane_core::ron::Result<std::string> import_options_to_text(const T& value) {
    kelvane_core::ron::Writer writer;
    if (auto r = value.write_ron(writer); !r) return std::unexpected(r.error());
    return writer.take();
}

namespace detail {
// The options file's bytes, or none (a missing file silently, other failures
// with the warning).
Task<std::optional<Bytes>> load_options_file(std::filesystem::path path, std::shared_ptr<ResourceIo> io);
void warn_malformed(const std::filesystem::path& path, const kelvane_core::ron::Error& error);
bool save_options_text(const std::filesystem::path& path, const kelvane_core::ron::Result<std::string>& text);
}  // namespace detail

// The options of the resource at `resource`, read through the io; none when
// the file is missing, unreadable or malformed.
template <ImportOptionsRecord T>
Task<std::optional<T>> try_get_import_settings(std::filesystem::path resource,
                                               std::shared_ptr<ResourceIo> io) {
    const std::filesystem::path path = options_path(resource);
    auto bytes = co_await detail::load_options_file(path, io);
    if (!bytes) co_return std::nullopt;
    auto value = import_options_from_text<T>(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!value) {
        detail::warn_malformed(path, value.error());
        co_return std::nullopt;
    }
    co_return std::move(*value);
}

template <ImportOptionsRecord T>
Task<std::unique_ptr<BaseImportOptions>> try_get_import_settings_opaque(std::filesystem::path resource,
                                                                        std::shared_ptr<ResourceIo> io) {
    auto value = co_await try_get_import_settings<T>(std::move(resource), std::move(io));
    if (!value) co_return nullptr;
    co_return std::make_unique<ImportOptions<T>>(std::move(*value));
}

template <ImportOptionsRecord T>
bool ImportOptions<T>::save(const std::filesystem::path& path) const {
    return detail::save_options_text(path, import_options_to_text(value));
}

// A loader's conversion of a resource file to a destination: a file in the
// visitor's text form (of an extension the loader calls native) becomes
// the binary form, anything else is copied. Fails with "Unknown format!" for
// a native file in neither form.
Task<FileResult<void>> convert_ascii_to_binary(std::filesystem::path source,
                                               std::filesystem::path destination,
                                               std::shared_ptr<ResourceIo> io,
                                               std::function<bool(std::string_view)> is_native_extension);

}  // namespace kelvane_resource
