#pragma once
// A small engine for the script tests: the scenes, the script processor and
// the parts it lends to scripts, with a script type whose callbacks write
// what they were called for into a shared journal and then run whatever the
// test hands them.
//
//   ScriptWorld world;
//   SceneHandle scene = world.add_scene();
//   world.add_actor(scene, "A", Actor(world.journal).on_update_do(...));
//   world.step();
//   EXPECT_EQ(world.take_journal(), (Lines{"A on_init", "A on_start", "A on_update"}));

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-impl/engine/scripted_scenes.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/script/context.hpp"
#include "kelvane-impl/script/processor.hpp"

namespace kelvane_impl::script::tests {

using Lines = std::vector<std::string>;
using engine::GameResult;
using scene::base::BaseBuilder;
using scene::pivot::PivotBuilder;

// The callbacks' record: "<node name> <callback>", in call order.
struct Journal {
    Lines lines;
};

inline std::string node_name(const scene::Scene& scene, NodeHandle handle) {
    const scene::node::Node* node = scene.graph.try_get(handle);
    return node != nullptr ? std::string(node->base().name().text()) : std::string("<gone>");
}

// A script that journals each callback under its node's name, then runs the
// hook the test gave for it (success when none).
struct Actor : ReflectedScript<Actor> {
    using CallHook = std::function<GameResult(ScriptCallContext&)>;
    using MessageHook = std::function<GameResult(ScriptMessagePayload&, ScriptMessageCallContext&)>;
    using DeinitHook = std::function<GameResult(ScriptDeinitCallContext&)>;

    Actor() = default;
    explicit Actor(std::shared_ptr<Journal> j) : journal(std::move(j)) {}

    std::shared_ptr<Journal> journal;
    CallHook init, start, update;
    MessageHook message;
    DeinitHook deinit;
    int updates = 0;

    static kelvane_core::uuid::Uuid type_uuid() {
        return *kelvane_core::uuid::Uuid::parse("6f1d2c3b-4a59-4e8f-9b7a-0c1d2e3f4a5b");
    }
    kelvane_core::uuid::Uuid id() const override { return type_uuid(); }
    VisitResult visit(std::string_view, Visitor&) override { return {}; }

    GameResult on_init(ScriptCallContext& c) override { return call("on_init", c, init); }
    GameResult on_start(ScriptCallContext& c) override { return call("on_start", c, start); }
    GameResult on_update(ScriptCallContext& c) override {
        ++updates;
        return call("on_update", c, update);
    }
    GameResult on_message(ScriptMessagePayload& payload, ScriptMessageCallContext& c) override {
        write(c.scene, c.handle, "on_message " + payload.debug());
        return message ? message(payload, c) : GameResult{};
    }
    GameResult on_deinit(ScriptDeinitCallContext& c) override {
        write(c.scene, c.handle, "on_deinit");
        return deinit ? deinit(c) : GameResult{};
    }

private:
    GameResult call(std::string_view what, ScriptCallContext& c, const CallHook& hook) {
        write(c.scene, c.handle, what);
        return hook ? hook(c) : GameResult{};
    }
    void write(const scene::Scene& scene, NodeHandle handle, std::string_view what) {
        if (journal) journal->lines.push_back(node_name(scene, handle) + " " + std::string(what));
    }
};

struct Ping : MessagePayload<Ping> {
    std::string debug() const override { return "Ping"; }
};
struct Pong : MessagePayload<Pong> {
    std::string debug() const override { return "Pong"; }
};
// A payload that brings its own key: subscribers listen to the channel
// number, not to the type.
struct OnChannel : MessagePayload<OnChannel> {
    std::uint64_t channel = 0;
    explicit OnChannel(std::uint64_t c) : channel(c) {}
    std::string debug() const override { return "OnChannel(" + std::to_string(channel) + ")"; }
    std::optional<std::uint64_t> message_key() const override { return channel; }
};

struct ScriptWorld {
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<kelvane_core::task::TaskPool> pool =
        std::make_shared<kelvane_core::task::TaskPool>(1, "script-test");
    kelvane_resource::ResourceManager resources{pool};
    engine::TaskPoolHandler tasks{pool};
    engine::GraphicsContext graphics;
    engine::UserInterfaceContainer user_interfaces;
    engine::InputState input;
    std::vector<engine::PluginContainer> plugins;
    scene::SceneContainer scenes{kelvane_sound::context::SoundEngine()};
    ScriptProcessor processor;
    engine::GameErrorQueue errors;
    float elapsed = 0.0f;

    SceneHandle add_scene() {
        SceneHandle handle = scenes.add(scene::Scene::create());
        engine::register_scripted_scenes(processor, scenes, resources);
        return handle;
    }
    scene::graph::Graph& graph(SceneHandle scene) { return scenes[scene].graph; }

    Actor actor() const { return Actor(journal); }
    // A pivot named `name` under `parent` (the scene root when none) holding
    // one record per script.
    NodeHandle add_node(scene::graph::Graph& graph, std::string_view name, std::vector<Actor> actors,
                        NodeHandle parent = {}) {
        std::vector<scene::base::ScriptRecord> records;
        for (Actor& a : actors) records.emplace_back(Script(std::make_unique<Actor>(std::move(a))));
        NodeHandle node =
            PivotBuilder(BaseBuilder().with_name(name).with_scripts(std::move(records))).build(graph);
        if (parent.is_some()) graph.link_nodes(node, parent);
        return node;
    }
    NodeHandle add_actor(SceneHandle scene, std::string_view name, Actor a, NodeHandle parent = {}) {
        std::vector<Actor> actors;
        actors.push_back(std::move(a));
        return add_node(graph(scene), name, std::move(actors), parent);
    }

    void step(float dt = 1.0f / 60.0f) {
        const EngineParts parts{plugins, resources, tasks, graphics, user_interfaces, input};
        processor.handle_scripts(scenes, parts, dt, elapsed, errors);
        elapsed += dt;
    }
    Lines take_journal() { return std::exchange(journal->lines, {}); }
    // "<callback> <node name>" of every queued error, then the queue is empty.
    Lines take_errors() {
        Lines out;
        for (const auto& queued : errors) {
            const auto& origin = std::get<engine::error_origin::Script>(queued.origin);
            std::string where = "none";
            for (auto [handle, scene] : scenes.pool().pairs())
                if (handle == origin.scene && origin.node.is_some()) where = node_name(scene, origin.node);
            out.push_back(std::string(origin.method) + " " + where + ": " + queued.error.kind.display());
        }
        errors.clear();
        return out;
    }
};

}  // namespace kelvane_impl::script::tests

namespace kelvane_impl::script::tests {
KELVANE_REFLECT(Actor, "kelvane_impl::script::tests::Actor", "kelvane-impl-tests", KELVANE_FIELD(updates))
}  // namespace kelvane_impl::script::tests
