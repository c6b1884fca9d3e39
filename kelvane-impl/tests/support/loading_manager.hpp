#pragma once
// For tests that read saved nodes holding materials: a visitor over the
// bytes with the resource manager a scene load would have on its
// blackboard (the material constructors and every built-in shader and
// material registered), made once per test program.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::testing {

inline std::shared_ptr<kelvane_resource::ResourceManager> loading_manager() {
    static const auto manager = [] {
        auto made = std::make_shared<kelvane_resource::ResourceManager>(
            std::make_shared<kelvane_core::task::TaskPool>(1, "loading-test"));
        kelvane_material::register_materials(*made);
        return made;
    }();
    return manager;
}

inline std::expected<kelvane_core::visitor::Visitor, kelvane_core::visitor::VisitError> loading_reader(
    std::span<const std::uint8_t> bytes) {
    auto reader = kelvane_core::visitor::Visitor::load_from_memory(bytes);
    if (reader) reader->blackboard.register_object(loading_manager());
    return reader;
}

}  // namespace kelvane_impl::testing
