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

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kelvane-impl/engine/error.hpp"
#include "kelvane-impl/engine/os_event.hpp"

namespace kelvane_impl::engine {

struct PluginContext;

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
    // True when the plug-in has dealt with the error; the engine logs it
    // once for every plug-in that answers false.
    virtual bool on_game_error(PluginContext& context, const GameError& error);

protected:
    Plugin() = default;
    Plugin(const Plugin&) = default;
    Plugin& operator=(const Plugin&) = default;
};

// One plug-in of the engine's list. A static plug-in is linked into the
// program and owned by the engine once added.
class PluginContainer {
public:
    explicit PluginContainer(std::unique_ptr<Plugin> plugin) : plugin_(std::move(plugin)) {}

    Plugin& get() { return *plugin_; }
    const Plugin& get() const { return *plugin_; }

private:
    std::unique_ptr<Plugin> plugin_;
};

}  // namespace kelvane_impl::engine
