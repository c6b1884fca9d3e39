#pragma once
// The engine's task pool as plug-ins and scripts see it: the shared workers
// on which resources load and the game's own background tasks run, the
// channel on which those tasks report, and who waits for each report.
//
// A plug-in or a script spawns a task together with what to do with its
// value; the value comes back to the engine's own thread, where the next
// step's first stage hands it over (`Engine::pre_update`):
//
//   context.task_pool.spawn_plugin_task(load_ghost(path),
//       [](Ghost ghost, std::span<PluginContainer>, PluginContext& context) -> GameResult { ... });
//   context.task_pool.spawn_script_task(context.scene_handle, context.handle, context.script_index,
//       find_route(start, goal), [](Route route, script::Script& script,
//                                   script::ScriptCallContext& context) -> GameResult { ... });
//
// Each handler runs at most once; a value nobody waits for is dropped.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-impl/engine/error.hpp"

namespace kelvane_impl::script {
class Script;
struct ScriptCallContext;
}  // namespace kelvane_impl::script

namespace kelvane_impl::engine {

class PluginContainer;
struct PluginContext;

// The value a finished task hands back, of whatever type the task made.
struct TaskPayload {
    virtual ~TaskPayload() = default;
};
template <class T>
struct TypedTaskPayload final : TaskPayload {
    explicit TypedTaskPayload(T v) : value(std::move(v)) {}
    T value;
};

// One finished task: which task, and what it made.
struct TaskResult {
    kelvane_core::uuid::Uuid id;
    std::unique_ptr<TaskPayload> payload;
};

using PluginTaskHandler =
    std::function<GameResult(std::unique_ptr<TaskPayload>, std::span<PluginContainer>, PluginContext&)>;

// A script's task: the script it reports to, found again by its scene, its
// node and its place in the node's list when the value is back.
struct NodeTaskHandler {
    SceneHandle scene_handle;
    NodeHandle node_handle;
    std::size_t script_index = 0;
    std::function<GameResult(std::unique_ptr<TaskPayload>, script::Script&, script::ScriptCallContext&)>
        closure;
};

class TaskPoolHandler {
public:
    explicit TaskPoolHandler(std::shared_ptr<kelvane_core::task::TaskPool> pool);

    const std::shared_ptr<kelvane_core::task::TaskPool>& inner() const { return pool_; }

    template <class T, class F>
    void spawn_plugin_task(kelvane_core::task::Task<T> task, F on_done) {
        const auto id = spawn_reporting(std::move(task));
        plugin_task_handlers.insert_or_assign(
            id,
            [on_done = std::move(on_done)](std::unique_ptr<TaskPayload> payload,
                                           std::span<PluginContainer> plugins,
                                           PluginContext& context) mutable -> GameResult {
                return on_done(std::move(static_cast<TypedTaskPayload<T>&>(*payload).value), plugins,
                               context);
            });
    }

    template <class T, class F>
    void spawn_script_task(SceneHandle scene, NodeHandle node, std::size_t script_index,
                           kelvane_core::task::Task<T> task, F on_done) {
        const auto id = spawn_reporting(std::move(task));
        node_task_handlers.insert_or_assign(
            id,
            NodeTaskHandler{
                scene, node, script_index,
                [on_done = std::move(on_done)](std::unique_ptr<TaskPayload> payload, script::Script& script,
                                               script::ScriptCallContext& context) mutable {
                    return on_done(std::move(static_cast<TypedTaskPayload<T>&>(*payload).value), script,
                                   context);
                }});
    }

    // The next finished task's report, without waiting.
    std::optional<TaskResult> try_take_result() { return results_.try_recv(); }

    kelvane_core::hash::HashMap<kelvane_core::uuid::Uuid, PluginTaskHandler> plugin_task_handlers;
    kelvane_core::hash::HashMap<kelvane_core::uuid::Uuid, NodeTaskHandler> node_task_handlers;

private:
    using Channel =
        std::pair<kelvane_core::sync::Sender<TaskResult>, kelvane_core::sync::Receiver<TaskResult>>;
    TaskPoolHandler(std::shared_ptr<kelvane_core::task::TaskPool> pool, Channel channel);

    // Spawns the task on the pool; its value is sent under a new id.
    template <class T>
    kelvane_core::uuid::Uuid spawn_reporting(kelvane_core::task::Task<T> task) {
        const auto id = kelvane_core::uuid::Uuid::new_v4();
        pool_->spawn(report(std::move(task), sender_, id));
        return id;
    }
    template <class T>
    static kelvane_core::task::Task<void> report(kelvane_core::task::Task<T> task,
                                                 kelvane_core::sync::Sender<TaskResult> sender,
                                                 kelvane_core::uuid::Uuid id) {
        T value = co_await std::move(task);
        // The engine may be gone already; its handlers went with it.
        (void)sender.send(TaskResult{id, std::make_unique<TypedTaskPayload<T>>(std::move(value))});
    }

    std::shared_ptr<kelvane_core::task::TaskPool> pool_;
    kelvane_core::sync::Sender<TaskResult> sender_;
    kelvane_core::sync::Receiver<TaskResult> results_;
};

}  // namespace kelvane_impl::engine
