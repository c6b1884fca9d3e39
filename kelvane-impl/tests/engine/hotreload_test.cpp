// Reloading a plug-in's library while its scenes run, with the spinner test
// plug-in built twice (it turns its nodes by 1 or by 2 degrees a step): the
// reload in a running loop, its render pass with a graphics context (on the
// recording server and on a GL window under Xvfb), the plug-ins that cannot
// be reloaded, a broken library, and what the capture of a scene takes and
// gives back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/game_loop.hpp"
#include "kelvane-impl/engine/hotreload.hpp"
#include "kelvane-impl/engine/scripted_scenes.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"
#include "kelvane-impl/tests/engine/window_support.hpp"
#include "kelvane-impl/tests/plugins/spinner/ids.hpp"
#include "kelvane-ui/widget/constructors.hpp"
#include "kelvane-ui/widget/resource.hpp"

namespace kelvane_impl::engine::tests {

// A user-data type of the tests, not of the plug-in.
struct Remark : kelvane_core::dyntype::ReflectedDynamicValue<Remark> {
    std::uint32_t value = 0;
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x3e, 0x11, 0x5b, 0x70, 0x2a, 0x4c, 0x4d, 0x91, 0x8f, 0x02, 0x6b, 0x9d, 0x1e, 0x4a, 0x7c, 0x85}};
    kelvane_core::uuid::Uuid type_uuid() const override { return uuid; }
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kelvane_core::visitor::fail(std::move(region.error()));
        return kelvane_core::visitor::visit(value, "Value", visitor);
    }
};

KELVANE_REFLECT(Remark, "kelvane_impl::engine::tests::Remark", "kelvane-impl-tests", KELVANE_FIELD(value))

// A scene render pass of the engine's own, which no plug-in's reload takes.
struct EngineOwnPass final : renderer::SceneRenderPass {
    kelvane_core::reflect::TypeId source_type_id() const override {
        return kelvane_core::reflect::type_id_of<EngineOwnPass>;
    }
    kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> on_hdr_render(
        renderer::SceneRenderPassContext&) override {
        return kelvane_graphics::RenderPassStatistics{};
    }
    kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> on_ldr_render(
        renderer::SceneRenderPassContext&) override {
        return kelvane_graphics::RenderPassStatistics{};
    }
};

namespace {

namespace fs = std::filesystem;
namespace kv = kelvane_core::visitor;
using kelvane_core::reflect::Ref;
using scene::base::BaseBuilder;
using scene::node::Node;
using scene::node::NodeHandle;
using scene::pivot::PivotBuilder;

// How long the file watcher may take to report the new library: a busy
// sanitizer build can hold its thread back for seconds.
constexpr std::chrono::seconds no_progress{30};

fs::path built_plugin(int version) {
    return fs::read_symlink("/proc/self/exe").parent_path() / fmt::format("libspinner_v{}.so", version);
}

template <class T>
T field_of(Ref value, std::string_view name) {
    T read{};
    bool found = false;
    value.field(name, [&](std::optional<Ref> field) {
        if (!field) return;
        kelvane_core::reflect::downcast_ref<T>(*field, [&](const T* v) {
            if (v != nullptr) {
                read = *v;
                found = true;
            }
        });
    });
    EXPECT_TRUE(found) << name;
    return read;
}

// Headless until a test opens the graphics context: then a scripted window
// over the recording server.
GraphicsContextParams recorded_window() {
    GraphicsContextParams params;
    params.server_constructor = recording_constructor(std::make_shared<ConstructorRecord>());
    return params;
}

struct ReloadFixture : ::testing::Test {
    ScopedWorkingFolder folder;
    std::optional<Executor> executor{Executor::from_params(recorded_window())};
    Engine& engine = executor->engine();
    bool running = true;
    LoopController controller = LoopController::headless(running);
    fs::path library = folder.folder() / "plugins" / "libspinner.so";
    std::optional<kelvane_resource::UntypedResource> prefab;

    void SetUp() override {
        fs::create_directories(library.parent_path());
        // Under the folder the resource registry scans.
        fs::create_directories("data/spin");
        std::ofstream("data/spin/a.spin") << "fast";
        place(built_plugin(1));
        engine.resource_manager.update_or_load_registry();
    }

    // Moves a file into place over the library, as a build does.
    void place(const fs::path& source) {
        const fs::path incoming = library.parent_path() / ".incoming";
        fs::copy_file(source, incoming, fs::copy_options::overwrite_existing);
        fs::rename(incoming, library);
    }
    void place_bytes(std::string_view bytes) {
        const fs::path incoming = library.parent_path() / ".incoming";
        std::ofstream(incoming, std::ios::binary) << bytes;
        fs::rename(incoming, library);
    }

    DynamicPlugin& add_spinner() {
        // A script of the tests for plug-in nodes to carry.
        engine.serialization_context->script_constructors.add(
            Note::type_uuid(),
            script::ScriptConstructor{[] { return script::Script(std::make_unique<Note>()); }, "Note",
                                      "kelvane-impl-tests"});
        executor->add_dynamic_plugin(DynamicPlugin::open(library));
        // The registry is scanned once the plug-in's loaders are in, as a
        // run of the executor does: spin files then have lasting ids.
        engine.resource_manager.update_or_load_registry();
        DynamicPlugin* added = engine.plugins.back().dynamic();
        EXPECT_TRUE(added->is_loaded());
        return *added;
    }
    void wait_for_change(DynamicPlugin& plugin) {
        const auto until = std::chrono::steady_clock::now() + no_progress;
        while (!plugin.wants_reload()) {
            ASSERT_LT(std::chrono::steady_clock::now(), until)
                << "the watcher never reported the new library";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Scripts of a scene wait until every resource there was when it was
    // registered has loaded (the spin file the plug-in asks for at init):
    // steps counted by the counter script start once it has.
    void wait_for_loads() {
        std::vector<kelvane_resource::UntypedResource> all;
        for (const auto& entry : engine.resource_manager.state()->resources()) all.push_back(entry.value);
        for (const auto& resource : all) (void)kelvane_core::task::block_on(resource.wait());
    }
    void check_render_passes_through_reloads();
    void step() {
        Instant previous = engine.clock.now();
        float lag = 1.0f / 60.0f;
        game_loop_iteration(engine, controller, previous, lag, 1.0f / 60.0f);
    }

    Node make(const kelvane_core::uuid::Uuid& kind) {
        std::optional<Node> node = engine.serialization_context->node_constructors.try_create(kind);
        EXPECT_TRUE(node.has_value());
        return std::move(*node);
    }
    script::Script counter() {
        std::optional<script::Script> script =
            engine.serialization_context->script_constructors.try_create(spinner::ids::counter_script);
        EXPECT_TRUE(script.has_value());
        return std::move(*script);
    }
    Node pivot(std::string name) { return PivotBuilder(BaseBuilder().with_name(name)).build_node(); }

    // Root 0:1, pivots 1:1 and 2:1, the spinner 3:1 with its child 4:1,
    // and 5:1 holding a counter; laps as user data.
    SceneHandle spinner_scene() {
        scene::Scene scene = scene::Scene::create();
        auto& graph = scene.graph;
        graph.add_node(pivot("P1"));
        graph.add_node(pivot("P2"));
        const NodeHandle spinner = graph.add_node(make(spinner::ids::spinner_node));
        graph.link_nodes(graph.add_node(pivot("Child")), spinner);
        Node counted = pivot("Counted");
        counted.base_mut().scripts.emplace_back(counter());
        graph.add_node(std::move(counted));
        graph.user_data.value = engine.dyn_type_constructors->try_create(spinner::ids::laps_user_data);
        const SceneHandle handle = engine.scenes.add(std::move(scene));
        register_scripted_scenes(engine.script_processor, engine.scenes, engine.resource_manager);
        return handle;
    }
    // A model whose scene holds a spinner.
    void spinner_prefab() {
        scene::Scene scene = scene::Scene::create();
        scene.graph.add_node(make(spinner::ids::spinner_node));
        prefab = kelvane_resource::UntypedResource::new_ok(
            kelvane_resource::Uuid::new_v4(), std::make_unique<resource::model::Model>(
                                                  kelvane_graph::NodeMapping::UseHandles, std::move(scene)));
        engine.resource_manager.state()->add_resource_and_notify(*prefab);
    }

    float angle(SceneHandle scene, NodeHandle node) {
        return field_of<float>(engine.scenes[scene].graph[node]->as_reflect(), "angle");
    }
    std::uint32_t count(SceneHandle scene, NodeHandle node) {
        return field_of<std::uint32_t>(
            engine.scenes[scene].graph[node].base().scripts[0].script->instance().as_reflect(), "count");
    }
    std::string laps(SceneHandle scene) { return engine.scenes[scene].graph.user_data.value->debug(); }
    // The plug-in's own count of updates, as it saves it.
    std::uint32_t plugin_updates(std::size_t index) {
        kv::Visitor writer;
        EXPECT_TRUE(engine.plugins[index].get().visit("Plugin", writer).has_value());
        auto bytes = writer.save_binary_to_memory();
        auto reader = kv::Visitor::load_from_memory(*bytes);
        auto region = reader->enter_region("Plugin");
        std::uint32_t updates = 0;
        EXPECT_TRUE(kv::visit(updates, "Updates", *reader).has_value());
        return updates;
    }
    std::size_t constructors_of_spinner() {
        std::size_t count = 0;
        for (const auto& [id, entry] : *engine.serialization_context->node_constructors.lock())
            count += entry.assembly_name == spinner::ids::assembly ? 1 : 0;
        for (const auto& [id, entry] : *engine.serialization_context->script_constructors.lock())
            count += entry.assembly_name == spinner::ids::assembly ? 1 : 0;
        for (const auto& [id, entry] : *engine.dyn_type_constructors->lock())
            count += entry.assembly_name == spinner::ids::assembly ? 1 : 0;
        for (const auto& loader : engine.resource_manager.state()->loaders()->safe_lock()->loaders())
            count += loader->data_type_uuid() == spinner::ids::spin_data ? 1 : 0;
        return count;
    }
    // The spin file's resource as the plug-in holds it (its saved state
    // names it), once loaded.
    std::string spin_data() {
        std::vector<kelvane_resource::UntypedResource> all;
        for (const auto& entry : engine.resource_manager.state()->resources()) all.push_back(entry.value);
        std::string found = "<none>";
        for (const auto& resource : all) {
            (void)kelvane_core::task::block_on(resource.wait());
            auto header = resource.lock();
            const auto* data = header->state.data();
            if (data != nullptr && data->type_uuid() == spinner::ids::spin_data) found = data->debug();
            if (data == nullptr && header->kind == kelvane_resource::ResourceKind::External)
                found = header->state.display();
        }
        return found;
    }
};

// Every live slot of a graph: handle, kind, name and the type of each script
// record ("-" for an empty one). Links are left out: a node restored whole
// comes back without a parent (tested on its own).
std::vector<std::string> slots(const scene::graph::Graph& graph) {
    std::vector<std::string> out;
    for (auto [handle, node] : graph.pool().pairs()) {
        std::string line = fmt::format("{} {} {}", handle, node->type_label(), node.base().name().text());
        for (const auto& record : node.base().scripts)
            line += record.script ? fmt::format(" script {}", record.script->instance().id()) : " script -";
        out.push_back(std::move(line));
    }
    return out;
}

// The copies of the library that are mapped into the process now.
std::vector<std::string> mapped_copies() {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> copies;
    for (std::string line; std::getline(maps, line);) {
        const auto at = line.find("/libspinner-");
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + 1, line.find(".so", at) + 3 - at - 1);
        if (std::ranges::find(copies, name) == copies.end()) copies.push_back(name);
    }
    return copies;
}

// Whether `wanted` appear in `lines` in this order (other lines between).
::testing::AssertionResult in_order(const std::vector<std::string>& lines,
                                    const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const std::string& line : wanted) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end()) return ::testing::AssertionFailure() << "missing or out of order: " << line;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ReloadFixture, NewLibraryTakesOverTheScenesWithEveryStateCarriedOn) {
    DynamicPlugin& plugin = add_spinner();
    engine.enable_plugins(std::nullopt, true, controller);
    const SceneHandle scene = spinner_scene();
    spinner_prefab();
    const NodeHandle spinner(3, 1);
    const NodeHandle counted(5, 1);
    wait_for_loads();
    for (int i = 0; i < 30; ++i) step();
    ASSERT_EQ(angle(scene, spinner), 30.0f);
    EXPECT_EQ(spin_data(), "SpinData { text: \"fast\", loaded_by: 1 }");
    EXPECT_EQ(mapped_copies(), std::vector<std::string>{"libspinner-0.so"});

    kelvane_core::testing::StdoutCapture capture;
    place(built_plugin(2));
    wait_for_change(plugin);
    step();
    const std::vector<std::string> log = kelvane_core::testing::lines_of(capture.take());

    const std::string prefab_uuid = fmt::format("{}", prefab->resource_uuid());
    EXPECT_TRUE(in_order(
        log, {"[INFO]: Reloading Some(\"data/spin/a.spin\") resource, because it is used in plugin spinner",
              "[INFO]: Plugin 0 was serialized successfully!",
              "[INFO]: Deserializing " + prefab_uuid + " prefab content...",
              "[INFO]: Node 3:1 was successfully deserialized.",
              "[INFO]: Script 0 of node 5:1 was successfully deserialized.",
              "[INFO]: Plugin 0 was successfully reloaded!"}))
        << ::testing::PrintToString(log);

    // The step ran with the old library, the next with the new one.
    EXPECT_EQ(angle(scene, spinner), 31.0f);
    EXPECT_EQ(count(scene, counted), 31u);
    step();
    EXPECT_EQ(angle(scene, spinner), 33.0f);
    EXPECT_EQ(count(scene, counted), 32u);
    EXPECT_EQ(laps(scene), "DynTypeWrapper(Laps { laps: 32 })");
    EXPECT_EQ(plugin_updates(0), 32u);
    EXPECT_EQ(engine.scenes[scene].graph[spinner].base().children, std::vector<NodeHandle>{NodeHandle(4, 1)});
    EXPECT_EQ(engine.scenes[scene].graph[NodeHandle(4, 1)].base().parent, spinner);
    // The old library is gone with everything it made; one of each type is
    // registered, by the new one, whose loader read the file again.
    EXPECT_EQ(mapped_copies(), std::vector<std::string>{"libspinner-1.so"});
    EXPECT_EQ(constructors_of_spinner(), 4u);
    EXPECT_EQ(spin_data(), "SpinData { text: \"fast\", loaded_by: 2 }");
}

// With a graphics context open: the spinner's pass is the renderer's, a
// library that does not load leaves it where it was, and the reload to v2
// takes v1's out before v1's library closes and v2 adds its own.
void ReloadFixture::check_render_passes_through_reloads() {
    DynamicPlugin& plugin = add_spinner();
    engine.enable_plugins(std::nullopt, true, controller);
    (void)spinner_scene();
    ScriptedActiveLoop loop;
    auto opened = engine.initialize_graphics_context(loop);
    ASSERT_TRUE(opened.has_value()) << opened.error().debug();
    float lag = 0.0f;
    engine.handle_graphics_context_created_by_plugins(controller, lag, 1.0f / 60.0f);
    renderer::Renderer& r = *engine.graphics_context.renderer();
    ASSERT_EQ(r.scene_passes.size(), 1u) << "the plug-in adds its pass to a new context";
    const kelvane_core::reflect::TypeId spinner_type = plugin.loaded_plugin().type_id();
    EXPECT_EQ(r.scene_passes[0]->pass->source_type_id(), spinner_type);
    const std::weak_ptr<renderer::SceneRenderPassCell> v1_pass = r.scene_passes[0];
    const auto own = std::make_shared<renderer::SceneRenderPassCell>(
        renderer::SceneRenderPassCell{std::make_unique<EngineOwnPass>()});
    r.scene_passes.push_back(own);
    step();

    place_bytes("this is not a library");
    wait_for_change(plugin);
    step();
    ASSERT_EQ(r.scene_passes.size(), 2u);
    EXPECT_EQ(r.scene_passes[0], v1_pass.lock());
    EXPECT_EQ(r.scene_passes[1], own);

    place(built_plugin(2));
    wait_for_change(plugin);
    step();
    EXPECT_TRUE(v1_pass.expired());
    EXPECT_EQ(mapped_copies(), std::vector<std::string>{"libspinner-2.so"});
    ASSERT_EQ(r.scene_passes.size(), 2u);
    EXPECT_EQ(r.scene_passes[0], own);
    EXPECT_EQ(r.scene_passes[1]->pass->source_type_id(), spinner_type);
    ASSERT_TRUE(engine.destroy_graphics_context().has_value());
}

TEST_F(ReloadFixture, RenderPassesGiveWayToTheNewLibrarysOnTheRecordingServer) {
    check_render_passes_through_reloads();
}

TEST_F(ReloadFixture, RenderPassesGiveWayToTheNewLibrarysOnAGlWindowUnderXvfb) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: Xvfb could not be started (" << *missing << ")";
    GraphicsContextParams params;
    params.window_attributes.width = 160;
    params.window_attributes.height = 90;
    params.window_attributes.visible = false;
    params.vsync_mode = kelvane_graphics_gl::VsyncMode::Off;
    engine.graphics_context.set_not_initialized(std::move(params));
    check_render_passes_through_reloads();
}

TEST_F(ReloadFixture, BrokenLibraryKeepsTheOldOneRunningUntilAGoodOneComes) {
    DynamicPlugin& plugin = add_spinner();
    engine.enable_plugins(std::nullopt, true, controller);
    const SceneHandle scene = spinner_scene();
    const NodeHandle spinner(3, 1);
    wait_for_loads();
    for (int i = 0; i < 3; ++i) step();
    const std::vector<std::string> before = slots(engine.scenes[scene].graph);

    kelvane_core::testing::StdoutCapture capture;
    place_bytes("this is not a library");
    wait_for_change(plugin);
    step();
    const std::vector<std::string> log = kelvane_core::testing::lines_of(capture.take());
    EXPECT_TRUE(std::ranges::any_of(log, [](const std::string& line) {
        return line.starts_with("[ERROR]: Unable to reload dynamic plugins. Reason: ");
    })) << ::testing::PrintToString(log);
    EXPECT_FALSE(plugin.wants_reload());

    // Everything is back, the old types registered again, and it runs on.
    EXPECT_EQ(slots(engine.scenes[scene].graph), before);
    EXPECT_EQ(angle(scene, spinner), 4.0f);
    EXPECT_EQ(constructors_of_spinner(), 4u);
    step();
    EXPECT_EQ(angle(scene, spinner), 5.0f);
    EXPECT_EQ(mapped_copies(), std::vector<std::string>{"libspinner-0.so"});

    place(built_plugin(2));
    wait_for_change(plugin);
    step();
    step();
    EXPECT_EQ(angle(scene, spinner), 8.0f);
    EXPECT_EQ(count(scene, NodeHandle(5, 1)), 7u);
    EXPECT_EQ(mapped_copies(), std::vector<std::string>{"libspinner-2.so"});
}

TEST_F(ReloadFixture, PluginsThatCannotBeReloadedSayWhyAndTouchNothing) {
    auto record = std::make_shared<Lines>();
    executor->add_plugin(std::make_unique<Recorder>("static", record));
    add_spinner();
    executor->add_dynamic_plugin(DynamicPlugin::open(folder.folder() / "plugins" / "missing.so"));
    engine.enable_plugins(std::nullopt, true, controller);
    const SceneHandle scene = spinner_scene();
    const std::string before = engine.scenes[scene].graph.summary();

    struct Case {
        std::size_t index;
        std::string error;
    };
    for (const Case& c : {Case{0, "Plugin 0 is static and cannot be reloaded!"},
                          Case{2, "Cannot reload unloaded plugin 2!"}}) {
        float lag = 0.0f;
        kelvane_core::testing::StdoutCapture capture;
        auto reloaded = engine.reload_plugin(c.index, controller, lag, 1.0f / 60.0f);
        EXPECT_EQ(capture.take(), "");
        ASSERT_FALSE(reloaded.has_value());
        EXPECT_EQ(reloaded.error(), c.error);
        EXPECT_EQ(engine.scenes[scene].graph.summary(), before);
        EXPECT_EQ(constructors_of_spinner(), 4u);
    }
}

// ---- the plug-in's widget kinds ----

// The user interface a ".ui" resource read, once its load has ended; none
// when it failed, with the reason in `error`.
const kelvane_ui::UserInterface* loaded_ui(const kelvane_resource::UntypedResource& resource,
                                           std::string& error) {
    (void)kelvane_core::task::block_on(resource.wait());
    auto header = resource.lock();
    const auto* data = dynamic_cast<const kelvane_ui::UserInterfaceData*>(header->state.data());
    if (data == nullptr) error = header->state.display();
    return data != nullptr ? &data->ui : nullptr;
}

// What a tree paints in red, the gauge's brush: the bars' rectangles. Laid
// out for its own screen: a headless step lays the engine's interfaces out
// for a window of nothing.
std::vector<kelvane_ui::UiRect> red_bars(kelvane_ui::UserInterface& ui) {
    ui.update({320.0f, 200.0f}, 0.0f);
    kelvane_ui::UiDrawList list;
    ui.paint(list);
    std::vector<kelvane_ui::UiRect> bars;
    for (const auto& command : list.commands)
        if (command.brush == kelvane_ui::solid(255, 0, 0)) bars.push_back(command.bounds);
    return bars;
}

TEST_F(ReloadFixture, APluginsWidgetKindServesUiFilesUntilTheLibraryIsReloadedWithoutIt) {
    DynamicPlugin& plugin = add_spinner();
    engine.enable_plugins(std::nullopt, true, controller);
    auto kind_registered = [&]() -> std::optional<std::string> {
        auto entries = engine.widget_constructors->lock();
        const auto found = entries->find(spinner::ids::gauge_widget);
        if (found == entries->end()) return std::nullopt;
        return std::string(found->second.assembly_name);
    };
    ASSERT_EQ(kind_registered(), std::optional<std::string>("spinner"));
    // Beside the toolkit's own kinds, in the registry the ".ui" loader reads through.
    EXPECT_EQ(engine.widget_constructors->len(), kelvane_ui::custom_kind_index + 1u);

    // A ".ui" file with a gauge of 60 in a panel; the kind's own default is
    // 25, so a gauge that shows 60 read its data. The interface it is written
    // from goes before the reloads: its gauge holds version 1's code, which
    // only the engine's own interfaces and resources are emptied of.
    kelvane_ui::WidgetHandle gauge_handle;
    std::string text;
    {
        std::optional<kelvane_ui::Widget> gauge =
            engine.widget_constructors->try_create(spinner::ids::gauge_widget);
        ASSERT_TRUE(gauge.has_value());
        gauge->foreground = kelvane_ui::solid(255, 0, 0);
        kelvane_ui::UserInterface made({320, 200});
        auto border = kelvane_ui::make_border(kelvane_ui::solid(20, 20, 20), kelvane_ui::solid(90, 90, 90),
                                              kelvane_ui::Thickness::uniform(2));
        border.desired_position = {10, 10};
        gauge_handle = made.add(std::move(*gauge), made.add(std::move(border)));
        kv::Visitor writer;
        ASSERT_TRUE(made.visit("UserInterface", writer).has_value());
        text = *writer.save_ascii_to_string();
    }
    const auto value = text.find("Value<f32:25>");
    ASSERT_NE(value, std::string::npos) << text;
    text.replace(value, std::string("Value<f32:25>").size(), "Value<f32:60>");
    fs::create_directories("data/hud");
    std::ofstream("data/hud/gauge.ui") << text;
    std::ofstream("data/hud/gauge_again.ui") << text;
    engine.resource_manager.update_or_load_registry();

    // The engine's loader reads it through the plug-in's kind.
    const auto resource = engine.resource_manager.request_untyped("data/hud/gauge.ui");
    std::string error;
    const kelvane_ui::UserInterface* read = loaded_ui(resource, error);
    ASSERT_NE(read, nullptr) << error;
    const kelvane_ui::UiRect bar = kelvane_ui::make_rect(0, 0, 60, 8);
    const UserInterfaceHandle live = engine.user_interfaces.add(read->clone_tree());
    EXPECT_EQ(red_bars(engine.user_interfaces.at(live)->ui), std::vector<kelvane_ui::UiRect>{bar});

    // Version 2 has no such kind: the kind is gone, the widgets that had it
    // stand empty (its code went with version 1), and the file no longer
    // loads, with the reason.
    place(built_plugin(2));
    wait_for_change(plugin);
    step();
    EXPECT_EQ(mapped_copies(), std::vector<std::string>{"libspinner-1.so"});
    EXPECT_EQ(kind_registered(), std::nullopt);
    EXPECT_EQ(engine.widget_constructors->len(), kelvane_ui::custom_kind_index) << "the toolkit's kinds stay";
    EXPECT_FALSE(engine.widget_constructors->try_create(spinner::ids::gauge_widget).has_value());
    kelvane_ui::UserInterface& shown = engine.user_interfaces.at(live)->ui;
    const auto* custom = shown.try_get(gauge_handle)->as<kelvane_ui::widget_kind::Custom>();
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->object, nullptr);
    EXPECT_TRUE(red_bars(shown).empty());
    {
        auto header = resource.lock();
        auto* data = dynamic_cast<kelvane_ui::UserInterfaceData*>(header->state.data());
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(red_bars(data->ui).empty());
    }
    const auto again = engine.resource_manager.request_untyped("data/hud/gauge_again.ui");
    EXPECT_EQ(loaded_ui(again, error), nullptr);
    EXPECT_NE(error.find(
                  fmt::format("There is no widget constructor for the kind {}.", spinner::ids::gauge_widget)),
              std::string::npos)
        << error;

    // Version 1 again: the kind is back and the widgets show their own data.
    place(built_plugin(1));
    wait_for_change(plugin);
    step();
    EXPECT_EQ(mapped_copies(), std::vector<std::string>{"libspinner-2.so"});
    EXPECT_EQ(kind_registered(), std::optional<std::string>("spinner"));
    EXPECT_EQ(red_bars(engine.user_interfaces.at(live)->ui), std::vector<kelvane_ui::UiRect>{bar});
    {
        auto header = resource.lock();
        auto* data = dynamic_cast<kelvane_ui::UserInterfaceData*>(header->state.data());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(red_bars(data->ui), std::vector<kelvane_ui::UiRect>{bar});
    }
}

// ---- capture and restore of one scene ----

struct CaptureCase {
    std::string name;
    // Builds the scene (root 0:1 first) and gives what is captured.
    std::function<void(ReloadFixture&, scene::Scene&)> build;
    bool has_state;
    // Whether the scene's user data stays while the state is out.
    bool keeps_user_data;
    // Per captured node: its handle, whether it went whole, its scripts' places.
    std::vector<std::tuple<NodeHandle, bool, std::vector<std::size_t>>> nodes;
};

TEST_F(ReloadFixture, CaptureTakesThePluginsObjectsAndRestoreGivesThemBackInPlace) {
    add_spinner();
    engine.dyn_type_constructors->add(Remark::uuid, "kelvane-impl-tests",
                                      [] { return std::make_unique<Remark>(); });
    const ReadingContext reading{engine.serialization_context, engine.resource_manager,
                                 engine.dyn_type_constructors};
    const std::vector<CaptureCase> cases{
        {"user data of another type without plug-in objects gives no state",
         [](ReloadFixture& f, scene::Scene& s) {
             s.graph.add_node(f.pivot("P"));
             s.graph.user_data.value = f.engine.dyn_type_constructors->try_create(Remark::uuid);
         },
         false,
         true,
         {}},
        {"user data of the plug-in's type alone is taken",
         [](ReloadFixture& f, scene::Scene& s) {
             s.graph.user_data.value =
                 f.engine.dyn_type_constructors->try_create(spinner::ids::laps_user_data);
         },
         true,
         false,
         {}},
        {"a plug-in node goes whole with the foreign scripts it carries",
         [](ReloadFixture& f, scene::Scene& s) {
             Node spinner = f.make(spinner::ids::spinner_node);
             spinner.base_mut().scripts.emplace_back(script::Script(std::make_unique<Note>()));
             spinner.base_mut().scripts.emplace_back(f.counter());
             s.graph.add_node(std::move(spinner));
         },
         true,
         true,
         {{NodeHandle(1, 1), true, {}}}},
        {"empty records are skipped and keep their places",
         [](ReloadFixture& f, scene::Scene& s) {
             Node pivot = f.pivot("P");
             pivot.base_mut().scripts.emplace_back(f.counter());
             pivot.base_mut().scripts.emplace_back();
             pivot.base_mut().scripts.emplace_back(script::Script(std::make_unique<Note>()));
             pivot.base_mut().scripts.emplace_back(f.counter());
             s.graph.add_node(std::move(pivot));
         },
         true,
         true,
         {{NodeHandle(1, 1), false, {0, 3}}}},
        {"nodes are taken in slot order",
         [](ReloadFixture& f, scene::Scene& s) {
             const NodeHandle gone = s.graph.add_node(f.pivot("Gone"));
             s.graph.add_node(f.make(spinner::ids::spinner_node));
             s.graph.remove_node(gone);
             Node pivot = f.pivot("Q");
             pivot.base_mut().scripts.emplace_back(f.counter());
             s.graph.add_node(std::move(pivot));
         },
         true,
         true,
         {{NodeHandle(1, 2), false, {0}}, {NodeHandle(2, 1), true, {}}}},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        scene::Scene scene = scene::Scene::create();
        c.build(*this, scene);
        const std::vector<std::string> before = slots(scene.graph);
        const std::string user_data_before = scene.graph.user_data.debug();

        auto state =
            SceneState::try_create_from_plugin(SceneHandle(7, 3), scene, spinner::ids::assembly, reading);
        ASSERT_TRUE(state.has_value()) << state.error();
        ASSERT_EQ(state->has_value(), c.has_state);
        if (!*state) {
            EXPECT_EQ(slots(scene.graph), before);
            continue;
        }
        SceneState& taken = **state;
        EXPECT_EQ(taken.scene, SceneHandle(7, 3));
        EXPECT_EQ(scene.graph.user_data.debug() == user_data_before, c.keeps_user_data);
        ASSERT_EQ(taken.nodes.size(), c.nodes.size());
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            const auto& [handle, whole, scripts] = c.nodes[i];
            const NodeState& node = taken.nodes[i];
            EXPECT_EQ(node.handle, handle);
            EXPECT_EQ(node.reserved_slot.has_value(), whole);
            EXPECT_EQ(node.node_data.empty(), !whole);
            std::vector<std::size_t> places;
            for (const ScriptState& script : node.scripts) {
                places.push_back(script.index);
                // Every blob is in the binary form.
                EXPECT_EQ(std::string(script.script_data.begin(), script.script_data.begin() + 4), "QMWR");
            }
            EXPECT_EQ(places, scripts);
            if (whole) {
                EXPECT_FALSE(scene.graph.is_valid_handle(handle));
            }
            for (std::size_t place : scripts) EXPECT_FALSE(scene.graph[handle].base().scripts[place].script);
        }

        ASSERT_TRUE(std::move(taken).restore(scene, spinner::ids::assembly, reading).has_value());
        EXPECT_EQ(slots(scene.graph), before);
        EXPECT_EQ(scene.graph.user_data.debug(), user_data_before);
    }
}

TEST_F(ReloadFixture, RestoredWholeNodeHasNoParentAndItsChildrenStillPointAtIt) {
    add_spinner();
    const ReadingContext reading{engine.serialization_context, engine.resource_manager,
                                 engine.dyn_type_constructors};
    scene::Scene scene = scene::Scene::create();
    const NodeHandle holder = scene.graph.add_node(pivot("Holder"));
    const NodeHandle spinner = scene.graph.add_node(make(spinner::ids::spinner_node));
    scene.graph.link_nodes(spinner, holder);
    const NodeHandle child = scene.graph.add_node(pivot("Child"));
    scene.graph.link_nodes(child, spinner);

    auto state =
        SceneState::try_create_from_plugin(SceneHandle::NONE, scene, spinner::ids::assembly, reading);
    ASSERT_TRUE(state.has_value() && state->has_value());
    EXPECT_TRUE(scene.graph[holder].base().children.empty());
    EXPECT_EQ(scene.graph[child].base().parent, spinner);
    // A model's scene is captured without a scene handle.
    EXPECT_EQ((*state)->scene, SceneHandle::NONE);

    ASSERT_TRUE(std::move(**state).restore(scene, spinner::ids::assembly, reading).has_value());
    EXPECT_TRUE(scene.graph.is_valid_handle(spinner));
    EXPECT_EQ(scene.graph[spinner].base().parent, NodeHandle::NONE);
    EXPECT_EQ(scene.graph[spinner].base().children, std::vector<NodeHandle>{child});
    EXPECT_EQ(scene.graph[child].base().parent, spinner);
    EXPECT_TRUE(scene.graph[holder].base().children.empty());
    EXPECT_EQ(scene.graph.instance_id_map().at(scene.graph[spinner].base().instance_id), spinner);
}

TEST_F(ReloadFixture, ReadingVisitorTakesBothFormsAndRefusesDamagedBytes) {
    add_spinner();
    const ReadingContext reading{engine.serialization_context, engine.resource_manager,
                                 engine.dyn_type_constructors};
    scene::node::NodeContainer written(make(spinner::ids::spinner_node));
    kv::Visitor writer = blob_writer();
    ASSERT_TRUE(written.visit("Node", writer).has_value());
    auto text = writer.save_ascii_to_string();
    ASSERT_TRUE(text.has_value());
    auto binary = writer.save_binary_to_memory();
    ASSERT_TRUE(binary.has_value());

    const Blob text_blob(text->begin(), text->end());
    for (const Blob* blob : {&text_blob, static_cast<const Blob*>(&*binary)}) {
        auto reader = make_reading_visitor(*blob, reading);
        ASSERT_TRUE(reader.has_value());
        scene::node::NodeContainer read;
        ASSERT_TRUE(read.visit("Node", *reader).has_value());
        ASSERT_TRUE(read.is_some());
        EXPECT_EQ((*read.get())->id(), spinner::ids::spinner_node);
    }
    for (const Blob& damaged : {Blob{}, Blob{'Q', 'M', 'W', 'R', 1}, Blob{'N', 'O', 'P', 'E', 0, 0, 0, 0}})
        EXPECT_FALSE(make_reading_visitor(damaged, reading).has_value());
}

TEST_F(ReloadFixture, NodeThatDoesNotReadBackGivesUpItsSlotAndTheRestIsRestored) {
    add_spinner();
    const ReadingContext reading{engine.serialization_context, engine.resource_manager,
                                 engine.dyn_type_constructors};
    scene::Scene scene = scene::Scene::create();
    const NodeHandle first = scene.graph.add_node(make(spinner::ids::spinner_node));
    const NodeHandle second = scene.graph.add_node(make(spinner::ids::spinner_node));
    auto state =
        SceneState::try_create_from_plugin(SceneHandle::NONE, scene, spinner::ids::assembly, reading);
    ASSERT_TRUE(state.has_value() && state->has_value());
    (*state)->nodes[0].node_data.resize(6);

    kelvane_core::testing::StdoutCapture capture;
    auto restored = std::move(**state).restore(scene, spinner::ids::assembly, reading);
    const std::vector<std::string> log = kelvane_core::testing::lines_of(capture.take());
    ASSERT_FALSE(restored.has_value());
    EXPECT_TRUE(std::ranges::any_of(log, [&](const std::string& line) {
        return line.starts_with(
            fmt::format("[ERROR]: Node {} of plugin spinner could not be restored: ", first));
    })) << ::testing::PrintToString(log);
    EXPECT_FALSE(scene.graph.is_valid_handle(first));
    EXPECT_TRUE(scene.graph.is_valid_handle(second));
    // The slot is never handed out again.
    EXPECT_NE(scene.graph.add_node(pivot("New")).index, first.index);
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
