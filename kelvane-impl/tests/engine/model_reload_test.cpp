// A reloaded model reaches the models that instantiate it and every scene:
// the order of the waits, which events count, failed branches and models
// that instantiate themselves.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/model_reload.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_impl::engine::tests {
namespace {

using kelvane_resource::ResourceEvent;
using kelvane_resource::UntypedResource;
using resource::model::Model;
using resource::model::ModelResource;
using scene::base::BaseBuilder;
using scene::pivot::PivotBuilder;

// Models by name, each holding one instance of every model it names.
struct Models {
    Engine& engine;
    std::map<std::string, ModelResource> by_name;

    // Models are made in the order given; an instance of a model made later
    // is added once that one exists, so cycles can be made too.
    void make(const std::vector<std::pair<std::string, std::vector<std::string>>>& models) {
        for (const auto& [name, uses] : models) {
            scene::Scene scene = scene::Scene::create();
            auto resource = UntypedResource::new_ok(
                kelvane_resource::Uuid::new_v4(),
                std::make_unique<Model>(kelvane_graph::NodeMapping::UseHandles, std::move(scene)));
            engine.resource_manager.state()->add_resource_and_notify(resource);
            by_name.emplace(name, ModelResource(resource));
        }
        for (const auto& [name, uses] : models) {
            auto header = by_name.at(name).untyped.lock();
            auto& model = dynamic_cast<Model&>(*header->state.data());
            for (const std::string& used : uses) {
                scene::node::Node instance = PivotBuilder(BaseBuilder().with_name(used)).build_node();
                instance.base_mut().resource = by_name.at(used);
                model.scene->graph.add_node(std::move(instance));
            }
        }
    }
    std::string uuid(const std::string& name) const {
        return fmt::format("{}", by_name.at(name).untyped.resource_uuid());
    }
    void reloaded(const std::string& name) const {
        engine.resource_manager.state()->event_broadcaster.broadcast(
            ResourceEvent{ResourceEvent::Reloaded{by_name.at(name).untyped}});
    }
};

struct ModelReloadFixture : ::testing::Test {
    ScopedWorkingFolder folder;
    std::optional<Executor> executor{Executor::from_params({})};
    Engine& engine = executor->engine();
    Models models{engine, {}};

    void SetUp() override {
        engine.scenes.add(scene::Scene::create());
        // The "added" events of the models are not reloads.
        while (engine.model_events_receiver.try_recv()) {
        }
    }
    // The propagation's own lines and the scenes' resolves, as logged.
    std::vector<std::string> propagate() {
        kelvane_core::testing::StdoutCapture capture;
        propagate_model_reloads(engine.model_events_receiver, engine.resource_manager, engine.scenes);
        std::vector<std::string> kept;
        for (std::string& line : kelvane_core::testing::lines_of(capture.take()))
            if (line.find("model") != std::string::npos || line.find("Model") != std::string::npos ||
                line.find("Propagating") != std::string::npos ||
                line.find("from dependency graph") != std::string::npos ||
                line.find("Starting resolve") != std::string::npos)
                kept.push_back(std::move(line));
        return kept;
    }
};

// One expected line: a text whose "{}" takes the named model's UUID, or a
// text as it is.
struct Line {
    std::string text;
    std::string model;
};

struct PropagationCase {
    std::string name;
    std::vector<std::pair<std::string, std::vector<std::string>>> models;
    std::vector<std::string> reloaded;
    std::vector<Line> lines;
};

TEST_F(ModelReloadFixture, ReloadedModelsAreFollowedThroughTheirDependentsThenEverySceneIsResolved) {
    const std::string reload = "[INFO]: A model resource {} was reloaded, propagating changes...";
    const std::string resolving = "[INFO]: Resolving {} resource from dependency graph...";
    const Line scenes{"[INFO]: Propagating changes to active scenes...", ""};
    const Line resolve{"[INFO]: Starting resolve...", ""};
    const std::string cycle = "[WARNING]: Model {} instantiates itself; the cycle is not followed.";
    const std::vector<PropagationCase> cases{
        {"a chain is waited for from the reloaded model up",
         {{"C", {}}, {"B", {"C"}}, {"A", {"B"}}},
         {"C"},
         {{reload, "C"}, {resolving, "C"}, {resolving, "B"}, {resolving, "A"}, scenes, resolve}},
        {"a model used by nobody is one vertex",
         {{"C", {}}, {"B", {}}},
         {"C"},
         {{reload, "C"}, {resolving, "C"}, scenes, resolve}},
        {"two instances make one dependent",
         {{"C", {}}, {"B", {"C", "C"}}},
         {"C"},
         {{reload, "C"}, {resolving, "C"}, {resolving, "B"}, scenes, resolve}},
        {"two reloads in one step resolve the scenes twice",
         {{"C", {}}, {"B", {}}},
         {"C", "B"},
         {{reload, "C"},
          {resolving, "C"},
          scenes,
          resolve,
          {reload, "B"},
          {resolving, "B"},
          scenes,
          resolve}},
        {"a model that instantiates itself is cut",
         {{"S", {"S"}}},
         {"S"},
         {{reload, "S"}, {cycle, "S"}, {resolving, "S"}, scenes, resolve}},
        {"a cycle through another model is cut where it closes",
         {{"X", {"Y"}}, {"Y", {"X"}}},
         {"X"},
         {{reload, "X"}, {cycle, "X"}, {resolving, "X"}, {resolving, "Y"}, scenes, resolve}},
    };
    for (const PropagationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Models made{engine, {}};
        made.make(c.models);
        while (engine.model_events_receiver.try_recv()) {
        }
        for (const std::string& name : c.reloaded) made.reloaded(name);
        std::vector<std::string> expected;
        for (const Line& line : c.lines)
            expected.push_back(
                line.model.empty() ? line.text : fmt::format(fmt::runtime(line.text), made.uuid(line.model)));
        EXPECT_EQ(propagate(), expected);
    }
}

TEST_F(ModelReloadFixture, OtherEventsAndOtherResourcesChangeNothing) {
    models.make({{"C", {}}});
    auto texture = UntypedResource::new_ok(
        kelvane_resource::Uuid::new_v4(),
        std::make_unique<kelvane_texture::Texture>(kelvane_texture::Texture::render_target({})));
    engine.resource_manager.state()->add_resource_and_notify(texture);
    auto& broadcaster = engine.resource_manager.state()->event_broadcaster;
    broadcaster.broadcast(ResourceEvent{ResourceEvent::Reloaded{texture}});
    broadcaster.broadcast(ResourceEvent{ResourceEvent::Loaded{models.by_name.at("C").untyped}});
    broadcaster.broadcast(ResourceEvent{ResourceEvent::Removed{"models/c.vzs"}});

    EXPECT_EQ(propagate(), std::vector<std::string>{});
    EXPECT_FALSE(engine.model_events_receiver.try_recv().has_value());
}

TEST_F(ModelReloadFixture, AFailedDependentEndsItsOwnBranchOnly) {
    // C is used by B and D; A uses B, E uses D.
    models.make({{"C", {}}, {"B", {"C"}}, {"D", {"C"}}, {"A", {"B"}}, {"E", {"D"}}});
    ResourceGraphVertex graph = ResourceGraphVertex::build(models.by_name.at("C"), engine.resource_manager);
    models.by_name.at("B").untyped.commit_error("models/b.vzs", std::string("broken"));

    kelvane_core::testing::StdoutCapture capture;
    graph.resolve();
    std::vector<std::string> waited;
    for (const std::string& line : kelvane_core::testing::lines_of(capture.take()))
        if (line.starts_with("[INFO]: Resolving ")) waited.push_back(line.substr(18, 36));
    EXPECT_EQ(waited, (std::vector<std::string>{models.uuid("C"), models.uuid("B"), models.uuid("D"),
                                                models.uuid("E")}));
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
