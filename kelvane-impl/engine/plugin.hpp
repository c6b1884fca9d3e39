#pragma once
// Plug-ins: the games the engine drives. The engine owns an ordered list of
// `PluginContainer`s and hands it, unchanged, to every script callback, so
// a script can reach the game it belongs to.
//
// The engine switches the plug-ins on once its resource registry is loaded
// (`init`, every plug-in with the same scene path), then calls `update`
// every fixed step, `post_update` after each step while a window exists,
// and `on_deinit` once when it shuts down, after which each plug-in is
// destroyed. Every operation but `on_game_error` answers success or a
// `GameError`; a failure is queued with the operation's name and offered
// back to the plug-ins through `on_game_error`, which answers whether the
// plug-in dealt with it (the engine logs it once for every plug-in that did
// not). Every default succeeds and deals with nothing.
//
// A plug-in built as a library of its own (hotreload.hpp) can be replaced
// while the game runs. Such a plug-in names its code package
// (`assembly_name`, the name its node kinds, scripts, widget kinds,
// user-data types and resource loaders are registered under), registers
// those in `register_types`, saves and reads its own state in `visit`,
// names its own type in `type_id` (its scene render passes name the same),
// and hears `on_loaded` once a reload has put everything back.

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-core/reflect/type_id.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/engine/error.hpp"
#include "kelvane-impl/engine/os_event.hpp"
#include "kelvane-impl/engine/user_interface_handle.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_graph {
template <class Node>
class NodeConstructorContainer;
}  // namespace kelvane_graph

namespace kelvane_ui {
struct UiMessage;
struct Widget;
using WidgetConstructorContainer = kelvane_graph::NodeConstructorContainer<Widget>;
}  // namespace kelvane_ui

namespace kelvane_impl::engine {

struct PluginContext;
class DynamicPlugin;

// What a plug-in registers its types with (widget kinds: include
// kelvane-ui/widget/constructors.hpp).
struct PluginRegistrationContext {
    const std::shared_ptr<script::SerializationContext>& serialization_context;
    const std::shared_ptr<kelvane_ui::WidgetConstructorContainer>& widget_constructors;
    const std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer>& dyn_type_constructors;
    const kelvane_resource::ResourceManager& resource_manager;
};

class Plugin {
public:
    virtual ~Plugin() = default;

    // Switched on: `scene_path` is the scene the command line asked for.
    virtual GameResult init(std::optional<std::string_view> scene_path, PluginContext& context);
    // Switched off, right before the plug-in is destroyed.
    virtual GameResult on_deinit(PluginContext& context);
    // Every fixed step, before the scripts and the scenes.
    virtual GameResult update(PluginContext& context);
    // After every fixed step while a window exists.
    virtual GameResult post_update(PluginContext& context);
    virtual GameResult on_os_event(const OsEvent& event, PluginContext& context);
    virtual GameResult on_graphics_context_initialized(PluginContext& context);
    virtual GameResult before_rendering(PluginContext& context);
    virtual GameResult on_graphics_context_destroyed(PluginContext& context);
    // Every step, for each message a user interface hands out (a click, a
    // value the user changed), after the plug-ins' update.
    virtual GameResult on_ui_message(PluginContext& context, const kelvane_ui::UiMessage& message,
                                     UserInterfaceHandle user_interface);
    // True when the plug-in has dealt with the error; the engine logs it
    // once for every plug-in that answers false.
    virtual bool on_game_error(PluginContext& context, const GameError& error);

    // The code package of the plug-in's types; empty for the default.
    virtual std::string_view assembly_name() const;
    // The plug-in's own type, which the scene render passes it adds name as
    // their source; the default names none (and owns no pass).
    virtual kelvane_core::reflect::TypeId type_id() const;
    // Registers the plug-in's node kinds, scripts, widget kinds, user-data
    // types and loaders under its assembly name.
    virtual GameResult register_types(PluginRegistrationContext& context);
    // The plug-in's own state under `name`; the default keeps none.
    virtual kelvane_core::visitor::VisitResult visit(std::string_view name,
                                                     kelvane_core::visitor::Visitor& visitor);
    // After a reload has put the plug-in's state and scene objects back.
    virtual GameResult on_loaded(PluginContext& context);

protected:
    Plugin() = default;
    Plugin(const Plugin&) = default;
    Plugin& operator=(const Plugin&) = default;
};

// One plug-in of the engine's list, owned by the engine once added: a
// static one linked into the program, or a dynamic one whose library can be
// replaced (hotreload.hpp). A dynamic plug-in whose library is not loaded
// has no plug-in to call: the engine skips it.
class PluginContainer {
public:
    explicit PluginContainer(std::unique_ptr<Plugin> plugin);
    explicit PluginContainer(std::unique_ptr<DynamicPlugin> plugin);
    PluginContainer(PluginContainer&&) noexcept;
    PluginContainer& operator=(PluginContainer&&) noexcept;
    ~PluginContainer();

    bool is_static() const { return static_ != nullptr; }
    // Null for a dynamic plug-in without a loaded library.
    Plugin* try_get();
    // Stops the program when there is no loaded plug-in.
    Plugin& get();
    // Null for a static plug-in.
    DynamicPlugin* dynamic() { return dynamic_.get(); }

private:
    std::unique_ptr<Plugin> static_;
    std::unique_ptr<DynamicPlugin> dynamic_;
};

}  // namespace kelvane_impl::engine
