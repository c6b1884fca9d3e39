#pragma once
// What a script callback receives: the engine's parts it may use, the scene
// and the node it runs in, and the script's place in the node's list. All
// of it is lent for the one call; the node handle and the index change from
// one script to the next.
//
// - `ScriptCallContext` (`on_init`, `on_start`, `on_update`, `on_os_event`)
//   also lends the scene's dispatcher, to subscribe the node to messages;
// - `ScriptMessageCallContext` (`on_message`) does not: subscriptions do not
//   change while messages are delivered;
// - `ScriptDeinitCallContext` (`on_deinit`) has no time step; for a removed
//   scene its scene is the detached one, no longer in the engine.
//
// A script reaches its own node through `scene.graph[handle]`; the script
// itself is out of the node's record while its callback runs (record
// `script_index` holds none meanwhile).

#include <cstddef>
#include <span>

#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/engine/input_state.hpp"
#include "kelvane-impl/engine/plugin.hpp"
#include "kelvane-impl/engine/task_pool_handler.hpp"
#include "kelvane-impl/engine/user_interfaces.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/script/message.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::script {

using scene::SceneHandle;
using NodeHandle = kelvane_core::pool::Handle<scene::node::Node>;

// The engine's parts every callback sees, as the engine lends them for one
// processing call.
struct EngineParts {
    std::span<engine::PluginContainer> plugins;
    const kelvane_resource::ResourceManager& resource_manager;
    engine::TaskPoolHandler& task_pool;
    engine::GraphicsContext& graphics_context;
    engine::UserInterfaceContainer& user_interfaces;
    const engine::InputState& input_state;
};

struct ScriptCallContext {
    float dt = 0.0f;            // s
    float elapsed_time = 0.0f;  // s since the engine started
    std::span<engine::PluginContainer> plugins;
    scene::Scene& scene;
    SceneHandle scene_handle;
    NodeHandle handle;
    std::size_t script_index = 0;
    const kelvane_resource::ResourceManager& resource_manager;
    const ScriptMessageSender& message_sender;
    ScriptMessageDispatcher& message_dispatcher;
    engine::TaskPoolHandler& task_pool;
    engine::GraphicsContext& graphics_context;
    engine::UserInterfaceContainer& user_interfaces;
    const engine::InputState& input_state;
};

struct ScriptMessageCallContext {
    float dt = 0.0f;
    float elapsed_time = 0.0f;
    std::span<engine::PluginContainer> plugins;
    scene::Scene& scene;
    SceneHandle scene_handle;
    NodeHandle handle;
    std::size_t script_index = 0;
    const kelvane_resource::ResourceManager& resource_manager;
    const ScriptMessageSender& message_sender;
    engine::TaskPoolHandler& task_pool;
    engine::GraphicsContext& graphics_context;
    engine::UserInterfaceContainer& user_interfaces;
    const engine::InputState& input_state;
};

struct ScriptDeinitCallContext {
    float elapsed_time = 0.0f;
    std::span<engine::PluginContainer> plugins;
    scene::Scene& scene;
    SceneHandle scene_handle;
    NodeHandle handle;
    std::size_t script_index = 0;
    const kelvane_resource::ResourceManager& resource_manager;
    const ScriptMessageSender& message_sender;
    engine::TaskPoolHandler& task_pool;
    engine::GraphicsContext& graphics_context;
    engine::UserInterfaceContainer& user_interfaces;
    const engine::InputState& input_state;
};

}  // namespace kelvane_impl::script
