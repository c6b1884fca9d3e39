#include "kelvane-resource/options.hpp"

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-resource/metadata.hpp"

namespace kelvane_resource {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
namespace fs = std::filesystem;

fs::path options_path(const fs::path& resource) {
    return append_extension(resource, "options");
}

namespace detail {

Task<std::optional<Bytes>> load_options_file(fs::path path, std::shared_ptr<ResourceIo> io) {
    auto bytes = co_await io->load_file(path);
    if (bytes) co_return std::move(*bytes);
    if (bytes.error().is_not_found()) co_return std::nullopt;
    Log::writeln(MessageKind::Warning,
                 fmt::format("Unable to load options file {}, fallback to defaults! Reason: {}",
                             common::debug_quoted(path.string()), bytes.error().to_string()));
    co_return std::nullopt;
}

void warn_malformed(const fs::path& path, const kelvane_core::ron::Error& error) {
    Log::writeln(MessageKind::Warning,
                 fmt::format("Malformed options file {}, fallback to defaults! Reason: {}",
                             common::debug_quoted(path.string()), error.to_string()));
}

bool save_options_text(const fs::path& path, const kelvane_core::ron::Result<std::string>& text) {
    if (!text) {
        Log::writeln(MessageKind::Error, fmt::format("Operation failed! Reason: {}", text.error().message));
        return false;
    }
    // Written whole or not at all: a failure keeps the options file there was.
    auto written = common::write_file_atomic(path, std::string_view(*text));
    if (!written) {
        Log::writeln(MessageKind::Error,
                     fmt::format("Operation failed! Reason: {}", written.error().message));
        return false;
    }
    return true;
}

}  // namespace detail

Task<FileResult<void>> convert_ascii_to_binary(fs::path source, fs::path destination,
                                               std::shared_ptr<ResourceIo> io,
                                               std::function<bool(std::string_view)> is_native_extension) {
    const auto extension = path_extension(source);
    const bool native = extension && common::is_utf8(*extension) && is_native_extension(*extension);
    if (!native) co_return co_await io->copy_file(source, destination);
    auto bytes = co_await io->load_file(source);
    if (!bytes) co_return std::unexpected(bytes.error());
    std::span<const std::uint8_t> rest(*bytes);
    switch (kelvane_core::visitor::Visitor::detect_format(rest)) {
        case kelvane_core::visitor::VisitorFormat::Ascii: {
            auto visitor = kelvane_core::visitor::Visitor::load_from_memory(*bytes);
            if (!visitor)
                co_return std::unexpected(FileError::custom(fmt::format(
                    "Unable to load {}. Reason: {}", source.string(), visitor.error().to_string())));
            if (auto saved = visitor->save_binary_to_file(destination); !saved)
                co_return std::unexpected(FileError::custom(fmt::format(
                    "Unable to save {}. Reason: {}", source.string(), saved.error().to_string())));
            co_return FileResult<void>{};
        }
        case kelvane_core::visitor::VisitorFormat::Binary:
            co_return co_await io->copy_file(source, destination);
        default:
            co_return std::unexpected(FileError::custom("Unknown format!"));
    }
}

}  // namespace kelvane_resource
