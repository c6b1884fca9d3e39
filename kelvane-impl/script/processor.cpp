#include "kelvane-impl/script/processor.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::script {

namespace {

using engine::GameResult;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using scene::base::NodeScriptMessage;
using scene::graph::Graph;
namespace node_script_message = scene::base::node_script_message;

// Rounds of the init loop and passes per scene and call; each is a guard
// against scripts that make scripted nodes without end, not a budget.
constexpr int max_init_rounds = 64;
constexpr int max_passes = 64;

// How many nodes ahead the walks ask for a node's data: a walk over
// thousands of nodes otherwise waits on memory for every node it reaches.
constexpr std::size_t lookahead = 8;

// Starts bringing a node's script list into the cache.
void touch_ahead(const scene::node::Node* node) {
    if (node == nullptr) return;
    const auto& scripts = node->base().scripts;
    __builtin_prefetch(&scripts);
    if (!scripts.empty()) __builtin_prefetch(scripts.data());
}

// A first-in, first-out queue over a vector; emptied when drained.
template <class T>
class Fifo {
public:
    bool empty() const { return head_ == items_.size(); }
    // The entry `offset` places behind the next, or null.
    const T* peek(std::size_t offset) const {
        return head_ + offset < items_.size() ? &items_[head_ + offset] : nullptr;
    }
    void clear() {
        items_.clear();
        head_ = 0;
    }
    void push(T item) { items_.push_back(std::move(item)); }
    T pop() {
        T item = std::move(items_[head_++]);
        if (empty()) {
            items_.clear();
            head_ = 0;
        }
        return item;
    }

private:
    std::vector<T> items_;
    std::size_t head_ = 0;
};

struct ScriptPlace {
    NodeHandle node;
    std::size_t index = 0;
};

}  // namespace

struct ScriptProcessor::Scratch {
    Fifo<ScriptPlace> start_queue;
    Fifo<ScriptPlace> update_queue;
    Fifo<node_script_message::DestroyScript> destruction_queue;
    std::vector<NodeScriptMessage> requests;
};

namespace {

// One scene's processing in one call: the scene, its scripting record, the
// queues and where errors go.
class SceneRun {
public:
    SceneRun(ScriptProcessor::Scratch& scratch, scene::Scene& scene, SceneHandle scene_handle,
             ScriptedScene* scripted, const EngineParts& engine, engine::GameErrorQueue& errors)
        : scene_(scene),
          graph_(scene.graph),
          scene_handle_(scene_handle),
          scripted_(scripted),
          engine_(engine),
          errors_(errors),
          script_sender_(scene.graph.script_message_sender()),
          start_queue_(scratch.start_queue),
          update_queue_(scratch.update_queue),
          destruction_queue_(scratch.destruction_queue),
          requests_(scratch.requests) {
        // Empty after every scene, unless a stop cut one short.
        start_queue_.clear();
        update_queue_.clear();
        destruction_queue_.clear();
    }

    void run(float dt, float elapsed_time) {
        scan();
        run_passes(dt, elapsed_time);
        deliver_messages(dt, elapsed_time);
        deinitialize_removed(elapsed_time);
    }

    // A removed scene: `on_deinit` for every initialised script of every
    // globally enabled node, in slot order.
    void deinitialize_all(float elapsed_time) {
        if (graph_.script_free()) return;
        ScriptDeinitCallContext context = deinit_context(elapsed_time);
        const std::uint32_t slots = graph_.pool().record_count();
        for (std::uint32_t index = 0; index < slots; ++index) {
            for_each_script(context, graph_.pool().handle_from_index(index), [&](Script& script) {
                if (script.initialized)
                    queue_failure(script.instance().on_deinit(context), "on_deinit", context.handle);
            });
        }
    }

private:
    // Step 4: compact every node's records, then sort the scripts of enabled
    // nodes by what they need next. A scene whose last walk found no record,
    // its nodes untouched since, has nothing for this one to find.
    void scan() {
        if (graph_.script_free()) return;
        bool any_records = false;
        auto& pool = graph_.pool_mut();
        const std::uint32_t slots = pool.record_count();
        for (std::uint32_t index = 0; index < slots; ++index) {
            scene::node::Node* node = pool.object_at(index);
            if (node == nullptr) continue;
            touch_ahead(pool.object_at(index + lookahead));
            auto& base = node->base_mut();
            std::erase_if(base.scripts, [](const scene::base::ScriptRecord& record) {
                return !record.script || record.should_be_deleted;
            });
            any_records = any_records || !base.scripts.empty();
            if (!base.global_enabled) continue;
            const NodeHandle handle = pool.handle_from_index(index);
            for (std::size_t i = 0; i < base.scripts.size(); ++i) {
                const Script& script = *base.scripts[i].script;
                if (!script.initialized) {
                    // The graph holds the receiving end, so this cannot fail.
                    (void)script_sender_.send(
                        NodeScriptMessage{node_script_message::InitializeScript{handle, i}});
                } else if (script.started) {
                    update_queue_.push({handle, i});
                } else {
                    start_queue_.push({handle, i});
                }
            }
        }
        if (!any_records) graph_.mark_script_free();
    }

    // Step 5.
    void run_passes(float dt, float elapsed_time) {
        for (int pass = 0; pass < max_passes; ++pass) {
            ScriptCallContext context = call_context(dt, elapsed_time);
            run_init_loop(context);
            if (update_queue_.empty()) return;
            while (!update_queue_.empty()) {
                const ScriptPlace place = update_queue_.pop();
                if (const ScriptPlace* ahead = update_queue_.peek(lookahead))
                    touch_ahead(graph_.pool().object_at(ahead->node.index));
                run_one(context, place.node, place.index, [&](Script& script) {
                    queue_failure(script.instance().on_update(context), "on_update", place.node);
                });
            }
            if (pass == max_passes - 1)
                Log::writeln(
                    MessageKind::Warning,
                    "Infinite update loop detected! Most likely some of your scripts causing infinite "
                    "prefab instantiation!");
        }
    }

    void run_init_loop(ScriptCallContext& context) {
        for (int round = 0; round < max_init_rounds; ++round) {
            // Requests sent by the initialisations themselves wait for the
            // next round, so a script whose on_init makes a scripted node
            // meets the round limit instead of holding the call forever.
            requests_.clear();
            while (std::optional<NodeScriptMessage> request = graph_.script_message_receiver().try_recv())
                requests_.push_back(std::move(*request));
            for (NodeScriptMessage& request : requests_) {
                if (auto* init = std::get_if<node_script_message::InitializeScript>(&request)) {
                    initialize(context, *init);
                } else {
                    destruction_queue_.push(std::move(std::get<node_script_message::DestroyScript>(request)));
                }
            }
            if (start_queue_.empty()) return;
            while (!start_queue_.empty()) {
                const ScriptPlace place = start_queue_.pop();
                run_one(context, place.node, place.index, [&](Script& script) {
                    if (!script.initialized || script.started) return;
                    GameResult result = script.instance().on_start(context);
                    update_queue_.push(place);
                    // A failed start still counts: the script is updated from now on.
                    script.started = true;
                    queue_failure(std::move(result), "on_start", place.node);
                });
            }
            if (round == max_init_rounds - 1)
                Log::writeln(MessageKind::Warning,
                             "Infinite init loop detected! Most likely some of your scripts causing infinite "
                             "prefab instantiation!");
        }
    }

    void initialize(ScriptCallContext& context, const node_script_message::InitializeScript& request) {
        const ScriptPlace place{request.handle, request.script_index};
        run_one(context, place.node, place.index, [&](Script& script) {
            if (!script.initialized) {
                GameResult result = script.instance().on_init(context);
                if (!result) {
                    // Left uninitialised: the next call's scan asks again.
                    queue_failure(std::move(result), "on_init", place.node);
                    return;
                }
                script.initialized = true;
            }
            start_queue_.push(place);
        });
    }

    // Step 6: until the channel is empty, messages posted meanwhile included.
    void deliver_messages(float dt, float elapsed_time) {
        ScriptMessageDispatcher& dispatcher = scripted_->message_dispatcher;
        ScriptMessageCallContext context = message_context(dt, elapsed_time);
        while (std::optional<ScriptMessage> message = dispatcher.receiver().try_recv()) {
            const ScriptMessageDispatcher::NodeSet* receivers =
                dispatcher.subscribers(MessageKey::of(*message->payload));
            if (receivers == nullptr || receivers->empty())
                Log::writeln(
                    MessageKind::Warning,
                    fmt::format("Script message {} was sent, but there's no receivers. Did you forgot to "
                                "subscribe your script to the message?",
                                message->debug()));
            if (receivers == nullptr) continue;
            route(context, *message, *receivers);
        }
    }

    void route(ScriptMessageCallContext& context, ScriptMessage& message,
               const ScriptMessageDispatcher::NodeSet& receivers) {
        ScriptMessagePayload& payload = *message.payload;
        auto deliver = [&](NodeHandle node) {
            if (!receivers.contains(node)) return;
            for_each_script(context, node, [&](Script& script) {
                queue_failure(script.instance().on_message(payload, context), "on_message", node);
            });
        };
        if (const auto* targeted = std::get_if<message_kind::Targeted>(&message.kind)) {
            deliver(targeted->target);
        } else if (const auto* hierarchical = std::get_if<message_kind::Hierarchical>(&message.kind)) {
            if (hierarchical->routing == RoutingStrategy::Up) {
                route_up(hierarchical->root, deliver);
            } else {
                for (NodeHandle node : subtree(hierarchical->root)) deliver(node);
            }
        } else {
            // The set cannot change meanwhile (message callbacks get no
            // dispatcher), but a copy keeps the walk independent of it.
            const std::vector<NodeHandle> all(receivers.begin(), receivers.end());
            for (NodeHandle node : all) deliver(node);
        }
    }

    template <class Deliver>
    void route_up(NodeHandle node, Deliver& deliver) {
        while (const scene::node::Node* current = live(node)) {
            const NodeHandle parent = current->base().parent;
            deliver(node);
            node = parent;
        }
    }

    // The root, then its subtree depth first with the children of each node
    // taken last first; nothing when the root is gone.
    std::vector<NodeHandle> subtree(NodeHandle root) const {
        std::vector<NodeHandle> order;
        const scene::node::Node* top = live(root);
        if (top == nullptr) return order;
        order.push_back(root);
        std::vector<NodeHandle> stack(top->base().children.begin(), top->base().children.end());
        while (!stack.empty()) {
            const NodeHandle node = stack.back();
            stack.pop_back();
            order.push_back(node);
            if (const scene::node::Node* current = live(node))
                stack.insert(stack.end(), current->base().children.begin(), current->base().children.end());
        }
        return order;
    }

    // Step 7.
    void deinitialize_removed(float elapsed_time) {
        ScriptDeinitCallContext context = deinit_context(elapsed_time);
        while (!destruction_queue_.empty()) {
            node_script_message::DestroyScript request = destruction_queue_.pop();
            context.handle = request.handle;
            context.script_index = request.script_index;
            scripted_->message_dispatcher.unsubscribe_node(request.handle);
            GameResult result = request.script.instance().on_deinit(context);
            if (!result)
                errors_.push_back({std::move(result.error()),
                                   engine::error_origin::Script{"on_deinit", scene_handle_, request.handle}});
        }
    }

    // The single-script procedure: when the node is live and globally
    // enabled and record `index` holds a script, takes the script out, runs
    // `action` on it and puts it back. False when nothing ran.
    template <class Context, class Action>
    bool run_one(Context& context, NodeHandle node, std::size_t index, Action&& action) {
        context.handle = node;
        context.script_index = index;
        scene::node::Node* found = live_mut(node);
        if (found == nullptr) return false;
        auto& base = found->base_mut();
        if (!base.global_enabled || index >= base.scripts.size() || !base.scripts[index].script) return false;
        Script script = std::move(*base.scripts[index].script);
        base.scripts[index].script.reset();
        action(script);
        put_back(node, index, std::move(script));
        return true;
    }

    // The all-scripts procedure: the node's scripts from the first on, until
    // one cannot run (so a script that deletes or disables its node, or
    // removes itself, ends the walk).
    template <class Context, class Action>
    void for_each_script(Context& context, NodeHandle node, Action&& action) {
        for (std::size_t index = 0; run_one(context, node, index, action); ++index) {
        }
    }

    // `node` is looked up again: the callback may have added nodes (moving
    // the pool's storage), deleted this one or replaced it.
    void put_back(NodeHandle node, std::size_t index, Script&& script) {
        scene::node::Node* found = live_mut(node);
        if (found == nullptr) return send_destroy(node, index, std::move(script));
        auto& scripts = found->base_mut().scripts;
        if (scripts.size() <= index) common::panic("Scripts array cannot be modified!");
        if (scripts[index].should_be_deleted) return send_destroy(node, index, std::move(script));
        scripts[index].script = std::move(script);
    }

    void send_destroy(NodeHandle node, std::size_t index, Script&& script) {
        auto sent = script_sender_.send(
            NodeScriptMessage{node_script_message::DestroyScript{node, index, std::move(script)}});
        // The script goes with the refused message, without `on_deinit`.
        if (!sent) Log::writeln(MessageKind::Error, "Operation failed! Reason: sending on a closed channel");
    }

    // Queues a failure under the node as it stands after the callback: none
    // when the callback deleted it.
    void queue_failure(GameResult&& result, std::string_view method, NodeHandle node) {
        if (result) return;
        const scene::node::Node* owner = live(node);
        errors_.push_back(
            {std::move(result.error()),
             engine::error_origin::Script{method, scene_handle_,
                                          owner != nullptr ? owner->base().self_handle : NodeHandle{}}});
    }

    // The node `node` names, or null: the pool's own validity rule, without
    // building its error.
    bool names_slot(NodeHandle node) const {
        const auto& records = graph_.pool().records();
        return node.index < records.size() && records[node.index].generation == node.generation;
    }
    const scene::node::Node* live(NodeHandle node) const {
        return names_slot(node) ? graph_.pool().object_at(node.index) : nullptr;
    }
    scene::node::Node* live_mut(NodeHandle node) {
        return names_slot(node) ? graph_.pool_mut().object_at(node.index) : nullptr;
    }

    ScriptCallContext call_context(float dt, float elapsed_time) {
        return ScriptCallContext{dt,
                                 elapsed_time,
                                 engine_.plugins,
                                 scene_,
                                 scene_handle_,
                                 NodeHandle{},
                                 0,
                                 engine_.resource_manager,
                                 scripted_->message_sender,
                                 scripted_->message_dispatcher,
                                 engine_.task_pool,
                                 engine_.graphics_context,
                                 engine_.user_interfaces,
                                 engine_.input_state};
    }
    ScriptMessageCallContext message_context(float dt, float elapsed_time) {
        return ScriptMessageCallContext{dt,
                                        elapsed_time,
                                        engine_.plugins,
                                        scene_,
                                        scene_handle_,
                                        NodeHandle{},
                                        0,
                                        engine_.resource_manager,
                                        scripted_->message_sender,
                                        engine_.task_pool,
                                        engine_.graphics_context,
                                        engine_.user_interfaces,
                                        engine_.input_state};
    }
    ScriptDeinitCallContext deinit_context(float elapsed_time) {
        return ScriptDeinitCallContext{elapsed_time,
                                       engine_.plugins,
                                       scene_,
                                       scene_handle_,
                                       NodeHandle{},
                                       0,
                                       engine_.resource_manager,
                                       scripted_->message_sender,
                                       engine_.task_pool,
                                       engine_.graphics_context,
                                       engine_.user_interfaces,
                                       engine_.input_state};
    }

    scene::Scene& scene_;
    Graph& graph_;
    SceneHandle scene_handle_;
    ScriptedScene* scripted_;
    const EngineParts& engine_;
    engine::GameErrorQueue& errors_;
    kelvane_core::sync::Sender<NodeScriptMessage> script_sender_;
    Fifo<ScriptPlace>& start_queue_;
    Fifo<ScriptPlace>& update_queue_;
    Fifo<node_script_message::DestroyScript>& destruction_queue_;
    std::vector<NodeScriptMessage>& requests_;
};

}  // namespace

ScriptProcessor::ScriptProcessor() : scratch_(std::make_unique<Scratch>()) {}
ScriptProcessor::~ScriptProcessor() = default;
ScriptProcessor::ScriptProcessor(ScriptProcessor&&) noexcept = default;
ScriptProcessor& ScriptProcessor::operator=(ScriptProcessor&&) noexcept = default;

bool ResourceWaitContext::is_all_loaded() const {
    return std::none_of(
        resources.begin(), resources.end(),
        [](const kelvane_resource::UntypedResource& resource) { return resource.is_loading(); });
}

ScriptedScene::ScriptedScene(SceneHandle scene)
    : ScriptedScene(scene, kelvane_core::sync::unbounded_channel<ScriptMessage>()) {}

ScriptedScene::ScriptedScene(SceneHandle scene, Channel channel)
    : handle(scene),
      message_sender(std::move(channel.first)),
      message_dispatcher(std::move(channel.second)) {}

bool ScriptProcessor::has_scripted_scene(SceneHandle scene) const {
    return std::any_of(scripted_scenes_.begin(), scripted_scenes_.end(),
                       [&](const ScriptedScene& scripted) { return scripted.handle == scene; });
}

void ScriptProcessor::register_scripted_scene(SceneHandle scene,
                                              const kelvane_resource::ResourceManager& resource_manager) {
    if (has_scripted_scene(scene)) common::panic("assertion failed: !self.has_scripted_scene(scene)");
    scripted_scenes_.emplace_back(scene);
    ResourceWaitContext wait;
    {
        auto state = resource_manager.state();
        wait.resources.reserve(state->resources().size());
        for (const auto& entry : state->resources()) wait.resources.push_back(entry.value);
    }
    wait_list_.push_back(std::move(wait));
}

void ScriptProcessor::handle_scripts(scene::SceneContainer& scenes, const EngineParts& engine, float dt,
                                     float elapsed_time, engine::GameErrorQueue& errors) {
    std::erase_if(wait_list_, [](const ResourceWaitContext& wait) { return wait.is_all_loaded(); });
    if (!wait_list_.empty()) return;

    auto& removed = scenes.removed_scenes();
    std::erase_if(scripted_scenes_, [&](const ScriptedScene& scripted) {
        if (scenes.is_valid_handle(scripted.handle)) return false;
        return std::none_of(removed.begin(), removed.end(),
                            [&](const auto& entry) { return entry.first == scripted.handle; });
    });

    for (ScriptedScene& scripted : scripted_scenes_) {
        auto scene = scenes.pool_mut().try_borrow_mut(scripted.handle);
        if (!scene || !*(*scene)->enabled) continue;
        SceneRun(*scratch_, **scene, scripted.handle, &scripted, engine, errors).run(dt, elapsed_time);
    }

    std::vector<std::pair<SceneHandle, scene::Scene>> detached = std::exchange(removed, {});
    for (auto& [handle, scene] : detached) {
        auto scripted = std::find_if(scripted_scenes_.begin(), scripted_scenes_.end(),
                                     [&](const ScriptedScene& s) { return s.handle == handle; });
        if (scripted == scripted_scenes_.end()) continue;
        SceneRun(*scratch_, scene, handle, &*scripted, engine, errors).deinitialize_all(elapsed_time);
        scripted_scenes_.erase(scripted);
    }
}

}  // namespace kelvane_impl::script
