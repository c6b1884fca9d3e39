#pragma once
// The registry of widget kinds: from a kind's type UUID to its constructor,
// each recording the code package (assembly name) that registered it. The
// toolkit's own kinds are registered under "kelvane-ui"; a game plug-in adds
// its kinds (custom.hpp) under its own name, and the engine removes them by
// that name before the plug-in's library is replaced.
//
// A ".ui" file stores the toolkit's own kinds by their place in the kind
// list, as it always has, and a kind from outside by its type UUID; reading
// such a widget asks the registry on the reading visitor's blackboard for a
// fresh widget of the kind and reads the kind's data into it. Shared between
// threads (user interfaces load on the task pool): every operation takes the
// registry's lock.

#include <memory>
#include <string_view>

#include "kelvane-graph/constructor.hpp"
#include "kelvane-ui/widget/widget.hpp"

namespace kelvane_ui {

using WidgetConstructor = kelvane_graph::NodeConstructor<Widget>;
using WidgetConstructorContainer = kelvane_graph::NodeConstructorContainer<Widget>;

inline constexpr std::string_view widget_assembly = "kelvane-ui";

// The type UUID of a widget's kind: the toolkit's own for its kinds, the
// object's (or, while detached, the one it kept) for a kind from outside.
kelvane_core::uuid::Uuid widget_kind_uuid(const WidgetKind& kind);

// Registers the toolkit's own kinds, each making a default widget of it.
void register_built_in_widgets(WidgetConstructorContainer& constructors);

// A new shared registry holding the toolkit's own kinds.
std::shared_ptr<WidgetConstructorContainer> make_widget_constructors();

}  // namespace kelvane_ui
