#include "kelvane-resource/registry.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "kelvane-core/log/log.hpp"

namespace kelvane_resource {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

std::string ron_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::optional<std::filesystem::path> ResourceRegistry::uuid_to_path(Uuid uuid) const {
    auto found = paths_.find(uuid);
    if (found == paths_.end()) return std::nullopt;
    return found->second;
}

std::optional<Uuid> ResourceRegistry::path_to_uuid(const std::filesystem::path& path) const {
    if (by_path_dirty_) {
        by_path_.clear();
        for (const auto& [uuid, known] : paths_) by_path_.try_emplace(normalized_path_key(known), uuid);
        by_path_dirty_ = false;
    }
    auto found = by_path_.find(normalized_path_key(path));
    if (found == by_path_.end()) return std::nullopt;
    return found->second;
}

bool ResourceRegistry::register_path(Uuid uuid, std::filesystem::path path) {
    if (path.empty()) common::panic("Registering empty path.");
    auto found = paths_.find(uuid);
    if (found == paths_.end()) {
        Log::writeln(MessageKind::Information,
                     fmt::format("Registered: {} -> {}", uuid, common::debug_quoted(path.string())));
        if (!by_path_dirty_) {
            auto [at, fresh] = by_path_.try_emplace(normalized_path_key(path), uuid);
            if (!fresh && uuid < at->second) at->second = uuid;
        }
        paths_.emplace(uuid, std::move(path));
    } else if (found->second != path) {
        Log::writeln(MessageKind::Information,
                     fmt::format("Registry update: {} -> {}", uuid, common::debug_quoted(path.string())));
        found->second = std::move(path);
        by_path_dirty_ = true;
    } else {
        return false;
    }
    save_sync();
    return true;
}

std::string ResourceRegistry::render() const {
    if (paths_.empty()) return "{}";
    std::string out = "{\n";
    for (const auto& [uuid, path] : paths_)
        out += fmt::format("    {}: {},\n", ron_string(uuid.to_string()), ron_string(path.string()));
    return out + "}";
}

void ResourceRegistry::save_sync() const {
    if (!io_ || !io_->can_write()) return;
    const std::string text = render();
    auto written = io_->write_file_sync(
        path_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (written)
        Log::writeln(MessageKind::Information,
                     fmt::format("The registry was successfully saved to {}!", path_.string()));
    else
        Log::writeln(MessageKind::Error,
                     fmt::format("Unable to write the resource registry at the {} path! Reason: {}",
                                 path_.string(), written.error().to_string()));
}

}  // namespace kelvane_resource
