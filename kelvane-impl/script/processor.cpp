#include "kelvane-impl/script/processor.hpp"

#include <algorithm>
#include <array>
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
// The data lies in a chain (the node, its base, its script list, the
// script), so each link is asked for one step nearer than the one it leads
// to, and is in the cache when it is read to find the next.
constexpr std::size_t lookahead = 16;

// The node's own object, which holds its base.
void touch_node(const scene::node::Node* node) {
    if (node != nullptr) __builtin_prefetch(&**node);
}

// The lines of the base the scan reads: the script list and the flag.
void touch_base(const scene::base::Base* base) {
    if (base == nullptr) return;
    __builtin_prefetch(&base->scripts);
    __builtin_prefetch(&base->global_enabled);
}

// The node's script records.
void touch_scripts(const scene::base::Base* base) {
    if (base != nullptr && !base->scripts.empty()) __builtin_prefetch(base->scripts.data());
}

// Room for the bases of the nodes a walk has found ahead: a power of two
// above twice the look-ahead.
constexpr std::size_t base_ring = 64;
static_assert(base_ring > 2 * lookahead);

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
    // A new entry at the back, for the caller to fill in place: the scan
    // writes thousands in a row, and an entry built aside and copied in
    // would be read back before its own writes have settled.
    T& push_in_place() { return items_.emplace_back(); }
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
    // The record as the scan found it, for the update pass to use while no
    // callback has changed the graph since; null for entries queued later.
    scene::base::ScriptRecord* record = nullptr;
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
        // The bases of the nodes from here to two look-aheads on, each found
        // once (a call into the node's kind) when its lines are asked for.
        std::array<scene::base::Base*, base_ring> bases{};
        auto find_base = [&](std::uint32_t index) {
            scene::node::Node* node = pool.object_at(index);
            scene::base::Base* base = node != nullptr ? &node->base_mut() : nullptr;
            bases[index % base_ring] = base;
            return base;
        };
        for (std::uint32_t index = 0; index < std::min<std::uint32_t>(slots, 2 * lookahead); ++index)
            find_base(index);
        for (std::uint32_t index = 0; index < slots; ++index) {
            touch_node(graph_.pool().object_at(index + 3 * lookahead));
            if (index + 2 * lookahead < slots) touch_base(find_base(index + 2 * lookahead));
            touch_scripts(bases[(index + lookahead) % base_ring]);
            scene::base::Base* found = bases[index % base_ring];
            if (found == nullptr) continue;
            auto& base = *found;
            std::erase_if(base.scripts, [](const scene::base::ScriptRecord& record) {
                return !record.script || record.should_be_deleted;
            });
            any_records = any_records || !base.scripts.empty();
            if (!base.global_enabled) continue;
            // The node's handle is made where it is stored: one built once
            // and kept aside for the loop is read back whole right after its
            // halves were written, which holds up the walk at every node.
            const std::uint32_t generation = pool.records()[index].generation;
            for (std::size_t i = 0; i < base.scripts.size(); ++i) {
                const Script& script = *base.scripts[i].script;
                if (!script.initialized) {
                    // The graph holds the receiving end, so this cannot fail.
                    (void)script_sender_.send(NodeScriptMessage{
                        node_script_message::InitializeScript{NodeHandle(index, generation), i}});
                } else if (script.started) {
                    ScriptPlace& place = update_queue_.push_in_place();
                    place.node = NodeHandle(index, generation);
                    place.index = i;
                    place.record = &base.scripts[i];
                } else {
                    start_queue_.push({NodeHandle(index, generation), i});
                }
            }
        }
        if (!any_records) graph_.mark_script_free();
        trusted_ = true;
    }

    // Step 5.
    void run_passes(float dt, float elapsed_time) {
        for (int pass = 0; pass < max_passes; ++pass) {
            ScriptCallContext context = call_context(dt, elapsed_time);
            run_init_loop(context);
            if (update_queue_.empty()) return;
            while (!update_queue_.empty()) {
                const ScriptPlace place = update_queue_.pop();
                if (place.record != nullptr && trusted_) {
                    // The record, then the script it holds.
                    if (const ScriptPlace* ahead = update_queue_.peek(2 * lookahead); ahead && ahead->record)
                        __builtin_prefetch(ahead->record);
                    if (const ScriptPlace* ahead = update_queue_.peek(lookahead); ahead && ahead->record) {
                        if (const std::optional<Script>& script = ahead->record->script)
                            __builtin_prefetch(&script->instance());
                    }
                    update_as_scanned(context, place);
                    continue;
                }
                if (const ScriptPlace* ahead = update_queue_.peek(lookahead)) {
                    if (const scene::node::Node* node = graph_.pool().object_at(ahead->node.index)) {
                        touch_base(&node->base());
                        touch_scripts(&node->base());
                    }
                }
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

    // The single-script procedure for an update the scan queued, while no
    // callback since the scan has changed the graph (its change count stood
    // still across each of them): the node is still live and globally
    // enabled and the record still holds the started script, so the checks
    // would all pass. Once this callback changes anything, the script goes
    // back by the full put-back and the later entries take the checks.
    void update_as_scanned(ScriptCallContext& context, const ScriptPlace& place) {
        context.handle = place.node;
        context.script_index = place.index;
        scene::base::ScriptRecord& record = *place.record;
        Script script = std::move(*record.script);
        record.script.reset();
        const std::uint64_t changes = graph_.change_count();
        queue_failure(script.instance().on_update(context), "on_update", place.node);
        if (graph_.change_count() == changes) {
            record.script = std::move(script);
            return;
        }
        trusted_ = false;
        put_back(place.node, place.index, std::move(script));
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
        const std::uint64_t changes = graph_.change_count();
        action(script);
        if (graph_.change_count() != changes) trusted_ = false;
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
    // No callback since the scan has changed the graph: what the scan read
    // still holds.
    bool trusted_ = false;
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
