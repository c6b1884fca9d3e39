// Scenes: rendering options and their saved form, the scene's saved form in
// both visitor forms with the checks a loaded graph passes, its reflection,
// one-to-one copies, the engine's scene container and the built-in node-kind
// registry.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support/mutation.hpp"
#include "common/tests/support/panic_text.hpp"
#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/scene/sound/listener.hpp"
#include "kelvane-impl/scene/sound/sound.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-impl/tests/scene/sound/sound_support.hpp"

namespace kelvane_impl::scene::scene_tests {

using base::BaseBuilder;
using kelvane_core::variable::VariableFlags;
using node::NodeHandle;
using pivot::PivotBuilder;
namespace kv = kelvane_core::visitor;

// ---- helpers ----

std::vector<std::uint8_t> save_binary(Scene& scene) {
    kv::Visitor writer;
    EXPECT_TRUE(scene.visit(writer));
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

std::string save_text(Scene& scene) {
    kv::Visitor writer;
    EXPECT_TRUE(scene.visit(writer));
    auto text = writer.save_ascii_to_string();
    EXPECT_TRUE(text);
    return text ? *text : std::string{};
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// A visitor holding one region "Scene" written by `fill`, for shapes the
// current writer no longer makes.
std::vector<std::uint8_t> hand_written(const std::function<void(kv::Visitor&)>& fill) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Scene");
        EXPECT_TRUE(region);
        fill(writer);
    }
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes);
    return *bytes;
}

void write_empty_graph(kv::Visitor& writer) {
    graph::Graph empty;
    EXPECT_TRUE(empty.visit("Graph", writer));
}

base::Base named(std::string_view name, const char* id) {
    base::Base b = BaseBuilder().with_name(name).build_base();
    b.instance_id = base::SceneNodeId{*kelvane_core::uuid::Uuid::parse(id)};
    return b;
}

// Notes a track keeps about itself: the scene's user data in these tests.
struct LapNotes : kelvane_core::dyntype::ReflectedDynamicValue<LapNotes> {
    std::uint32_t laps = 0;
    std::string note;

    // 0b7e6c52-3f1a-4d2e-9a8b-5c4d3e2f1a0b
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x0b, 0x7e, 0x6c, 0x52, 0x3f, 0x1a, 0x4d, 0x2e, 0x9a, 0x8b, 0x5c, 0x4d, 0x3e, 0x2f, 0x1a, 0x0b}};
    kelvane_core::uuid::Uuid type_uuid() const override { return uuid; }
    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(laps, "Laps", visitor); !r) return r;
        return kv::visit(note, "Note", visitor);
    }
};

KELVANE_REFLECT(LapNotes, "velarkin_tests::LapNotes", "velarkin-tests", KELVANE_FIELD(laps),
                KELVANE_FIELD(note))

// Pivots three deep with transforms, custom properties of several kinds, a
// level-of-detail group naming a node; fog, depth of field and clear colour.
Scene pivot_scene() {
    Scene scene = Scene::create();
    graph::Graph& graph = scene.graph;
    graph[graph.root()].base_mut().instance_id =
        base::SceneNodeId{*kelvane_core::uuid::Uuid::parse("00000000-0000-4000-8000-000000000000")};
    base::Base track = named("Track", "00000000-0000-4000-8000-000000000001");
    track.local_transform_mut().set_local_position({1.0f, 2.0f, 3.0f});
    const NodeHandle a = graph.add_node(node::Node(pivot::Pivot(std::move(track))));
    base::Base sector = named("Sector", "00000000-0000-4000-8000-000000000002");
    sector.local_transform_mut().set_local_scale({2.0f, 2.0f, 2.0f});
    const NodeHandle b = graph.add_node(node::Node(pivot::Pivot(std::move(sector))));
    base::Base gate = named("Gate", "00000000-0000-4000-8000-000000000003");
    gate.local_transform_mut().set_local_position({0.0f, 0.0f, -4.5f});
    gate.properties.set_value_and_mark({
        base::Property{"lap", base::PropertyValue{base::property_value::U32{3}}},
        base::Property{"label", base::PropertyValue{base::property_value::String{"finish"}}},
        base::Property{"grip", base::PropertyValue{base::property_value::F32{0.75f}}},
        base::Property{"next", base::PropertyValue{base::property_value::NodeHandle{a}}},
    });
    const NodeHandle c = graph.add_node(node::Node(pivot::Pivot(std::move(gate))));
    graph.link_nodes(b, a);
    graph.link_nodes(c, b);
    graph[a].base_mut().lod_group.set_value_and_mark(
        base::LodGroup{{base::LevelOfDetail{0.0f, 0.5f, {b}}, base::LevelOfDetail{0.5f, 1.0f, {c}}}});
    SceneRenderingOptions options;
    options.clear_color = Color::opaque(10, 20, 30);
    options.fog_density = 0.35f;
    options.fog_rate = 0.002f;
    options.fog_ground = -3.0f;
    options.dof_strength = 0.5f;
    options.dof_start = 80.0f;
    scene.rendering_options.set_value_and_mark(options);
    scene.enabled.set_value_and_mark(false);
    return scene;
}

// The pivot scene with a sound on the horn under the gate (panning, a bus,
// play-once), a listener and user data.
Scene built_scene(std::optional<sound::SoundBufferResource> horn) {
    Scene scene = pivot_scene();
    graph::Graph& graph = scene.graph;
    const NodeHandle c(3, 1);
    sound::Sound horn_node = sound::SoundBuilder(BaseBuilder().with_name("Horn"))
                                 .with_buffer(std::move(horn))
                                 .with_panning(-0.25f)
                                 .with_audio_bus("Engine")
                                 .with_play_once(true)
                                 .with_status(sound::Status::Playing)
                                 .build_sound();
    horn_node.base = named("Horn", "00000000-0000-4000-8000-000000000004");
    const NodeHandle horn_handle = graph.add_node(node::Node(std::move(horn_node)));
    graph.link_nodes(horn_handle, c);
    sound::listener::Listener ear(named("Ear", "00000000-0000-4000-8000-000000000005"));
    graph.add_node(node::Node(std::move(ear)));
    LapNotes notes;
    notes.laps = 3;
    notes.note = "dusk";
    graph.user_data.value.emplace(std::make_unique<LapNotes>(notes));
    return scene;
}

// A fresh data folder with the horn, and readers that know every built-in
// kind, the resources and the test's user data.
class SceneFileTest : public sound_testing::SoundSceneTest {
protected:
    void SetUp() override {
        SoundSceneTest::SetUp();
        user_data_types->add(LapNotes::uuid, "velarkin-tests", [] { return std::make_unique<LapNotes>(); });
    }

    Scene built() { return built_scene(horn()); }

    // Reads a saved scene into a default one; the error text, or "" on success.
    std::string load_into(Scene& scene, const std::vector<std::uint8_t>& bytes) {
        kv::Visitor reader = reader_of(bytes);
        auto result = scene.visit(reader);
        return result ? std::string{} : result.error().to_string();
    }
};

// ---- rendering options ----

TEST(SceneRenderingOptions, DefaultsAreTheTracklessLook) {
    const SceneRenderingOptions options;
    EXPECT_FALSE(options.render_target.has_value());
    EXPECT_FALSE(options.clear_color.has_value());
    EXPECT_EQ(options.polygon_rasterization_mode, PolygonFillMode::Fill);
    EXPECT_EQ(options.ambient_lighting_color, Color::opaque(100, 100, 100));
    EXPECT_EQ(options.environment_lighting_source, EnvironmentLightingSource::SkyBox);
    EXPECT_EQ(options.fog_color, Color::opaque(190, 205, 225));
    EXPECT_EQ(options.fog_air_color, Color::opaque(190, 205, 225));
    EXPECT_EQ(options.environment_lighting_brightness, 1.0f);
    EXPECT_EQ(options.fog_height, 40.0f);
    EXPECT_EQ(options.fog_air_height, 1500.0f);
    EXPECT_EQ(options.dof_start, 110.0f);
    EXPECT_EQ(options.fog_density + options.fog_rate + options.fog_ground + options.fog_air_rate +
                  options.dof_strength,
              0.0f);
}

TEST(SceneRenderingOptions, ReflectsSixteenFieldsWithTheirDisplayNamesAndDocs) {
    namespace kr = kelvane_core::reflect;
    SceneRenderingOptions options;
    struct Row {
        const char* name;
        const char* display;
        const char* doc_start;  // "" for a field without a doc text
    };
    const std::vector<Row> rows{
        {"render_target", "Render Target",
         " A texture to draw the scene to. If empty, then the scene will be drawn on screen directly."},
        {"clear_color", "Clear Color", " Default color of the render target."},
        {"polygon_rasterization_mode", "Polygon Rasterization Mode", " Defines how polygons"},
        {"ambient_lighting_color", "Ambient Lighting Color", " Color of the ambient lighting."},
        {"environment_lighting_source", "Environment Lighting Source", " A switch, that allows"},
        {"environment_lighting_brightness", "Environment Lighting Brightness",
         " Environment lighting brightness."},
        {"fog_color", "Fog Color", " The map's fog, blended over lit geometry"},
        {"fog_density", "Fog Density", " The most of the scene the map's fog covers, 0..1."},
        {"fog_rate", "Fog Rate", " How fast the map's fog builds up along the ground"},
        {"fog_ground", "Fog Ground", " The height of the ground the fog lies on"},
        {"fog_height", "Fog Height", ""},
        {"fog_air_color", "Fog Air Color", " The far air, which covers everything"},
        {"fog_air_rate", "Fog Air Rate", ""},
        {"fog_air_height", "Fog Air Height", ""},
        {"dof_strength", "Dof Strength", " How much the depth of field softens the far scenery"},
        {"dof_start", "Dof Start", " Distance from the camera, in metres"},
    };
    const kr::Ref view = kr::Ref::of(options);
    EXPECT_EQ(view.type_name(), "kelvane_impl::scene::SceneRenderingOptions");
    std::vector<kr::FieldMetadata> fields;
    view.fields_ref([&](std::span<const kr::FieldRef> all) {
        for (const auto& field : all) fields.push_back(*field.metadata);
    });
    ASSERT_EQ(fields.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(fields[i].name, rows[i].name);
        EXPECT_EQ(fields[i].display_name, rows[i].display);
        EXPECT_TRUE(fields[i].doc.starts_with(rows[i].doc_start));
        EXPECT_EQ(fields[i].doc.empty(), std::string_view(rows[i].doc_start).empty());
        EXPECT_FALSE(fields[i].read_only);
        EXPECT_FALSE(fields[i].min_value.has_value() || fields[i].max_value.has_value() ||
                     fields[i].step.has_value());
    }
}

// Writes the options' region with the entries `fill` makes, then reads it.
std::pair<SceneRenderingOptions, std::string> read_options(const std::function<void(kv::Visitor&)>& fill) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Options");
        EXPECT_TRUE(region);
        fill(writer);
    }
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes);
    auto reader = kv::Visitor::load_from_memory(*bytes);
    EXPECT_TRUE(reader);
    SceneRenderingOptions options;
    auto result = options.visit("Options", *reader);
    return {options, result ? std::string{} : result.error().to_string()};
}

void write_head(kv::Visitor& w, std::uint32_t fill_mode, std::uint32_t lighting) {
    std::optional<TextureResource> target;
    std::optional<Color> clear = Color::opaque(1, 2, 3);
    Color ambient = Color::opaque(4, 5, 6);
    EXPECT_TRUE(kv::visit(target, "RenderTarget", w));
    EXPECT_TRUE(kv::visit(clear, "ClearColor", w));
    {
        auto r = w.enter_region("PolygonRasterizationMode");
        EXPECT_TRUE(kv::visit(fill_mode, "Id", w));
    }
    EXPECT_TRUE(kv::visit(ambient, "AmbientLightingColor", w));
    {
        auto r = w.enter_region("EnvironmentLightingSource");
        EXPECT_TRUE(kv::visit(lighting, "Id", w));
    }
}

TEST(SceneRenderingOptions, SavedFormsReadByTable) {
    // A region ending after the lighting source: an older file.
    auto [older, older_error] = read_options([](kv::Visitor& w) { write_head(w, 1, 1); });
    EXPECT_EQ(older_error, "");
    EXPECT_EQ(older.clear_color, Color::opaque(1, 2, 3));
    EXPECT_EQ(older.polygon_rasterization_mode, PolygonFillMode::Line);
    EXPECT_EQ(older.ambient_lighting_color, Color::opaque(4, 5, 6));
    EXPECT_EQ(older.environment_lighting_source, EnvironmentLightingSource::AmbientColor);
    EXPECT_EQ(older.environment_lighting_brightness, 1.0f);
    EXPECT_EQ(older.fog_height, 40.0f);
    EXPECT_EQ(older.fog_air_height, 1500.0f);
    EXPECT_EQ(older.dof_start, 110.0f);
    EXPECT_EQ(older.fog_density + older.fog_rate + older.fog_ground + older.fog_air_rate + older.dof_strength,
              0.0f);

    struct Row {
        std::uint32_t fill_mode;
        std::uint32_t lighting;
        const char* error;
    };
    for (const Row& row : std::vector<Row>{
             {3, 0, "Unknown ID for type `PolygonFillMode`: `3`"},
             {0, 2, "Unknown ID for type `EnvironmentLightingSource`: `2`"},
             {7, 0, "Unknown ID for type `PolygonFillMode`: `7`"},
         }) {
        auto [options, error] =
            read_options([&](kv::Visitor& w) { write_head(w, row.fill_mode, row.lighting); });
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }

    // "DofStrength" stored as text: kept, and the next field still read.
    auto [mixed, mixed_error] = read_options([](kv::Visitor& w) {
        write_head(w, 2, 0);
        std::string wrong = "soft";
        float start = 75.0f;
        float density = 0.25f;
        EXPECT_TRUE(kv::visit(density, "FogDensity", w));
        EXPECT_TRUE(kv::visit(wrong, "DofStrength", w));
        EXPECT_TRUE(kv::visit(start, "DofStart", w));
    });
    EXPECT_EQ(mixed_error, "");
    EXPECT_EQ(mixed.fog_density, 0.25f);
    EXPECT_EQ(mixed.dof_strength, 0.0f);
    EXPECT_EQ(mixed.dof_start, 75.0f);
}

TEST(SceneRenderingOptions, EveryFieldRoundTrips) {
    SceneRenderingOptions written;
    written.clear_color = Color{0, 0, 0, 0};
    written.polygon_rasterization_mode = PolygonFillMode::Point;
    written.environment_lighting_source = EnvironmentLightingSource::AmbientColor;
    written.environment_lighting_brightness = 0.5f;
    written.fog_color = Color::opaque(1, 1, 1);
    written.fog_density = 0.9f;
    written.fog_rate = 0.01f;
    written.fog_ground = 12.0f;
    written.fog_height = 5.0f;
    written.fog_air_color = Color::opaque(2, 2, 2);
    written.fog_air_rate = 0.0001f;
    written.fog_air_height = 900.0f;
    written.dof_strength = 1.0f;
    written.dof_start = 60.0f;
    kv::Visitor writer;
    ASSERT_TRUE(written.visit("Options", writer));
    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    ASSERT_TRUE(reader);
    SceneRenderingOptions read;
    ASSERT_TRUE(read.visit("Options", *reader));
    EXPECT_EQ(kelvane_core::reflect::Ref::of(read).debug_text(),
              kelvane_core::reflect::Ref::of(written).debug_text());
}

// ---- the scene's saved form ----

TEST_F(SceneFileTest, ABuiltSceneRoundTripsInBothFormsToTheSameBytes) {
    Scene scene = built();
    const std::vector<std::uint8_t> binary = save_binary(scene);
    const std::string text = save_text(scene);
    ASSERT_EQ(std::string(binary.begin(), binary.begin() + 4), "QMWR");
    ASSERT_TRUE(text.starts_with("QMVT"));
    for (const auto& bytes : {binary, bytes_of(text)}) {
        Scene loaded;
        ASSERT_EQ(load_into(loaded, bytes), "");
        EXPECT_EQ(loaded.graph.summary(), scene.graph.summary());
        EXPECT_EQ(loaded.graph.root(), scene.graph.root());
        EXPECT_EQ(loaded.graph.node_count(), 6u);
        for (auto [handle, node] : scene.graph.pool().pairs()) {
            ASSERT_TRUE(loaded.graph.is_valid_handle(handle));
            const base::Base& read = loaded.graph[handle].base();
            EXPECT_EQ(read.name().text(), node.base().name().text());
            EXPECT_EQ(*read.local_transform().local_position(),
                      *node.base().local_transform().local_position());
            EXPECT_EQ(*read.local_transform().local_scale(), *node.base().local_transform().local_scale());
            EXPECT_EQ(*read.properties, *node.base().properties);
            EXPECT_EQ(*read.lod_group, *node.base().lod_group);
            EXPECT_EQ(read.parent, node.base().parent);
            EXPECT_EQ(read.children, node.base().children);
            EXPECT_EQ(loaded.graph.instance_id_map().at(node.base().instance_id), handle);
        }
        EXPECT_FALSE(*loaded.enabled);
        EXPECT_EQ(loaded.rendering_options->dof_start, 80.0f);
        EXPECT_EQ(loaded.rendering_options->fog_ground, -3.0f);
        EXPECT_EQ(loaded.rendering_options->clear_color, Color::opaque(10, 20, 30));
        const NodeHandle horn(4, 1);
        const auto* sound = loaded.graph[horn].cast<sound::Sound>();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(*sound->panning, -0.25f);
        EXPECT_EQ(*sound->audio_bus, "Engine");
        EXPECT_TRUE(*sound->play_once);
        ASSERT_TRUE(sound->buffer->has_value());
        EXPECT_EQ((*sound->buffer)->untyped.resource_uuid(), sound_testing::horn_uuid);
        EXPECT_TRUE(sound->native().is_none());
        EXPECT_NE(loaded.graph[NodeHandle(5, 1)].cast<sound::listener::Listener>(), nullptr);
        ASSERT_TRUE(loaded.graph.user_data.is_some());
        EXPECT_EQ(loaded.graph.user_data.value->debug(), scene.graph.user_data.value->debug());
        ASSERT_TRUE(loaded.sky_box->has_value());
        EXPECT_TRUE((*loaded.sky_box)->front() == skybox::built_in_skybox().front());
        // Saved again, it gives the same bytes: the sound nodes' sources are
        // never part of a scene file, loaded or not.
        EXPECT_EQ(save_binary(loaded), binary);
        EXPECT_EQ(save_text(loaded), text);
        // Running, its horn gets a source, which stays out of the file: the
        // next load makes it again from the node.
        loaded.update({64, 64}, 0.01f, graph::GraphUpdateSwitches{});
        EXPECT_EQ(loaded.graph.sound_context.native.state()->sources.alive_count(), 1u);
        EXPECT_EQ(save_text(loaded).find("Sources"), std::string::npos);
    }
}

std::string golden_path(const char* name) {
    return std::string(VELARKIN_SOURCE_DIR) + "/kelvane-impl/tests/golden/" + name;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The built scene, saved in each form, is byte for byte the committed file,
// and each committed file loads into the scene that writes it again.
TEST_F(SceneFileTest, TheBuiltSceneMatchesTheGoldenFiles) {
    Scene scene = built();
    const std::vector<std::uint8_t> binary = save_binary(scene);
    const std::string forms[2][2] = {{golden_path("scene.qmvt"), save_text(scene)},
                                     {golden_path("scene.qmwr"), std::string(binary.begin(), binary.end())}};
    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    for (const auto& [path, saved] : forms) {
        SCOPED_TRACE(path);
        if (regenerate != nullptr && std::string(regenerate) == "1")
            std::ofstream(path, std::ios::binary) << saved;
        const std::string golden = file_text(path);
        EXPECT_EQ(saved, golden);
        Scene loaded;
        ASSERT_EQ(load_into(loaded, bytes_of(golden)), "");
        EXPECT_EQ(loaded.graph.summary(), scene.graph.summary());
        const std::string again = path.ends_with("qmvt") ? save_text(loaded) : [&] {
            const auto bytes = save_binary(loaded);
            return std::string(bytes.begin(), bytes.end());
        }();
        EXPECT_EQ(again, golden);
    }
}

TEST_F(SceneFileTest, ADefaultSceneRoundTripsEmptyUnderTheBuiltInSky) {
    Scene scene;
    Scene loaded;
    ASSERT_EQ(load_into(loaded, save_binary(scene)), "");
    EXPECT_EQ(loaded.graph.node_count(), 0u);
    EXPECT_FALSE(loaded.graph.root().is_some());
    EXPECT_TRUE(*loaded.enabled);
    EXPECT_EQ(kelvane_core::reflect::Ref::of(*loaded.rendering_options).debug_text(),
              kelvane_core::reflect::Ref::of(SceneRenderingOptions{}).debug_text());
    ASSERT_TRUE(loaded.sky_box->has_value());
    const skybox::SkyBox& sky = **loaded.sky_box;
    const skybox::SkyBox& built_in = skybox::built_in_skybox();
    for (std::size_t face = 0; face < 6; ++face) EXPECT_TRUE(*sky.faces()[face] == *built_in.faces()[face]);
    EXPECT_TRUE(loaded.sky_box.is_modified());
}

TEST_F(SceneFileTest, UnchangedVariablesWriteOnlyTheGraphAndReadBackUnchanged) {
    Scene scene = Scene::create();
    scene.sky_box = InheritableVariable<std::optional<skybox::SkyBox>>(std::nullopt, VariableFlags::NONE);
    scene.enabled = InheritableVariable<bool>(false, VariableFlags::NONE);
    SceneRenderingOptions foggy;
    foggy.fog_density = 1.0f;
    scene.rendering_options = InheritableVariable<SceneRenderingOptions>(foggy, VariableFlags::NONE);
    const std::string text = save_text(scene);
    // The scene's own entries sit two tabs deep, beside "Graph".
    EXPECT_NE(text.find("\n\t\tGraph[]"), std::string::npos);
    EXPECT_EQ(text.find("\n\t\tEnabled["), std::string::npos);
    EXPECT_EQ(text.find("\n\t\tRenderingOptions["), std::string::npos);
    EXPECT_EQ(text.find("\n\t\tSkyBox["), std::string::npos);
    Scene loaded;
    ASSERT_EQ(load_into(loaded, bytes_of(text)), "");
    EXPECT_TRUE(*loaded.enabled);
    EXPECT_FALSE(loaded.enabled.is_modified());
    EXPECT_EQ(loaded.rendering_options->fog_density, 0.0f);
    EXPECT_FALSE(loaded.rendering_options.is_modified());
    EXPECT_TRUE(loaded.sky_box->has_value());
    EXPECT_FALSE(loaded.sky_box.is_modified());
}

TEST_F(SceneFileTest, BareOlderOptionsAreReadAndMarkedModified) {
    const auto bytes = hand_written([](kv::Visitor& w) {
        write_empty_graph(w);
        SceneRenderingOptions older;
        older.fog_density = 0.5f;
        EXPECT_TRUE(older.visit("RenderingOptions", w));
    });
    Scene loaded;
    loaded.rendering_options = InheritableVariable<SceneRenderingOptions>({}, VariableFlags::NONE);
    ASSERT_EQ(load_into(loaded, bytes), "");
    EXPECT_EQ(loaded.rendering_options->fog_density, 0.5f);
    EXPECT_TRUE(loaded.rendering_options.is_modified());
}

TEST_F(SceneFileTest, RenderInputsAreEmptyAfterLoading) {
    Scene scene = built();
    scene.hdri_probe_geometries.push_back(HdriProbeGeometry{{-1, -1, -1}, {1, 1, 1}, {0, 0.5f, 0}});
    scene.active_hdri_probes = {0, std::nullopt};
    scene.hdri_probe_blend = 0.5f;
    scene.drawing_context.add_line(debug::Line{});
    Scene loaded;
    ASSERT_EQ(load_into(loaded, save_binary(scene)), "");
    EXPECT_TRUE(loaded.hdri_probes.empty());
    EXPECT_TRUE(loaded.hdri_probe_geometries.empty());
    EXPECT_FALSE(loaded.active_hdri_probes[0].has_value());
    EXPECT_EQ(loaded.hdri_probe_blend, 0.0f);
    EXPECT_FALSE(loaded.mirror.has_value());
    EXPECT_FALSE(loaded.sky_cache.has_value());
    EXPECT_TRUE(loaded.drawing_context.lines.empty());
}

TEST_F(SceneFileTest, ReadingIntoAFilledGraphStops) {
    Scene scene = Scene::create();
    const auto bytes = save_binary(scene);
    kv::Visitor reader = reader_of(bytes);
    EXPECT_EQ(common::testing::panic_text([&] { (void)scene.visit(reader); }),
              "Graph pool must be empty on load!");
}

// Each row damages a saved graph of root 0:1 > a 1:1 > b 2:1 > c 3:1.
TEST_F(SceneFileTest, DamagedGraphsAreRefusedByTable) {
    struct Row {
        const char* what;
        std::function<void(graph::NodePool&)> damage;
        const char* error;
    };
    const NodeHandle root(0, 1), a(1, 1), b(2, 1), c(3, 1);
    auto base_of = [](graph::NodePool& pool, NodeHandle h) -> base::Base& {
        return (*pool.try_borrow_mut(h))->base_mut();
    };
    const std::vector<Row> rows{
        {"child naming no node",
         [&](graph::NodePool& p) { base_of(p, c).children.push_back(NodeHandle(7, 1)); },
         "The scene's graph is damaged: node 3:1 names child 7:1, which is not in the graph."},
        {"child of a stale generation",
         [&](graph::NodePool& p) { base_of(p, b).children.push_back(NodeHandle(1, 2)); },
         "The scene's graph is damaged: node 2:1 names child 1:2, which is not in the graph."},
        {"parent naming no node", [&](graph::NodePool& p) { base_of(p, c).parent = NodeHandle(9, 1); },
         "The scene's graph is damaged: node 2:1 names child 3:1, whose parent is 9:1."},
        {"child that names another parent",
         [&](graph::NodePool& p) { base_of(p, root).children.push_back(c); },
         "The scene's graph is damaged: node 0:1 names child 3:1, whose parent is 2:1."},
        {"child listed twice", [&](graph::NodePool& p) { base_of(p, b).children.push_back(c); },
         "The scene's graph is damaged: node 3:1 names parent 2:1, which lists it 2 times."},
        {"detached parent naming no node",
         [&](graph::NodePool& p) {
             base_of(p, b).children.clear();
             base_of(p, c).parent = NodeHandle(9, 1);
         },
         "The scene's graph is damaged: node 3:1 names parent 9:1, which is not in the graph."},
        {"parent that does not list it", [&](graph::NodePool& p) { base_of(p, b).children.clear(); },
         "The scene's graph is damaged: node 3:1 names parent 2:1, which lists it 0 times."},
        {"loop of parents",
         [&](graph::NodePool& p) {
             base_of(p, root).children.clear();
             base_of(p, a).parent = c;
             base_of(p, c).children.push_back(a);
         },
         "The scene's graph is damaged: node 1:1 is its own ancestor."},
        {"node its own parent",
         [&](graph::NodePool& p) {
             base_of(p, c).parent = c;
             base_of(p, b).children.clear();
             base_of(p, c).children.push_back(c);
         },
         "The scene's graph is damaged: node 3:1 is its own ancestor."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Scene scene = Scene::create();
        ASSERT_EQ(PivotBuilder(BaseBuilder().with_name("a")).build(scene.graph), a);
        ASSERT_EQ(PivotBuilder(BaseBuilder().with_name("b")).build(scene.graph), b);
        ASSERT_EQ(PivotBuilder(BaseBuilder().with_name("c")).build(scene.graph), c);
        scene.graph.link_nodes(b, a);
        scene.graph.link_nodes(c, b);
        row.damage(scene.graph.pool_mut());
        Scene loaded;
        const std::string error = load_into(loaded, save_binary(scene));
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        EXPECT_EQ(loaded.graph.node_count(), 0u);
    }
}

TEST_F(SceneFileTest, ARootNamingNoNodeIsRefused) {
    Scene built = Scene::create();
    // The only record freed: a root that names a free slot.
    built.graph.pool_mut().free(built.graph.root());
    Scene loaded;
    EXPECT_NE(load_into(loaded, save_binary(built))
                  .find("The scene's graph is damaged: the root 0:1 is not in the graph."),
              std::string::npos);
    EXPECT_FALSE(loaded.graph.root().is_some());
}

// Every byte of a saved scene flipped, and the file cut at every length:
// a refusal or a scene, never a crash or a hang. (The pivots alone: the
// sound parts are mutated below, a byte-by-byte sweep of them would cost
// minutes under the sanitizers.)
TEST_F(SceneFileTest, MutatedFilesNeverCrash) {
    Scene scene = pivot_scene();
    const std::vector<std::uint8_t> binary = save_binary(scene);
    for (std::size_t at = 0; at < binary.size(); ++at) {
        for (std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xff}}) {
            std::vector<std::uint8_t> mutated = binary;
            mutated[at] ^= flip;
            auto reader = kv::Visitor::load_from_memory(mutated);
            if (!reader) continue;
            prepare_reader(*reader);
            Scene loaded;
            if (loaded.visit(*reader)) {
                (void)loaded.graph.summary();
                loaded.update({64, 64}, 0.01f, graph::GraphUpdateSwitches{});
            }
        }
    }
    for (std::size_t length = 0; length < binary.size(); length += 7) {
        auto reader = kv::Visitor::load_from_memory(std::span(binary.data(), length));
        if (!reader) continue;
        prepare_reader(*reader);
        Scene loaded;
        (void)loaded.visit(*reader);
    }
}

// The committed files in both forms, mutated by the shared mutator: a
// refusal or a scene that updates and saves, never a crash, a hang or a
// runaway allocation.
TEST_F(SceneFileTest, MutatedGoldenFilesAreRefusedOrRead) {
    const auto binary = bytes_of(file_text(golden_path("scene.qmwr")));
    const auto text = bytes_of(file_text(golden_path("scene.qmvt")));
    (void)horn();  // the sound the files name
    const std::vector<common::testing::Bytes> seeds{binary, text};
    common::testing::FuzzOptions options;
    options.tokens = {"Length", "IsSome",           "TypeUuid", "Generation", "Index",
                      "Flags",  "<u32:4294967295>", "{",        "}"};
    const auto report = common::testing::fuzz_reader(
        "scene file", seeds, 1000, 20261218,
        [&](const common::testing::Bytes& bytes) {
            auto reader = kv::Visitor::load_from_memory(bytes);
            if (!reader) return false;
            prepare_reader(*reader);
            Scene loaded;
            if (!loaded.visit(*reader)) return false;
            (void)loaded.graph.summary();
            loaded.update({64, 64}, 0.01f, graph::GraphUpdateSwitches{});
            kv::Visitor writer;
            EXPECT_TRUE(loaded.visit(writer));
            return true;
        },
        options);
    EXPECT_GT(report.accepted, 2u);
}

// ---- copies ----

TEST_F(SceneFileTest, OneToOneCopiesKeepHandlesShareTheSkyAndDropTheRenderTarget) {
    Scene scene = built();
    SceneRenderingOptions options = *scene.rendering_options;
    options.render_target = TextureResource::new_embedded(std::make_unique<kelvane_texture::Texture>());
    scene.rendering_options.set_value_and_mark(options);
    scene.drawing_context.add_line(debug::Line{{0, 0, 0}, {1, 1, 1}, Color::opaque(255, 0, 0)});
    scene.performance_statistics.graph.sync_time = std::chrono::nanoseconds(5);
    scene.hdri_probes.push_back(TextureResource::new_embedded(std::make_unique<kelvane_texture::Texture>()));
    scene.hdri_probe_blend = 0.25f;
    auto [copy, map] = scene.clone_one_to_one();
    EXPECT_FALSE(copy.rendering_options->render_target.has_value());
    EXPECT_EQ(copy.rendering_options->dof_start, 80.0f);
    EXPECT_EQ(copy.rendering_options.flags(), scene.rendering_options.flags());
    EXPECT_EQ(copy.drawing_context.lines, scene.drawing_context.lines);
    EXPECT_EQ(copy.performance_statistics.graph.sync_time.count(), 0);
    ASSERT_EQ(copy.hdri_probes.size(), 1u);
    EXPECT_EQ(copy.hdri_probes[0], scene.hdri_probes[0]);
    EXPECT_EQ(copy.hdri_probe_blend, 0.25f);
    EXPECT_FALSE(*copy.enabled);
    ASSERT_TRUE(copy.sky_box->has_value());
    EXPECT_TRUE(**copy.sky_box == **scene.sky_box);  // the same seven textures
    EXPECT_EQ(copy.sky_box.flags(), scene.sky_box.flags());
    EXPECT_EQ(copy.graph.summary(), scene.graph.summary());
    EXPECT_EQ(map.size(), scene.graph.node_count());
    for (auto [handle, node] : scene.graph.pool().pairs()) {
        EXPECT_TRUE(copy.graph.is_valid_handle(handle));
        EXPECT_EQ(map.find(handle), std::optional<NodeHandle>(handle));
    }
}

// ---- reflection ----

TEST(SceneReflection, FourFieldsWithTheirDocsAndTheSkyBoxSetter) {
    namespace kr = kelvane_core::reflect;
    Scene scene = Scene::create();
    PivotBuilder(BaseBuilder().with_name("Start")).build(scene.graph);
    const kr::Ref view = kr::Ref::of(scene);
    EXPECT_EQ(view.type_name(), "kelvane_impl::scene::Scene");
    EXPECT_EQ(view.doc(), " See module docs.");
    EXPECT_EQ(view.assembly_name(), "kelvane-impl");
    const struct {
        const char* name;
        const char* display;
        const char* doc_start;
    } rows[] = {
        {"graph", "Graph", " Graph is main container for all scene nodes. It calculates global transforms"},
        {"rendering_options", "Rendering Options",
         " Rendering options of a scene. See [`SceneRenderingOptions`] docs for more info."},
        {"sky_box", "Sky Box", ""},
        {"enabled", "Enabled", " Whether the scene will be updated and rendered or not. Default is true."},
    };
    std::vector<kr::FieldMetadata> fields;
    view.fields_ref([&](std::span<const kr::FieldRef> all) {
        for (const auto& field : all) fields.push_back(*field.metadata);
    });
    ASSERT_EQ(fields.size(), std::size(rows));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(fields[i].name, rows[i].name);
        EXPECT_EQ(fields[i].display_name, rows[i].display);
        EXPECT_TRUE(fields[i].doc.starts_with(rows[i].doc_start));
        EXPECT_EQ(fields[i].doc.empty(), std::string_view(rows[i].doc_start).empty());
        EXPECT_FALSE(fields[i].min_value || fields[i].max_value || fields[i].step);
    }

    // The sky goes through its setter: marked, the old sky handed back;
    // another type comes back untouched.
    scene.sky_box.set_flags(VariableFlags::NONE);
    bool old_was_built_in = false;
    kr::Mut::of(scene).set_field("sky_box", kr::ReflectBox::make<std::optional<skybox::SkyBox>>(std::nullopt),
                                 [&](kr::SetFieldResult result) {
                                     ASSERT_TRUE(result.has_value());
                                     auto old = kr::take<std::optional<skybox::SkyBox>>(std::move(*result));
                                     ASSERT_TRUE(old.has_value());
                                     old_was_built_in =
                                         old->has_value() && **old == skybox::built_in_skybox();
                                 });
    EXPECT_TRUE(old_was_built_in);
    EXPECT_FALSE(scene.sky_box->has_value());
    EXPECT_EQ(scene.sky_box.flags(), VariableFlags::MODIFIED | VariableFlags::NEED_SYNC);
    kr::Mut::of(scene).set_field("sky_box", kr::ReflectBox::make<skybox::SkyBox>(skybox::built_in_skybox()),
                                 [&](kr::SetFieldResult result) { EXPECT_FALSE(result.has_value()); });
    EXPECT_FALSE(scene.sky_box->has_value());

    // A reflected clone is the one-to-one copy.
    auto clone = view.try_clone_box();
    ASSERT_TRUE(clone.has_value());
    auto copy = kr::take<Scene>(std::move(*clone));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->graph.summary(), scene.graph.summary());
}

// ---- the engine's scenes ----

TEST(SceneContainer, ListsEachScenesSoundContextAndParksRemovedScenes) {
    kelvane_sound::context::SoundEngine engine;
    SceneContainer scenes(engine);
    const SceneHandle first = scenes.add(Scene::create());
    const SceneHandle second = scenes.add(Scene::create());
    EXPECT_EQ(engine.state()->contexts.size(), 2u);
    scenes.remove(first);
    {
        auto state = engine.state();
        ASSERT_EQ(state->contexts.size(), 1u);
        EXPECT_TRUE(state->contexts[0] == scenes[second].graph.sound_context.native);
    }
    ASSERT_EQ(scenes.removed_scenes().size(), 1u);
    EXPECT_EQ(scenes.removed_scenes()[0].first, first);
    EXPECT_FALSE(scenes.is_valid_handle(first));
    EXPECT_EQ(common::testing::panic_text([&] { scenes.remove(first); }), "The handle must be valid!");
    EXPECT_EQ(common::testing::panic_text([&] { (void)scenes[first]; }), "The handle must be valid!");
}

// ---- built-in node kinds ----

TEST(BuiltinNodeKinds, TheTableHoldsTwentyFiveDistinctKinds) {
    const auto& kinds = builtin_node_kinds();
    ASSERT_EQ(kinds.size(), 25u);
    std::set<std::string> uuids;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(std::string(kind.kind));
        uuids.insert(fmt::format("{}", kind.uuid));
        EXPECT_EQ(kind.variants.size(), kind.node_names.size());
        EXPECT_FALSE(kind.variants.empty());
    }
    EXPECT_EQ(uuids.size(), 25u);
    EXPECT_EQ(fmt::format("{}", kinds[15].uuid), "dd2ecb96-b1f4-4ee0-943b-2a4d1844e3bb");
    EXPECT_EQ(kinds[7].variants,
              (std::vector<std::string_view>{"Empty", "Cube", "Cone", "Cylinder", "Sphere", "Quad"}));
    EXPECT_EQ(kinds[7].node_names[0], "");
    EXPECT_EQ(kinds[2].node_names[0], "Sprite (2D)");
    EXPECT_EQ(kinds[8].group, "");
}

TEST(BuiltinNodeKinds, PresentKindsAreRegisteredAsTheTableDescribesThem) {
    auto registry = new_node_constructor_container();
    std::size_t registered = 0;
    for (const auto& kind : builtin_node_kinds()) {
        if (!registry->contains(kind.uuid)) continue;
        SCOPED_TRACE(std::string(kind.kind));
        ++registered;
        auto guard = registry->lock();
        const auto& recipe = guard->at(kind.uuid);
        EXPECT_EQ(recipe.group, kind.group);
        ASSERT_EQ(recipe.variants.size(), kind.variants.size());
        for (std::size_t i = 0; i < kind.variants.size(); ++i) {
            EXPECT_EQ(recipe.variants[i].name, kind.variants[i]);
            EXPECT_EQ(recipe.variants[i].constructor().base().name().text(), kind.node_names[i]);
        }
    }
    EXPECT_EQ(registered, registry->len());
    // Every kind the engine has today; the rows still to come join them.
    for (std::string_view present :
         {"DirectionalLight", "PointLight", "SpotLight", "Sound", "Listener", "Camera", "Collider", "Pivot",
          "RigidBody", "AnimationPlayer", "ReflectionProbe", "Joint", "Joint2D", "Ragdoll"}) {
        const auto row = std::ranges::find(builtin_node_kinds(), present, &BuiltinNodeKind::kind);
        ASSERT_NE(row, builtin_node_kinds().end()) << present;
        EXPECT_TRUE(registry->contains(row->uuid)) << present;
    }
    auto sound = registry->try_create(sound::Sound::type_uuid());
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->cast<sound::Sound>()->gain.flags(), VariableFlags::MODIFIED);
    auto pivot = registry->try_create(pivot::Pivot::type_uuid());
    ASSERT_TRUE(pivot.has_value());
    EXPECT_NE(pivot->cast<pivot::Pivot>(), nullptr);
    EXPECT_EQ(common::testing::panic_text([&] { registry->add<pivot::Pivot>(); }),
              "Node constructor for type dd2ecb96-b1f4-4ee0-943b-2a4d1844e3bb is already registered!");
}

}  // namespace kelvane_impl::scene::scene_tests
