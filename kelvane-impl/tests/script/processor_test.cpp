// The script processor's life cycle, message routing, resource wait and
// shutdown, on small scenes built in code.

#include "kelvane-impl/script/processor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/tests/support/panic_text.hpp"
#include "kelvane-core/reflect/path.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/tests/script/script_world.hpp"
#include "kelvane-resource/tests/support.hpp"

namespace kelvane_impl::script::tests {
namespace {

using kelvane_core::testing::lines_of;
using kelvane_core::testing::StdoutCapture;

GameResult fail_with(std::string text) {
    return std::unexpected(engine::GameError::message(std::move(text)));
}

// ---- life cycle ----

// A scene set up by `build`, stepped once per entry of `calls`: each entry
// is what the journal must hold after that call, and `errors` what the error
// queue holds after the last.
struct LifeCase {
    std::string name;
    std::function<void(ScriptWorld&, SceneHandle)> build;
    std::vector<Lines> calls;
    Lines errors;
    // Run after the first call, when given.
    std::function<void(ScriptWorld&, SceneHandle)> after_first_call = {};
};

std::vector<LifeCase> life_cases() {
    return {
        {"a new script is initialised, started and updated in its first call",
         [](ScriptWorld& w, SceneHandle s) { w.add_actor(s, "A", w.actor()); },
         {{"A on_init", "A on_start", "A on_update"}, {"A on_update"}},
         {}},
        {"a node made during another's on_update runs its whole start in the same call",
         [](ScriptWorld& w, SceneHandle s) {
             Actor maker = w.actor();
             maker.update = [&w](ScriptCallContext& c) {
                 if (c.scene.graph.node_count() == 2) w.add_actor(c.scene_handle, "B", w.actor());
                 return GameResult{};
             };
             w.add_actor(s, "A", std::move(maker));
         },
         {{"A on_init", "A on_start", "A on_update", "B on_init", "B on_start", "B on_update"},
          {"A on_update", "B on_update"}},
         {}},
        {"a failing on_init is tried again, with a new error, every call",
         [](ScriptWorld& w, SceneHandle s) {
             Actor a = w.actor();
             a.init = [](ScriptCallContext&) { return fail_with("no door"); };
             w.add_actor(s, "A", std::move(a));
         },
         // The first call has two requests: the graph's, sent when the node
         // was added, and the scan's.
         {{"A on_init", "A on_init"}, {"A on_init"}, {"A on_init"}},
         {"on_init A: no door", "on_init A: no door", "on_init A: no door", "on_init A: no door"}},
        {"a failing on_start still counts as started",
         [](ScriptWorld& w, SceneHandle s) {
             Actor a = w.actor();
             a.start = [](ScriptCallContext&) { return fail_with("stuck"); };
             w.add_actor(s, "A", std::move(a));
         },
         {{"A on_init", "A on_start", "A on_update"}, {"A on_update"}},
         {"on_start A: stuck"}},
        {"a node deleted by its own on_update is de-initialised in that call",
         [](ScriptWorld& w, SceneHandle s) {
             Actor a = w.actor();
             a.update = [](ScriptCallContext& c) {
                 c.scene.graph.remove_node(c.handle);
                 return fail_with("gone");
             };
             w.add_actor(s, "A", std::move(a));
         },
         {{"A on_init", "A on_start", "A on_update", "<gone> on_deinit"}, {}},
         {"on_update none: gone"}},
        {"a disabled scene gets nothing",
         [](ScriptWorld& w, SceneHandle s) {
             w.add_actor(s, "A", w.actor());
             w.scenes[s].enabled.set_value_and_mark(false);
         },
         {{}, {}},
         {}},
        {"a disabled node gets nothing, its enabled sibling runs",
         [](ScriptWorld& w, SceneHandle s) {
             NodeHandle off = w.add_actor(s, "Off", w.actor());
             w.add_actor(s, "On", w.actor());
             w.graph(s)[off].base_mut().set_enabled(false);
             w.graph(s).update({1, 1}, 0.0f, {});
         },
         {{"On on_init", "On on_start", "On on_update"}, {"On on_update"}},
         {}},
        {"empty and marked records are compacted without on_deinit",
         [](ScriptWorld& w, SceneHandle s) {
             std::vector<Actor> actors;
             actors.push_back(w.actor());
             actors.push_back(w.actor());
             actors.push_back(w.actor());
             NodeHandle node = w.add_node(w.graph(s), "A", std::move(actors));
             auto& scripts = w.graph(s)[node].base_mut().scripts;
             scripts[0].script.reset();
             scripts[1].should_be_deleted = true;
         },
         {{"A on_init", "A on_start", "A on_update"}, {"A on_update"}},
         {}},
        {"a copied node's scripts are initialised and started again",
         [](ScriptWorld& w, SceneHandle s) { w.add_actor(s, "A", w.actor()); },
         {{"A on_init", "A on_start", "A on_update"},
          {"Copy on_init", "Copy on_start", "A on_update", "Copy on_update"}},
         {},
         [](ScriptWorld& w, SceneHandle s) {
             auto& graph = w.graph(s);
             const NodeHandle original = *graph.find(
                 graph.root(), [](const scene::node::Node& n) { return n.base().name().text() == "A"; });
             scene::node::Node copy = graph[original];
             copy.base_mut().set_name("Copy");
             graph.add_node(std::move(copy));
         }},
    };
}

TEST(ScriptLifeCycle, ByTableOfSmallScenes) {
    for (const LifeCase& c : life_cases()) {
        SCOPED_TRACE(c.name);
        ScriptWorld world;
        const SceneHandle scene = world.add_scene();
        c.build(world, scene);
        for (std::size_t call = 0; call < c.calls.size(); ++call) {
            SCOPED_TRACE("call " + std::to_string(call));
            world.step();
            EXPECT_EQ(world.take_journal(), c.calls[call]);
            if (call == 0 && c.after_first_call) c.after_first_call(world, scene);
        }
        EXPECT_EQ(world.take_errors(), c.errors);
    }
}

TEST(ScriptLifeCycle, EndlessInstantiationWarnsOncePerPassAndEndsTheCall) {
    // Every start (or every initialisation) makes one more scripted node
    // that does the same.
    for (const bool on_init : {false, true}) {
        SCOPED_TRACE(on_init ? "made by on_init" : "made by on_start");
        ScriptWorld world;
        const SceneHandle scene = world.add_scene();
        std::function<Actor()> spawner = [&] {
            Actor a;
            (on_init ? a.init : a.start) = [&](ScriptCallContext& c) {
                world.add_actor(c.scene_handle, "Spawned", spawner());
                return GameResult{};
            };
            return a;
        };
        world.add_actor(scene, "First", spawner());

        StdoutCapture capture;
        world.step();
        const Lines lines = lines_of(capture.take());
        const auto count = [&](std::string_view text) {
            return std::count(lines.begin(), lines.end(), text);
        };
        EXPECT_EQ(count("[WARNING]: Infinite init loop detected! Most likely some of your scripts causing "
                        "infinite prefab instantiation!"),
                  64);
        EXPECT_EQ(count("[WARNING]: Infinite update loop detected! Most likely some of your scripts causing "
                        "infinite prefab instantiation!"),
                  1);
        EXPECT_EQ(lines.size(), 65u);
        // One new node per round, 64 rounds in each of the 64 passes.
        EXPECT_EQ(world.graph(scene).node_count(), 1u + 1u + 64u * 64u);
    }
}

TEST(ScriptLifeCycle, RemovedScriptsGetOnDeinitWhateverTheirFlagsAndTheirErrorNamesTheNode) {
    ScriptWorld world;
    const SceneHandle scene = world.add_scene();
    Actor failing = world.actor();
    failing.deinit = [](ScriptDeinitCallContext&) { return fail_with("door jammed"); };
    const NodeHandle node = world.add_actor(scene, "A", std::move(failing));
    world.graph(scene)[node].base_mut().remove_script(0);
    world.step();
    EXPECT_EQ(world.take_journal(), (Lines{"A on_deinit"}));
    EXPECT_EQ(world.take_errors(), (Lines{"on_deinit A: door jammed"}));
    EXPECT_TRUE(world.graph(scene)[node].base().scripts.empty());
}

TEST(ScriptLifeCycle, AScriptThatShortensItsNodesListStopsTheProgram) {
    ScriptWorld world;
    const SceneHandle scene = world.add_scene();
    Actor a = world.actor();
    a.update = [](ScriptCallContext& c) {
        c.scene.graph[c.handle].base_mut().scripts.clear();
        return GameResult{};
    };
    world.add_actor(scene, "A", std::move(a));
    EXPECT_EQ(common::testing::panic_text([&] { world.step(); }), "Scripts array cannot be modified!");
}

using scene::base::ScriptRecord;
using scene::graph::Graph;

// ---- changes made in the middle of a pass ----

// The update pass trusts what the scan read while no callback has changed
// the graph; each way a callback can change another node must make it check
// again. A, B and C, in that order, each run one started script; in the
// second call A's update changes B (or its scripts). B's and C's scripts
// write who they are after the journal's line, and C's fails.
struct MidPassCase {
    std::string name;
    std::function<void(ScriptCallContext&, NodeHandle b, NodeHandle c)> change;
    Lines journal;
    Lines errors;
    // Run on the graph before and after the second call, when given.
    std::function<void(Graph&, NodeHandle b)> prepare = {};
    std::function<void(Graph&)> settle = {};
};

// Where A keeps B while B is out of the graph, until the test puts it back.
using Parked = std::optional<std::pair<kelvane_core::pool::PoolTicket<scene::node::Node>, scene::node::Node>>;

std::vector<MidPassCase> mid_pass_cases() {
    const Lines all_three{"A on_update", "B on_update", "script of B", "C on_update", "script of C"};
    const Lines without_b{"A on_update", "C on_update", "script of C"};
    const Lines c_failed{"on_update C: spun out"};
    auto disable = [](Graph& g, NodeHandle b) { g[b].base_mut().set_enabled(false); };
    auto parked = std::make_shared<Parked>();
    return {
        {"A only turns its own node",
         [](ScriptCallContext& c, NodeHandle, NodeHandle) {
             c.scene.graph[c.handle].base_mut().local_transform_mut().set_local_position({1.0f, 0.0f, 0.0f});
         },
         all_three, c_failed},
        {"A removes B", [](ScriptCallContext& c, NodeHandle b, NodeHandle) { c.scene.graph.remove_node(b); },
         without_b, c_failed},
        {"A takes B out of the graph for a while",
         [parked](ScriptCallContext& c, NodeHandle b, NodeHandle) {
             parked->emplace(c.scene.graph.take_reserved(b));
         },
         without_b,
         c_failed,
         {},
         [parked](Graph& g) {
             ASSERT_TRUE(parked->has_value());
             g.put_back_reserved(std::move((*parked)->first), std::move((*parked)->second));
             parked->reset();
         }},
        {"A removes B's script",
         [](ScriptCallContext& c, NodeHandle b, NodeHandle) { c.scene.graph[b].base_mut().remove_script(0); },
         {"A on_update", "C on_update", "script of C", "B on_deinit"},
         c_failed},
        {"A swaps B's and C's scripts",
         [](ScriptCallContext& c, NodeHandle b, NodeHandle other) {
             std::swap(c.scene.graph[b].base_mut().scripts, c.scene.graph[other].base_mut().scripts);
         },
         {"A on_update", "B on_update", "script of C", "C on_update", "script of B"},
         {"on_update B: spun out"}},
        {"A gives B a second script (its list grows)",
         [](ScriptCallContext& c, NodeHandle b, NodeHandle) {
             c.scene.graph[b].base_mut().scripts.push_back(ScriptRecord(Script(std::make_unique<Actor>())));
         },
         all_three, c_failed},
        {"B disabled, A has the graph process its messages",
         [](ScriptCallContext& c, NodeHandle, NodeHandle) { c.scene.graph.process_node_messages(); },
         without_b, c_failed, disable},
        {"B disabled, A updates the graph",
         [](ScriptCallContext& c, NodeHandle, NodeHandle) {
             c.scene.graph.update({1, 1}, 0.0f, {});
         },
         without_b, c_failed, disable},
        {"B disabled, A recomputes its flag through the pool",
         [](ScriptCallContext& c, NodeHandle b, NodeHandle) {
             Graph::update_enabled_flag_recursively(c.scene.graph.pool_mut(), b);
         },
         without_b, c_failed, disable},
    };
}

TEST(ScriptLifeCycle, ChangesMadeMidPassAreSeenByTheLaterUpdates) {
    for (const MidPassCase& row : mid_pass_cases()) {
        SCOPED_TRACE(row.name);
        ScriptWorld world;
        const SceneHandle scene = world.add_scene();
        Graph& graph = world.graph(scene);
        auto change = std::make_shared<std::function<void(ScriptCallContext&)>>();
        Actor a = world.actor();
        a.update = [change](ScriptCallContext& c) {
            if (*change) (*change)(c);
            return GameResult{};
        };
        auto says_who = [&world](std::string who, bool fails) {
            Actor actor = world.actor();
            actor.update = [journal = world.journal, who, fails](ScriptCallContext&) -> GameResult {
                journal->lines.push_back("script of " + who);
                if (fails) return fail_with("spun out");
                return GameResult{};
            };
            return actor;
        };
        world.add_actor(scene, "A", std::move(a));
        const NodeHandle b = world.add_actor(scene, "B", says_who("B", false));
        const NodeHandle c = world.add_actor(scene, "C", says_who("C", true));
        world.step();
        world.take_journal();
        world.take_errors();

        if (row.prepare) row.prepare(graph, b);
        *change = [&row, b, c](ScriptCallContext& context) { row.change(context, b, c); };
        world.step();
        EXPECT_EQ(world.take_journal(), row.journal);
        EXPECT_EQ(world.take_errors(), row.errors);
        if (row.settle) row.settle(graph);
    }
}

// ---- scenes without scripts ----

// A scene whose nodes hold no script is not walked again until something may
// have given one a script; every such way must be seen.

ScriptRecord record_of(Actor actor) {
    return ScriptRecord(Script(std::make_unique<Actor>(std::move(actor))));
}

TEST(ScriptFreeScenes, AScriptGivenToANodeInAnyWayRunsInTheNextCall) {
    using Give = std::function<void(Graph&, NodeHandle, Actor)>;
    const std::vector<std::pair<std::string, Give>> ways{
        {"a node added with it",
         [](Graph& graph, NodeHandle, Actor actor) {
             std::vector<ScriptRecord> records;
             records.push_back(record_of(std::move(actor)));
             PivotBuilder(BaseBuilder().with_name("A").with_scripts(std::move(records))).build(graph);
         }},
        {"through the graph's index",
         [](Graph& graph, NodeHandle node, Actor actor) {
             graph[node].base_mut().scripts.push_back(record_of(std::move(actor)));
         }},
        {"through try_get_mut",
         [](Graph& graph, NodeHandle node, Actor actor) {
             graph.try_get_mut(node)->base_mut().scripts.push_back(record_of(std::move(actor)));
         }},
        {"through the pool",
         [](Graph& graph, NodeHandle node, Actor actor) {
             graph.pool_mut().borrow_mut(node).base_mut().scripts.push_back(record_of(std::move(actor)));
         }},
        {"through a reflected path",
         [](Graph& graph, NodeHandle node, Actor actor) {
             using namespace kelvane_core::reflect;
             bool pushed = false;
             resolve_path_mut(Mut::of(graph), fmt::format("pool[{}].base.scripts", node.index),
                              [&](std::expected<Mut, ReflectPathError> scripts) {
                                  if (!scripts) return;
                                  downcast_mut<std::vector<ScriptRecord>>(
                                      *scripts, [&](std::vector<ScriptRecord>* list) {
                                          if (list == nullptr) return;
                                          list->push_back(record_of(std::move(actor)));
                                          pushed = true;
                                      });
                              });
             ASSERT_TRUE(pushed);
         }},
    };
    for (const auto& [name, give] : ways) {
        SCOPED_TRACE(name);
        ScriptWorld world;
        const SceneHandle scene = world.add_scene();
        Graph& graph = world.graph(scene);
        const NodeHandle plain = PivotBuilder(BaseBuilder().with_name("A")).build(graph);
        world.step();
        ASSERT_TRUE(graph.script_free());
        give(graph, plain, world.actor());
        world.step();
        EXPECT_EQ(world.take_journal(), (Lines{"A on_init", "A on_start", "A on_update"}));
        EXPECT_FALSE(graph.script_free());
    }
}

TEST(ScriptFreeScenes, ACallFindsWhetherAnyNodeHoldsAScript) {
    struct Case {
        std::string name;
        std::function<void(ScriptWorld&, SceneHandle)> build;
        bool script_free;
    };
    const std::vector<Case> cases{
        {"plain nodes",
         [](ScriptWorld& w, SceneHandle s) { PivotBuilder(BaseBuilder().with_name("P")).build(w.graph(s)); },
         true},
        {"records emptied or marked, compacted by the call",
         [](ScriptWorld& w, SceneHandle s) {
             std::vector<Actor> actors;
             actors.push_back(w.actor());
             actors.push_back(w.actor());
             const NodeHandle node = w.add_node(w.graph(s), "A", std::move(actors));
             auto& scripts = w.graph(s)[node].base_mut().scripts;
             scripts[0].script.reset();
             scripts[1].should_be_deleted = true;
         },
         true},
        {"a script in a disabled node",
         [](ScriptWorld& w, SceneHandle s) {
             const NodeHandle node = w.add_actor(s, "A", w.actor());
             w.graph(s)[node].base_mut().set_enabled(false);
             w.graph(s).update({1, 1}, 0.0f, {});
         },
         false},
        {"a running script", [](ScriptWorld& w, SceneHandle s) { w.add_actor(s, "A", w.actor()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptWorld world;
        const SceneHandle scene = world.add_scene();
        c.build(world, scene);
        // The first call also answers the initialise requests the graph
        // queued for the records when they came, which reaches into their
        // nodes again: the second call's walk is the one that tells.
        world.step();
        world.step();
        EXPECT_EQ(world.graph(scene).script_free(), c.script_free);
    }
}

TEST(ScriptFreeScenes, ChangesThatGiveNoNodeAScriptKeepTheSceneUnwalked) {
    const std::vector<std::pair<std::string, std::function<void(Graph&, NodeHandle, NodeHandle)>>> changes{
        {"a plain node added",
         [](Graph& g, NodeHandle, NodeHandle) { PivotBuilder(BaseBuilder().with_name("C")).build(g); }},
        {"a node linked under another", [](Graph& g, NodeHandle a, NodeHandle b) { g.link_nodes(b, a); }},
        {"a node detached", [](Graph& g, NodeHandle a, NodeHandle) { g.isolate_node(a); }},
        {"a node removed", [](Graph& g, NodeHandle a, NodeHandle) { g.remove_node(a); }},
        {"the graph updated",
         [](Graph& g, NodeHandle, NodeHandle) {
             g.update({1, 1}, 0.1f, {});
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        ScriptWorld world;
        const SceneHandle scene = world.add_scene();
        Graph& graph = world.graph(scene);
        const NodeHandle a = PivotBuilder(BaseBuilder().with_name("A")).build(graph);
        const NodeHandle b = PivotBuilder(BaseBuilder().with_name("B")).build(graph);
        world.step();
        change(graph, a, b);
        EXPECT_TRUE(graph.script_free());
    }
}

// ---- messages ----

// A script that subscribes its node to Ping when it is initialised.
Actor listener(ScriptWorld& world) {
    Actor a = world.actor();
    a.init = [](ScriptCallContext& c) {
        c.message_dispatcher.subscribe_to<Ping>(c.handle);
        return GameResult{};
    };
    return a;
}

const ScriptMessageSender& sender_of(ScriptWorld& world) {
    return world.processor.scripted_scenes()[0].message_sender;
}

Lines messages_only(const Lines& journal) {
    Lines out;
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(out),
                 [](const std::string& line) { return line.find("on_message") != std::string::npos; });
    return out;
}

struct Tree {
    NodeHandle root, a, b, a1, a2;
};

// root with children A, B; A with children A1, A2; all listening to Ping.
Tree listening_tree(ScriptWorld& world, SceneHandle scene) {
    Tree t;
    t.root = world.add_actor(scene, "Root", listener(world));
    t.a = world.add_actor(scene, "A", listener(world), t.root);
    t.b = world.add_actor(scene, "B", listener(world), t.root);
    t.a1 = world.add_actor(scene, "A1", listener(world), t.a);
    t.a2 = world.add_actor(scene, "A2", listener(world), t.a);
    world.step();
    world.take_journal();
    return t;
}

TEST(ScriptMessages, RouteByKind) {
    struct Case {
        std::string name;
        std::function<void(ScriptWorld&, const Tree&)> send;
        Lines delivered;
    };
    const std::vector<Case> cases = {
        {"down visits the root, then children last first, depth first",
         [](ScriptWorld& w, const Tree& t) {
             (void)sender_of(w).send_hierarchical(t.root, RoutingStrategy::Down, Ping{});
         },
         {"Root on_message Ping", "B on_message Ping", "A on_message Ping", "A2 on_message Ping",
          "A1 on_message Ping"}},
        {"up walks to the scene root",
         [](ScriptWorld& w, const Tree& t) {
             (void)sender_of(w).send_hierarchical(t.a2, RoutingStrategy::Up, Ping{});
         },
         {"A2 on_message Ping", "A on_message Ping", "Root on_message Ping"}},
        {"up from a removed node reaches nobody",
         [](ScriptWorld& w, const Tree& t) {
             w.graph(w.processor.scripted_scenes()[0].handle).remove_node(t.a1);
             (void)sender_of(w).send_hierarchical(t.a1, RoutingStrategy::Up, Ping{});
         },
         {}},
        {"down from a removed node reaches nobody",
         [](ScriptWorld& w, const Tree& t) {
             w.graph(w.processor.scripted_scenes()[0].handle).remove_node(t.a);
             (void)sender_of(w).send_hierarchical(t.a, RoutingStrategy::Down, Ping{});
         },
         {}},
        {"targeted reaches its node only",
         [](ScriptWorld& w, const Tree& t) { (void)sender_of(w).send_to_target(t.b, Ping{}); },
         {"B on_message Ping"}},
        {"targeted at a node outside the key's set reaches nobody",
         [](ScriptWorld& w, const Tree& t) {
             w.processor.scripted_scenes_mut()[0].message_dispatcher.unsubscribe_from<Ping>(t.b);
             (void)sender_of(w).send_to_target(t.b, Ping{});
         },
         {}},
        {"a message posted by on_message is delivered in the same call",
         [](ScriptWorld& w, const Tree& t) {
             scene::graph::Graph& graph = w.graph(w.processor.scripted_scenes()[0].handle);
             Actor* b = graph[t.b].base_mut().scripts[0].script->cast<Actor>();
             ASSERT_NE(b, nullptr);
             b->message = [a1 = t.a1](ScriptMessagePayload& payload, ScriptMessageCallContext& c) {
                 if (payload.cast<Ping>() != nullptr) (void)c.message_sender.send_to_target(a1, Ping{});
                 return GameResult{};
             };
             (void)sender_of(w).send_to_target(t.b, Ping{});
         },
         {"B on_message Ping", "A1 on_message Ping"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptWorld world;
        const SceneHandle scene = world.add_scene();
        const Tree tree = listening_tree(world, scene);
        c.send(world, tree);
        world.step();
        EXPECT_EQ(messages_only(world.take_journal()), c.delivered);
    }
}

TEST(ScriptMessages, GlobalReachesEverySubscriberAndKeysOfTheirOwnAreApartFromTypes) {
    ScriptWorld world;
    const SceneHandle scene = world.add_scene();
    const Tree tree = listening_tree(world, scene);
    ScriptMessageDispatcher& dispatcher = world.processor.scripted_scenes_mut()[0].message_dispatcher;
    dispatcher.subscribe(MessageKey::of_key(7), tree.a1);
    dispatcher.subscribe_to<OnChannel>(tree.b);

    (void)sender_of(world).send_global(Ping{});
    (void)sender_of(world).send_global(OnChannel(7));
    world.step();
    Lines delivered = messages_only(world.take_journal());
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered, (Lines{"A on_message Ping", "A1 on_message OnChannel(7)", "A1 on_message Ping",
                                "A2 on_message Ping", "B on_message Ping", "Root on_message Ping"}));
}

TEST(ScriptMessages, AMessageWithoutReceiversIsLoggedAndDropped) {
    ScriptWorld world;
    const SceneHandle scene = world.add_scene();
    world.add_actor(scene, "A", world.actor());
    world.step();
    world.take_journal();
    (void)sender_of(world).send_global(Ping{});
    StdoutCapture capture;
    world.step();
    EXPECT_EQ(
        lines_of(capture.take()),
        (Lines{
            "[WARNING]: Script message ScriptMessage { payload: Ping, kind: Global } was sent, but there's "
            "no receivers. Did you forgot to subscribe your script to the message?"}));
    EXPECT_EQ(messages_only(world.take_journal()), Lines{});
}

TEST(ScriptMessages, DeinitialisingOneScriptDropsEverySubscriptionOfItsNode) {
    ScriptWorld world;
    const SceneHandle scene = world.add_scene();
    Actor pings = listener(world);
    Actor pongs = world.actor();
    pongs.init = [](ScriptCallContext& c) {
        c.message_dispatcher.subscribe_to<Pong>(c.handle);
        return GameResult{};
    };
    std::vector<Actor> actors;
    actors.push_back(std::move(pings));
    actors.push_back(std::move(pongs));
    const NodeHandle node = world.add_node(world.graph(scene), "N", std::move(actors));
    world.step();
    world.graph(scene)[node].base_mut().remove_script(1);
    world.step();
    world.take_journal();

    const ScriptMessageDispatcher& dispatcher = world.processor.scripted_scenes()[0].message_dispatcher;
    ASSERT_NE(dispatcher.subscribers(MessageKey::of_type(kelvane_core::reflect::type_id_of<Ping>)), nullptr);
    EXPECT_TRUE(
        dispatcher.subscribers(MessageKey::of_type(kelvane_core::reflect::type_id_of<Ping>))->empty());
    (void)sender_of(world).send_to_target(node, Ping{});
    StdoutCapture capture;
    world.step();
    EXPECT_EQ(lines_of(capture.take()).size(), 1u);
    EXPECT_EQ(messages_only(world.take_journal()), Lines{});
}

TEST(ScriptMessages, DebugTextsNameThePayloadAndTheRoute) {
    const std::vector<std::pair<ScriptMessageKind, std::string>> cases = {
        {message_kind::Targeted{{5, 2}}, "ScriptMessage { payload: Ping, kind: Targeted([Idx: 5; Gen: 2]) }"},
        {message_kind::Hierarchical{{3, 1}, RoutingStrategy::Up},
         "ScriptMessage { payload: Ping, kind: Hierarchical { root: [Idx: 3; Gen: 1], routing: Up } }"},
        {message_kind::Hierarchical{{3, 1}, RoutingStrategy::Down},
         "ScriptMessage { payload: Ping, kind: Hierarchical { root: [Idx: 3; Gen: 1], routing: Down } }"},
        {message_kind::Global{}, "ScriptMessage { payload: Ping, kind: Global }"},
    };
    for (const auto& [kind, text] : cases)
        EXPECT_EQ((ScriptMessage{std::make_unique<Ping>(), kind}.debug()), text);
}

// ---- resources, registration and shutdown ----

class ScriptResourceWait : public kelvane_resource::testing::ResourceTest {};

TEST_F(ScriptResourceWait, NothingRunsWhileAResourceKnownAtRegistrationLoads) {
    // The loader holds every load until a second one is under way: the
    // first resource stays pending until the test asks for another.
    loader_->meet = 2;
    write("data/held.tst", "held");
    write("data/key.tst", "key");
    ScriptWorld world;
    kelvane_resource::UntypedResource held = manager().request_untyped("data/held.tst");
    ASSERT_TRUE(held.is_loading());

    // The world's own manager is the one the test's loader serves.
    const SceneHandle scene = world.scenes.add(scene::Scene::create());
    const SceneHandle doomed = world.scenes.add(scene::Scene::create());
    EXPECT_EQ(engine::register_scripted_scenes(world.processor, world.scenes, manager()),
              (std::vector<SceneHandle>{scene, doomed}));
    EXPECT_EQ(engine::register_scripted_scenes(world.processor, world.scenes, manager()),
              (std::vector<SceneHandle>{scene, doomed}));
    EXPECT_EQ(world.processor.scripted_scenes().size(), 2u);
    EXPECT_EQ(world.processor.wait_list().size(), 2u);
    world.add_actor(scene, "A", world.actor());
    world.scenes.remove(doomed);

    world.step();
    EXPECT_EQ(world.take_journal(), Lines{});
    EXPECT_EQ(world.scenes.removed_scenes().size(), 1u);

    kelvane_resource::UntypedResource key = manager().request_untyped("data/key.tst");
    ASSERT_TRUE(
        kelvane_resource::testing::wait_until([&] { return !held.is_loading() && !key.is_loading(); }));
    world.step();
    EXPECT_EQ(world.take_journal(), (Lines{"A on_init", "A on_start", "A on_update"}));
    EXPECT_TRUE(world.scenes.removed_scenes().empty());
    EXPECT_TRUE(world.processor.wait_list().empty());
    EXPECT_EQ(world.processor.scripted_scenes().size(), 1u);
}

TEST(ScriptRegistration, ASceneRegisteredTwiceStopsTheProgram) {
    ScriptWorld world;
    const SceneHandle scene = world.add_scene();
    EXPECT_EQ(
        common::testing::panic_text([&] { world.processor.register_scripted_scene(scene, world.resources); }),
        "assertion failed: !self.has_scripted_scene(scene)");
    ScriptWorld empty;
    EXPECT_TRUE(engine::register_scripted_scenes(empty.processor, empty.scenes, empty.resources).empty());
    EXPECT_TRUE(empty.processor.scripted_scenes().empty());
}

TEST(ScriptShutdown, AfterEverySceneIsRemovedEachInitialisedScriptOfAnEnabledNodeIsToldOnce) {
    ScriptWorld world;
    const SceneHandle first = world.add_scene();
    const SceneHandle second = world.add_scene();
    world.add_actor(first, "A", world.actor());
    const NodeHandle off = world.add_actor(first, "Off", world.actor());
    world.add_actor(second, "B", world.actor());
    Actor never = world.actor();
    never.init = [](ScriptCallContext&) { return fail_with("not ready"); };
    world.add_actor(second, "Never", std::move(never));
    world.step();
    world.graph(first)[off].base_mut().set_enabled(false);
    world.graph(first).update({1, 1}, 0.0f, {});
    world.take_journal();
    world.take_errors();

    world.scenes.remove(first);
    world.scenes.remove(second);
    world.step(0.0f);
    EXPECT_EQ(world.take_journal(), (Lines{"A on_deinit", "B on_deinit"}));
    EXPECT_TRUE(world.processor.scripted_scenes().empty());
    EXPECT_TRUE(world.scenes.removed_scenes().empty());
    world.step(0.0f);
    EXPECT_EQ(world.take_journal(), Lines{});
}

TEST(ScriptShutdown, ADestroyRequestThatCannotBeSentIsLoggedAndTheScriptDropped) {
    ScriptWorld world;
    const SceneHandle scene = world.add_scene();
    Actor a = world.actor();
    a.update = [&world](ScriptCallContext& c) {
        if (world.elapsed > 0.0f) c.scene.graph.remove_node(c.handle);
        return GameResult{};
    };
    world.add_actor(scene, "A", std::move(a));
    world.step();
    world.take_journal();
    // The graph's script channel loses its receiving end.
    auto [unused_sender, other_receiver] =
        kelvane_core::sync::unbounded_channel<scene::base::NodeScriptMessage>();
    world.graph(scene).script_message_receiver() = std::move(other_receiver);

    StdoutCapture capture;
    world.step();
    EXPECT_EQ(lines_of(capture.take()),
              (Lines{"[ERROR]: Operation failed! Reason: sending on a closed channel"}));
    EXPECT_EQ(world.take_journal(), (Lines{"A on_update"}));
}

}  // namespace
}  // namespace kelvane_impl::script::tests
