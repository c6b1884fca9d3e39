#include "kelvane-resource/constructor.hpp"

#include <cstring>

#include "common/panic.hpp"

namespace kelvane_resource {

std::size_t ResourceConstructorContainer::UuidHash::operator()(const Uuid& uuid) const {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, uuid.bytes.data(), 8);
    std::memcpy(&b, uuid.bytes.data() + 8, 8);
    return static_cast<std::size_t>(a ^ (b * 0x9e3779b97f4a7c15ULL));
}

void ResourceConstructorContainer::add_untyped(Uuid type_uuid, ResourceDataConstructor constructor) {
    const bool fresh = !map_.contains(type_uuid);
    map_.insert_or_assign(type_uuid, std::move(constructor));
    if (!fresh) common::panic("assertion failed: previous.is_none()");
}

std::unique_ptr<ResourceData> ResourceConstructorContainer::try_create(Uuid type_uuid) const {
    auto found = map_.find(type_uuid);
    if (found == map_.end()) return nullptr;
    return found->second.callback();
}

}  // namespace kelvane_resource
