// Sound and listener nodes: the source a sound node owns in its scene's
// sound context through the graph's updates, its clamps, its read-back, its
// checks and its failures; the listener's pose; both kinds' reflection.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <glm/ext/quaternion_trigonometric.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/scene/sound/listener.hpp"
#include "kelvane-impl/scene/sound/sound.hpp"
#include "kelvane-impl/tests/scene/sound/sound_support.hpp"

namespace kelvane_impl::scene::sound::sound_tests {

using base::BaseBuilder;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_core::variable::VariableFlags;
using kelvane_sound::source::SoundSource;
using node::NodeHandle;
namespace kr = kelvane_core::reflect;

// Captures the engine log with its information lines on.
class LogCapture {
public:
    LogCapture() : information_(Log::is_enabled(MessageKind::Information)) {
        Log::set_enabled(MessageKind::Information, true);
        capture_.emplace();
    }
    ~LogCapture() {
        capture_.reset();
        Log::set_enabled(MessageKind::Information, information_);
    }
    // The resource loader's thread says it loaded a buffer when it gets to
    // it, which on a slow machine falls inside any capture: those lines are
    // left out, the checks are about the node's own.
    std::string take() {
        std::string kept;
        for (const std::string& line : kelvane_core::testing::lines_of(capture_->take())) {
            if (line.starts_with("[INFO]: Resource ") && line.ends_with(" was loaded successfully!"))
                continue;
            kept += line + "\n";
        }
        return kept;
    }

private:
    bool information_;
    std::optional<kelvane_core::testing::StdoutCapture> capture_;
};

class SoundNodeTest : public sound_testing::SoundSceneTest {
protected:
    // A scene with "Horn" at (1, 2, 3) playing the horn.
    NodeHandle add_horn(Scene& scene, std::optional<SoundBufferResource> buffer) {
        const NodeHandle horn = SoundBuilder(BaseBuilder().with_name("Horn"))
                                    .with_buffer(std::move(buffer))
                                    .with_status(Status::Playing)
                                    .with_gain(0.5f)
                                    .with_audio_bus("Engine")
                                    .with_playback_time(0.25f)
                                    .build(scene.graph);
        scene.graph[horn].base_mut().local_transform_mut().set_local_position({1.0f, 2.0f, 3.0f});
        return horn;
    }

    static Sound& sound_at(Scene& scene, NodeHandle handle) { return *scene.graph[handle].cast_mut<Sound>(); }

    // Calls `look` with the node's source under the context's lock, or null.
    static void with_source(Scene& scene, NodeHandle handle,
                            const std::function<void(const SoundSource*)>& look) {
        const SoundSourceHandle native = sound_at(scene, handle).native();
        auto state = scene.graph.sound_context.native.state();
        auto source = state->sources.try_borrow(native);
        look(native.is_some() && source ? *source : nullptr);
    }
    static bool has_source(Scene& scene, NodeHandle handle) {
        bool found = false;
        with_source(scene, handle, [&](const SoundSource* source) { found = source != nullptr; });
        return found;
    }

    static void step(Scene& scene, const graph::GraphUpdateSwitches& switches = {}) {
        scene.update({640.0f, 480.0f}, 1.0f / 60.0f, switches);
    }
};

TEST_F(SoundNodeTest, TheSourceFollowsTheNodesEnabledFlagAndTheUpdatesSubsetByTable) {
    Scene scene = Scene::create();
    const NodeHandle sound = add_horn(scene, horn());
    const NodeHandle other = pivot::PivotBuilder(BaseBuilder().with_name("Other")).build(scene.graph);
    const std::string created = "[INFO]: Native sound source was created for node: Horn\n";
    const std::string removed = "[INFO]: Native sound source was removed for node: Horn\n";
    auto subset = [](std::initializer_list<NodeHandle> handles) {
        graph::GraphUpdateSwitches switches;
        switches.node_subset.emplace(handles);
        return switches;
    };
    struct Row {
        const char* what;
        std::function<void()> change;
        graph::GraphUpdateSwitches switches;
        bool source;
        std::string log;
    };
    const std::vector<Row> rows{
        {"first update", [] {}, {}, true, created},
        {"nothing changed", [] {}, {}, true, ""},
        {"disabled", [&] { scene.graph[sound].base_mut().set_enabled(false); }, {}, false, removed},
        {"still disabled", [] {}, {}, false, ""},
        {"enabled again", [&] { scene.graph[sound].base_mut().set_enabled(true); }, {}, true, created},
        {"parent disabled",
         [&] { scene.graph[scene.graph.root()].base_mut().set_enabled(false); },
         {},
         false,
         removed},
        {"parent enabled",
         [&] { scene.graph[scene.graph.root()].base_mut().set_enabled(true); },
         {},
         true,
         created},
        {"empty subset", [] {}, subset({}), false, removed},
        {"subset holding it", [] {}, subset({sound}), true, created},
        {"subset without it", [] {}, subset({other}), false, removed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        LogCapture log;
        step(scene, row.switches);
        EXPECT_EQ(log.take(), row.log);
        EXPECT_EQ(has_source(scene, sound), row.source);
        EXPECT_EQ(sound_at(scene, sound).native().is_some(), row.source);
    }
}

TEST_F(SoundNodeTest, ANewSourceTakesTheNodesSettingsAndPlace) {
    Scene scene = Scene::create();
    const auto buffer = horn();
    const NodeHandle handle = add_horn(scene, buffer);
    step(scene);
    with_source(scene, handle, [&](const SoundSource* source) {
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->name(), "");
        EXPECT_EQ(source->bus(), "Engine");
        EXPECT_EQ(source->gain(), 0.5f);
        EXPECT_EQ(source->status(), Status::Playing);
        EXPECT_EQ(source->radius(), 10.0f);
        EXPECT_EQ(source->position(), glm::vec3(1.0f, 2.0f, 3.0f));
        EXPECT_FALSE(source->play_once());
        ASSERT_TRUE(source->buffer().has_value());
        EXPECT_TRUE(*source->buffer() == buffer);
        EXPECT_NEAR(static_cast<double>(source->playback_time().count()), 250e6, 1e3);  // ns
    });
}

TEST_F(SoundNodeTest, ReflectedWritesAreClampedMarkedAndReachTheSourceByTable) {
    struct Row {
        const char* field;
        kr::ReflectBox value;
        double stored;
        std::function<double(const Sound&)> held;
        std::function<double(const SoundSource&)> written;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Row> rows;
    rows.push_back({"panning", kr::ReflectBox::make<float>(3.0f), 1.0,
                    [](const Sound& s) { return *s.panning; },
                    [](const SoundSource& s) { return s.panning(); }});
    rows.push_back({"pitch", kr::ReflectBox::make<double>(-2.0), 2.0, [](const Sound& s) { return *s.pitch; },
                    [](const SoundSource& s) { return s.pitch(); }});
    rows.push_back({"lowpass_cutoff_hz", kr::ReflectBox::make<float>(static_cast<float>(nan)), 0.0,
                    [](const Sound& s) { return *s.lowpass_cutoff_hz; },
                    [](const SoundSource& s) { return s.lowpass_cutoff_hz(); }});
    rows.push_back({"lowpass_cutoff_hz", kr::ReflectBox::make<float>(-40.0f), 0.0,
                    [](const Sound& s) { return *s.lowpass_cutoff_hz; },
                    [](const SoundSource& s) { return s.lowpass_cutoff_hz(); }});
    rows.push_back({"reverb_send", kr::ReflectBox::make<float>(1.5f), 1.0,
                    [](const Sound& s) { return *s.reverb_send; },
                    [](const SoundSource& s) { return s.reverb_send(); }});
    rows.push_back({"spatial_blend", kr::ReflectBox::make<float>(-0.5f), 0.0,
                    [](const Sound& s) { return *s.spatial_blend; },
                    [](const SoundSource& s) { return s.spatial_blend(); }});
    rows.push_back({"gain", kr::ReflectBox::make<float>(3.0f), 3.0, [](const Sound& s) { return *s.gain; },
                    [](const SoundSource& s) { return s.gain(); }});
    rows.push_back({"radius", kr::ReflectBox::make<float>(2.5f), 2.5,
                    [](const Sound& s) { return *s.radius; },
                    [](const SoundSource& s) { return s.radius(); }});
    Scene scene = Scene::create();
    const NodeHandle handle = add_horn(scene, horn());
    step(scene);
    step(scene);  // the builder's values are written; nothing is pending now
    for (Row& row : rows) {
        SCOPED_TRACE(row.field);
        Sound& sound = sound_at(scene, handle);
        bool handed_back = false;
        kr::Mut::of(sound).set_field(row.field, std::move(row.value),
                                     [&](kr::SetFieldResult result) { handed_back = result.has_value(); });
        EXPECT_TRUE(handed_back);
        EXPECT_EQ(row.held(sound), row.stored);
        step(scene);
        with_source(scene, handle, [&](const SoundSource* source) {
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(row.written(*source), row.stored);
        });
    }
    // Another type is handed back untouched.
    Sound& sound = sound_at(scene, handle);
    kr::Mut::of(sound).set_field("panning", kr::ReflectBox::make<double>(0.5),
                                 [&](kr::SetFieldResult result) { EXPECT_FALSE(result.has_value()); });
    EXPECT_EQ(*sound.panning, 1.0f);
}

TEST_F(SoundNodeTest, TheSourceMovesOnlyForChangesAboveAThousandth) {
    Scene scene = Scene::create();
    const NodeHandle handle = add_horn(scene, horn());
    step(scene);
    struct Row {
        float offset;
        glm::vec3 expected;
    };
    for (const Row& row : {Row{0.0005f, {1.0f, 2.0f, 3.0f}}, Row{0.01f, {1.0105f, 2.0105f, 3.0105f}}}) {
        SCOPED_TRACE(row.offset);
        const glm::vec3 at = *scene.graph[handle].base().local_transform().local_position();
        scene.graph[handle].base_mut().local_transform_mut().set_local_position(at + glm::vec3(row.offset));
        step(scene);
        with_source(scene, handle, [&](const SoundSource* source) {
            ASSERT_NE(source, nullptr);
            EXPECT_NEAR(source->position().x, row.expected.x, 1e-6f);
            EXPECT_NEAR(source->position().z, row.expected.z, 1e-6f);
        });
    }
}

TEST_F(SoundNodeTest, TheReadBackMarksNothingAndAStoppedPlayOnceNodeGoes) {
    Scene scene = Scene::create();
    const NodeHandle handle = add_horn(scene, horn());
    sound_at(scene, handle).play_once.set_value_and_mark(true);
    step(scene);
    step(scene);
    {
        auto state = scene.graph.sound_context.native.state();
        auto source = state->sources.try_borrow_mut(sound_at(scene, handle).native());
        ASSERT_TRUE(source);
        (*source)->pause();
        (*source)->set_playback_time(std::chrono::milliseconds(500));
    }
    step(scene);
    const Sound& read = sound_at(scene, handle);
    EXPECT_EQ(*read.status, Status::Paused);
    EXPECT_FLOAT_EQ(*read.playback_time, 0.5f);
    EXPECT_EQ(read.status.flags(), VariableFlags::MODIFIED);
    EXPECT_EQ(read.playback_time.flags(), VariableFlags::MODIFIED);
    {
        auto state = scene.graph.sound_context.native.state();
        ASSERT_TRUE((*state->sources.try_borrow_mut(read.native()))->stop());
    }
    step(scene);  // reads Stopped back
    EXPECT_TRUE(scene.graph.is_valid_handle(handle));
    LogCapture log;
    step(scene);  // a dead node goes, its source with it
    EXPECT_FALSE(scene.graph.is_valid_handle(handle));
    EXPECT_EQ(log.take(), "[INFO]: Native sound source was removed for node: Horn\n");
    EXPECT_EQ(scene.graph.sound_context.native.state()->sources.alive_count(), 0u);
}

TEST_F(SoundNodeTest, BuffersThatCannotServeByTable) {
    struct Row {
        const char* what;
        std::function<std::optional<SoundBufferResource>()> buffer;
        std::string validation;  // "" when valid
        std::string log_start;   // what the first update logs
    };
    const std::vector<Row> rows{
        {"none", [] { return std::nullopt; }, "Sound buffer is not set, the sound won't play!",
         "[INFO]: Native sound source was created for node: Horn"},
        {"loaded", [&] { return horn(); }, "", "[INFO]: Native sound source was created for node: Horn"},
        {"still loading",
         [] {
             return SoundBufferResource(kelvane_resource::UntypedResource::new_pending(
                 kelvane_core::uuid::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
         },
         "", ""},
        {"never requested",
         [] {
             return SoundBufferResource(kelvane_resource::UntypedResource::new_unloaded(
                 kelvane_core::uuid::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
         },
         "Sound buffer is unloaded because it was never requested.",
         "[ERROR]: FATAL: failed to create native sound source for node 'Horn' (buffer state: Unloaded"},
        {"failed without a reason",
         [] {
             return SoundBufferResource(
                 kelvane_resource::UntypedResource::new_load_error("x.wav", kelvane_resource::LoadError()));
         },
         "Sound buffer is failed to load, the reason is unknown!",
         "[ERROR]: FATAL: failed to create native sound source for node 'Horn' (buffer state: LoadError"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Scene scene = Scene::create();
        const NodeHandle handle = add_horn(scene, row.buffer());
        const auto valid = scene.graph[handle]->validate(scene);
        EXPECT_EQ(valid ? std::string() : valid.error(), row.validation);
        LogCapture log;
        step(scene);
        const std::string text = log.take();
        EXPECT_TRUE(text.starts_with(row.log_start)) << text;
        EXPECT_EQ(has_source(scene, handle), row.log_start.starts_with("[INFO]"));
    }
}

TEST_F(SoundNodeTest, AMissingFileIsLoggedOnceAndTheNodeStaysSilentUntilItsBufferIsSetAgain) {
    Scene scene = Scene::create();
    const NodeHandle handle = add_horn(scene, missing());
    const auto valid = scene.graph[handle]->validate(scene);
    ASSERT_FALSE(valid);
    EXPECT_TRUE(valid.error().starts_with("Sound buffer is failed to load. Reason: ")) << valid.error();
    std::string text;
    {
        LogCapture log;
        for (int i = 0; i < 3; ++i) step(scene);
        text = log.take();
    }
    const auto lines = kelvane_core::testing::lines_of(text);
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_TRUE(
        lines[0].starts_with("[ERROR]: FATAL: failed to create native sound source for node 'Horn' "
                             "(buffer state: LoadError, buffer summary: "))
        << lines[0];
    EXPECT_NE(lines[0].find("Reason: BufferFailedToLoad"), std::string::npos) << lines[0];
    EXPECT_FALSE(has_source(scene, handle));
    sound_at(scene, handle).set_buffer(horn());
    LogCapture log;
    step(scene);
    EXPECT_EQ(log.take(), "[INFO]: Native sound source was created for node: Horn\n");
    EXPECT_TRUE(has_source(scene, handle));
}

TEST_F(SoundNodeTest, CopiesAndRemovedNodesOwnNoSource) {
    Scene scene = Scene::create();
    const NodeHandle handle = add_horn(scene, horn());
    step(scene);
    const node::Node copy = scene.graph[handle];
    EXPECT_TRUE(copy.cast<Sound>()->native().is_none());
    EXPECT_EQ(*copy.cast<Sound>()->gain, 0.5f);
    EXPECT_EQ(copy.cast<Sound>()->gain.flags(), VariableFlags::MODIFIED);
    // A source whose state was replaced from outside counts as none: the
    // next update makes a new one.
    scene.graph.sound_context.native.state()->sources = {};
    step(scene);
    EXPECT_TRUE(has_source(scene, handle));
    LogCapture log;
    scene.graph.remove_node(handle);
    EXPECT_EQ(log.take(), "[INFO]: Native sound source was removed for node: Horn\n");
    EXPECT_EQ(scene.graph.sound_context.native.state()->sources.alive_count(), 0u);
}

TEST(SoundPlaybackTime, SecondsBecomeDurationsSaturating) {
    const struct {
        float seconds;
        std::chrono::nanoseconds expected;
    } rows[] = {
        {1.5f, std::chrono::milliseconds(1500)},
        {0.0f, std::chrono::nanoseconds(0)},
        {-3.0f, std::chrono::nanoseconds(0)},
        {std::numeric_limits<float>::quiet_NaN(), std::chrono::nanoseconds(0)},
        {1e30f, std::chrono::nanoseconds::max()},
        {std::numeric_limits<float>::infinity(), std::chrono::nanoseconds::max()},
    };
    for (const auto& row : rows) EXPECT_EQ(playback_duration(row.seconds), row.expected) << row.seconds;
}

TEST(ListenerNode, WritesItsPoseAsRowsSideUpLookWhileEnabled) {
    Scene scene = Scene::create();
    const NodeHandle ear = listener::ListenerBuilder(BaseBuilder().with_name("Ear")).build(scene.graph);
    auto& transform = scene.graph[ear].base_mut().local_transform_mut();
    transform.set_local_position({4.0f, 5.0f, 6.0f});
    // A quarter turn about Y: the look axis (+Z) turns to +X.
    transform.set_local_rotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
    scene.update({1, 1}, 0.0f, {});
    {
        auto state = scene.graph.sound_context.native.state();
        const glm::mat3 basis = state->listener.basis;
        const glm::vec3 side = glm::vec3(basis[0][0], basis[1][0], basis[2][0]);
        const glm::vec3 up = glm::vec3(basis[0][1], basis[1][1], basis[2][1]);
        const glm::vec3 look = glm::vec3(basis[0][2], basis[1][2], basis[2][2]);
        EXPECT_NEAR(glm::distance(look, glm::vec3(1, 0, 0)), 0.0f, 1e-6f);
        EXPECT_NEAR(glm::distance(up, glm::vec3(0, 1, 0)), 0.0f, 1e-6f);
        EXPECT_NEAR(glm::distance(side, glm::cross(look, up)), 0.0f, 1e-6f);
        EXPECT_EQ(state->listener.position, glm::vec3(4.0f, 5.0f, 6.0f));
        state->listener.position = glm::vec3(0.0f);
    }
    scene.graph[ear].base_mut().set_enabled(false);
    scene.update({1, 1}, 0.0f, {});
    EXPECT_EQ(scene.graph.sound_context.native.state()->listener.position, glm::vec3(0.0f));
    const listener::Listener& node = *scene.graph[ear].cast<listener::Listener>();
    EXPECT_EQ(node.local_bounding_box(), kelvane_math::AxisAlignedBoundingBox::from_min_max({}, {}));
    EXPECT_EQ(node.summary().find("Ear<sound::listener::Listener>") != std::string::npos, true);
}

TEST(SoundReflection, SixteenFieldsWithTheirLimitsAndDocsByTable) {
    struct Row {
        const char* name;
        const char* display;
        std::optional<double> min;
        std::optional<double> max;
        std::optional<double> step;
        const char* doc_start;
    };
    const std::vector<Row> rows{
        {"base", "Base", {}, {}, {}, ""},
        {"buffer", "Buffer", {}, {}, {}, ""},
        {"play_once", "Play Once", {}, {}, {}, ""},
        {"gain", "Gain", 0.0, {}, 0.05, ""},
        {"panning", "Panning", -1.0, 1.0, 0.05, ""},
        {"status", "Status", {}, {}, {}, ""},
        {"looping", "Looping", {}, {}, {}, ""},
        {"pitch", "Pitch", 0.0, {}, 0.05, ""},
        {"radius", "Radius", 0.0, {}, 0.05, ""},
        {"max_distance", "Max Distance", 0.0, {}, 0.05, ""},
        {"rolloff_factor", "Rolloff Factor", 0.0, {}, 0.05, ""},
        {"lowpass_cutoff_hz", "Lowpass Cutoff Hz", {}, {}, {}, " Per-source low-pass cutoff in Hz."},
        {"reverb_send",
         "Reverb Send",
         {},
         {},
         {},
         " Aux reverb-bus send level. 1.0 = full send, 0.0 = dry only."},
        {"playback_time", "Playback Time", 0.0, {}, {}, ""},
        {"spatial_blend", "Spatial Blend", {}, {}, {}, ""},
        {"audio_bus", "Audio Bus", {}, {}, {}, " A name of a sound effect to which the sound will attach to"},
    };
    Sound sound;
    const kr::Ref view = kr::Ref::of(sound);
    EXPECT_EQ(view.type_name(), "kelvane_impl::scene::sound::Sound");
    EXPECT_EQ(view.doc(), " Sound source.");
    EXPECT_EQ(view.assembly_name(), "kelvane-impl");
    std::vector<kr::FieldMetadata> fields;
    view.fields_ref([&](std::span<const kr::FieldRef> all) {
        for (const auto& field : all) fields.push_back(*field.metadata);
    });
    ASSERT_EQ(fields.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(fields[i].name, rows[i].name);
        EXPECT_EQ(fields[i].display_name, rows[i].display);
        EXPECT_EQ(fields[i].min_value, rows[i].min);
        EXPECT_EQ(fields[i].max_value, rows[i].max);
        EXPECT_EQ(fields[i].step, rows[i].step);
        EXPECT_TRUE(fields[i].doc.starts_with(rows[i].doc_start));
        EXPECT_EQ(fields[i].doc.empty(), std::string_view(rows[i].doc_start).empty());
    }

    listener::Listener ear;
    const kr::Ref ear_view = kr::Ref::of(ear);
    EXPECT_EQ(ear_view.type_name(), "kelvane_impl::scene::sound::listener::Listener");
    EXPECT_EQ(ear_view.assembly_name(), "kelvane-impl");
    // Four paragraphs.
    std::size_t breaks = 0;
    for (std::size_t at = ear_view.doc().find("\n\n"); at != std::string_view::npos;
         at = ear_view.doc().find("\n\n", at + 2))
        ++breaks;
    EXPECT_EQ(breaks, 3u);
    std::vector<std::string> names;
    ear_view.fields_ref([&](std::span<const kr::FieldRef> all) {
        for (const auto& field : all) names.push_back(std::string(field.metadata->display_name));
    });
    EXPECT_EQ(names, std::vector<std::string>{"Base"});
}

}  // namespace kelvane_impl::scene::sound::sound_tests
