#pragma once
// The context objects a visit may need, one per type: the resource manager
// while a scene loads, the type constructors while a model loads. Whoever
// makes a reading visitor registers them before the visit; visits look them
// up by type and decide themselves what an absent one means.

#include <memory>
#include <unordered_map>
#include <utility>

#include "kelvane-core/reflect/type_id.hpp"

namespace kelvane_core::visitor {

class Blackboard {
public:
    // Replaces (and releases) an earlier object of the same type.
    template <class T>
    void register_object(std::shared_ptr<T> object) {
        objects_[reflect::type_id_of<T>] = std::move(object);
    }

    // The object of type T, or null.
    template <class T>
    std::shared_ptr<T> get() const {
        const auto found = objects_.find(reflect::type_id_of<T>);
        if (found == objects_.end()) return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

private:
    std::unordered_map<reflect::TypeId, std::shared_ptr<void>> objects_;
};

}  // namespace kelvane_core::visitor
