#include "kelvane-impl/script/constructor.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace kelvane_impl::script {

void ScriptConstructorContainer::add(const kelvane_core::uuid::Uuid& type_uuid,
                                     ScriptConstructor constructor) {
    auto map = map_.safe_lock();
    if (!map->try_emplace(type_uuid, std::move(constructor)).second) {
        common::panic(fmt::format("Script constructor for type {} is already registered!", type_uuid));
    }
}

std::optional<Script> ScriptConstructorContainer::try_create(const kelvane_core::uuid::Uuid& type_uuid) {
    auto map = map_.safe_lock();
    const auto found = map->find(type_uuid);
    if (found == map->end()) return std::nullopt;
    return found->second.constructor();
}

bool ScriptConstructorContainer::remove(const kelvane_core::uuid::Uuid& type_uuid) {
    auto map = map_.safe_lock();
    return map->erase(type_uuid) != 0;
}

}  // namespace kelvane_impl::script
