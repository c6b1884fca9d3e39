#pragma once
// Plug-ins: the games the engine drives. The engine owns an ordered list of
// `PluginContainer`s and hands it, unchanged, to every script callback, so
// a script can reach the game it belongs to. The operations the engine
// calls on a plug-in (start, update, shut down, ...) belong to the
// executor, which adds them to this interface.

#include <memory>
#include <utility>

namespace kelvane_impl::engine {

class Plugin {
public:
    virtual ~Plugin() = default;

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
