#pragma once
// Fills a new resource manager with everything it needs before the first
// request: the built-in resources (found by id instead of a file), the
// makers of empty resource data by type UUID (for resources embedded in
// saved files), and the loaders, chosen by file extension.
//
// Each list keeps one fixed order, the order of the rows in
// resource_loaders.cpp; a part of the engine that brings a new resource
// type adds its rows there at their places. A loader of a type already
// registered takes the older one's place; a data type registered twice
// stops the program ("assertion failed: previous.is_none()").

#include <memory>

#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace kelvane_impl::engine {

// Holds the manager's state for the whole registration, and each inner
// container's lock while it is written.
void initialize_resource_manager_loaders(
    const kelvane_resource::ResourceManager& resource_manager,
    const std::shared_ptr<script::SerializationContext>& serialization_context,
    const std::shared_ptr<kelvane_ui::WidgetConstructorContainer>& widget_constructors,
    const std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer>& dyn_type_constructors);

}  // namespace kelvane_impl::engine
