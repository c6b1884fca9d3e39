#include "kelvane-resource/builtin.hpp"

namespace kelvane_resource {

std::optional<UntypedBuiltInResource> BuiltInResourcesContainer::add_untyped(UntypedBuiltInResource entry) {
    const std::string key = normalized_path_key(entry.id);
    auto found = entries_.find(key);
    if (found != entries_.end()) return std::exchange(found->second, std::move(entry));
    entries_.emplace(key, std::move(entry));
    return std::nullopt;
}

const UntypedBuiltInResource* BuiltInResourcesContainer::find(const std::filesystem::path& id) const {
    auto found = entries_.find(normalized_path_key(id));
    return found == entries_.end() ? nullptr : &found->second;
}

const UntypedBuiltInResource* BuiltInResourcesContainer::find_by_uuid(Uuid uuid) const {
    for (const auto& [key, entry] : entries_)
        if (entry.resource_uuid == uuid) return &entry;
    return nullptr;
}

bool BuiltInResourcesContainer::is_built_in(const UntypedResource& resource) const {
    for (const auto& [key, entry] : entries_)
        if (entry.resource == resource) return true;
    return false;
}

}  // namespace kelvane_resource
