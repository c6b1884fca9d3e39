#pragma once
// The registry of script types: from a script type's UUID (stored before
// each script's data in a saved node) to a constructor of a fresh script of
// that type, with the type's name and the module that registered it (a
// plug-in's reload removes its own types by it). Shared between threads;
// every operation takes the registry's lock with the engine's time-limited
// lock.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-impl/script/script.hpp"

namespace kelvane_impl::script {

struct ScriptConstructor {
    std::function<Script()> constructor;
    std::string name;
    std::string assembly_name;
};

class ScriptConstructorContainer {
public:
    using Map = kelvane_core::hash::HashMap<kelvane_core::uuid::Uuid, ScriptConstructor>;

    // Registers a script type; stops the program when the UUID has one.
    void add(const kelvane_core::uuid::Uuid& type_uuid, ScriptConstructor constructor);
    // A fresh script of the type, or none for an unknown UUID.
    std::optional<Script> try_create(const kelvane_core::uuid::Uuid& type_uuid);
    bool remove(const kelvane_core::uuid::Uuid& type_uuid);
    // The entries under the lock, for iterating; held until the guard goes.
    kelvane_core::sync::Mutex<Map>::MutexGuard lock() { return map_.safe_lock(); }

private:
    kelvane_core::sync::Mutex<Map> map_;
};

}  // namespace kelvane_impl::script
