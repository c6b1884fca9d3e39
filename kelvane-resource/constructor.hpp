#pragma once
// Makes an empty data object of a type known only by its UUID, as reading an
// embedded resource from a saved file needs.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_resource {

struct ResourceDataConstructor {
    std::string type_name;
    std::function<std::unique_ptr<ResourceData>()> callback;
};

class ResourceConstructorContainer {
public:
    // Registers T's default value. A type registered twice stops the program.
    template <ResourceDataType T>
    void add() {
        add_untyped(T::data_type_uuid(),
                    ResourceDataConstructor{std::string(T::type_path), [] {
                                                return std::unique_ptr<ResourceData>(std::make_unique<T>());
                                            }});
    }
    void add_untyped(Uuid type_uuid, ResourceDataConstructor constructor);
    // A new default object of the type, or null when none is registered.
    std::unique_ptr<ResourceData> try_create(Uuid type_uuid) const;
    std::size_t len() const { return map_.size(); }

private:
    struct UuidHash {
        std::size_t operator()(const Uuid& uuid) const;
    };
    std::unordered_map<Uuid, ResourceDataConstructor, UuidHash> map_;
};

}  // namespace kelvane_resource
