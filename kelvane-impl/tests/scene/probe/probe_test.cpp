// Reflection probes by example: the capture schedule frame by frame, the
// resolution setter and its range, clones sharing the cube, the saved form
// with its optional entries, and reflection.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"

namespace kelvane_impl::scene::probe::tests {

namespace kv = kelvane_core::visitor;
namespace kr = kelvane_core::reflect;
using base::BaseBuilder;
using kelvane_core::variable::VariableFlags;

// What each of `frames` frames draws: the graph's update, then the
// renderer's schedule; -1 for nothing, 6 for all faces, else the face.
std::vector<int> frames_of(const ReflectionProbe& probe, ReflectionProbe& node, int frames, float dt) {
    std::vector<int> drawn;
    for (int frame = 0; frame < frames; ++frame) {
        node.request_capture_if_due();
        const FacesDue due = schedule_capture(probe, dt);
        drawn.push_back(due.count == 0 ? -1 : due.count == 6 ? 6 : static_cast<int>(due.first));
    }
    return drawn;
}

ReflectionProbe face_each_frame(float faces_per_second) {
    return ReflectionProbeBuilder(BaseBuilder())
        .with_update_mode(UpdateMode::FaceEachFrame)
        .with_faces_per_second(faces_per_second)
        .build_probe();
}

TEST(ProbeSchedule, FramesByTable) {
    const struct {
        const char* name;
        ReflectionProbe probe;
        int frames;
        float dt;
        std::vector<int> drawn;
    } cases[] = {
        {"once: captured in the first frame only",
         ReflectionProbeBuilder(BaseBuilder()).build_probe(),
         4,
         1.0f / 60,
         {6, -1, -1, -1}},
        {"each frame: every face every frame",
         ReflectionProbeBuilder(BaseBuilder()).with_update_mode(UpdateMode::EachFrame).build_probe(),
         3,
         0.5f,
         {6, 6, 6}},
        {"120 a second at 60 frames: a face a frame",
         face_each_frame(120.0f),
         8,
         1.0f / 60,
         {0, 1, 2, 3, 4, 5, 0, 1}},
        {"1 a second at a quarter second: every fourth frame",
         face_each_frame(1.0f),
         12,
         0.25f,
         {0, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3}},
        {"0 a second: face 0 once, paid by the first budget",
         face_each_frame(0.0f),
         5,
         1.0f / 60,
         {0, -1, -1, -1, -1}},
        {"a step back in time adds nothing", face_each_frame(120.0f), 3, -1.0f, {0, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReflectionProbe probe = c.probe;
        EXPECT_EQ(frames_of(probe, probe, c.frames, c.dt), c.drawn);
    }
}

TEST(ProbeSchedule, BudgetAndMipChainOfAFaceEachFrameProbe) {
    ReflectionProbe probe = face_each_frame(120.0f);
    probe.request_capture_if_due();
    EXPECT_EQ(schedule_capture(probe, 1.0f / 60), (FacesDue{0, 1}));
    // 1 + 120 / 60 = 3 faces owed; one drawn, the rest capped at 1.
    EXPECT_EQ(probe.face_budget, 1.0f);
    EXPECT_TRUE(probe.updated);
    EXPECT_TRUE(take_mipmaps_due(probe));  // the first face after creation
    EXPECT_FALSE(take_mipmaps_due(probe));
    for (int face = 1; face < 6; ++face) {
        probe.request_capture_if_due();
        EXPECT_EQ(schedule_capture(probe, 1.0f / 60), (FacesDue{static_cast<std::size_t>(face), 1}));
        EXPECT_EQ(probe.mipmaps_due, face == 5);  // after the sixth face
    }

    ReflectionProbe idle = face_each_frame(0.0f);
    idle.request_capture_if_due();
    (void)schedule_capture(idle, 0.1f);
    EXPECT_EQ(idle.face_budget, 0.0f);

    ReflectionProbe disabled = ReflectionProbeBuilder(BaseBuilder().with_enabled(false)).build_probe();
    disabled.base.global_enabled = false;
    EXPECT_EQ(schedule_capture(disabled, 0.1f), FacesDue{});
    EXPECT_FALSE(disabled.updated);
}

TEST(ProbeResolution, SettingItByNameMakesANewCubeAndANewCapture) {
    ReflectionProbe probe = ReflectionProbeBuilder(BaseBuilder()).build_probe();
    (void)frames_of(probe, probe, 2, 0.1f);
    const auto old_cube = probe.render_target;
    const ReflectionProbe clone = probe;
    EXPECT_EQ(clone.render_target, old_cube);

    probe.resolution.set_flags(VariableFlags::NONE);
    std::optional<std::uint64_t> previous;
    kr::Mut::of(probe).set_field("resolution", kr::ReflectBox::make<std::uint64_t>(256),
                                 [&](kr::SetFieldResult result) {
                                     ASSERT_TRUE(result.has_value());
                                     previous = *kr::take<std::uint64_t>(std::move(*result));
                                 });
    EXPECT_EQ(previous, 512u);
    EXPECT_EQ(*probe.resolution, 256u);
    EXPECT_EQ(probe.resolution.flags(), VariableFlags::MODIFIED | VariableFlags::NEED_SYNC);
    EXPECT_NE(probe.render_target, old_cube);
    EXPECT_EQ(clone.render_target, old_cube);
    EXPECT_EQ(probe.render_target.data_ref()->kind(),
              kelvane_texture::TextureKind(kelvane_texture::texture_kind::Cube{256}));
    EXPECT_TRUE(probe.render_target.data_ref()->is_render_target());
    // Captured again in the next frame, then left alone.
    EXPECT_EQ(frames_of(probe, probe, 2, 0.1f), (std::vector<int>{6, -1}));

    bool refused = false;
    kr::Mut::of(probe).set_field("resolution", kr::ReflectBox::make<float>(256.0f),
                                 [&](kr::SetFieldResult result) { refused = !result.has_value(); });
    EXPECT_TRUE(refused);
}

TEST(ProbeResolution, ValuesOutsideTheRangeAreRefusedWithAWarning) {
    const struct {
        std::uint64_t value;
        const char* warning;
    } cases[] = {
        {0, "[WARNING]: Reflection probe resolution 0 is outside 1..16384; kept 512.\n"},
        {4294967312ull, "[WARNING]: Reflection probe resolution 4294967312 is outside 1..16384; kept 512.\n"},
        {16385, "[WARNING]: Reflection probe resolution 16385 is outside 1..16384; kept 512.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ReflectionProbe probe;
        const auto cube = probe.render_target;
        kelvane_core::testing::StdoutCapture capture;
        const std::uint64_t handed_back = probe.set_resolution(c.value);
        const std::string log = capture.take();
        EXPECT_EQ(handed_back, c.value);
        EXPECT_EQ(log, c.warning);
        EXPECT_EQ(*probe.resolution, 512u);
        EXPECT_EQ(probe.render_target, cube);
    }
}

// The probe's stored tree.
std::vector<std::uint8_t> saved(ReflectionProbe& probe) {
    kv::Visitor writer;
    EXPECT_TRUE(probe.visit("Probe", writer));
    return *writer.save_binary_to_memory();
}

kv::VisitResult load_into(ReflectionProbe& probe, const std::vector<std::uint8_t>& bytes) {
    auto reader = kv::Visitor::load_from_memory(bytes);
    if (!reader) return kv::fail(std::move(reader.error()));
    return probe.visit("Probe", *reader);
}

TEST(ProbeSavedForm, RoundTripsAndRenewsTheCube) {
    ReflectionProbe written = ReflectionProbeBuilder(BaseBuilder().with_name("Pit lane"))
                                  .with_resolution(128)
                                  .with_z_far(90.0f)
                                  .with_update_mode(UpdateMode::FaceEachFrame)
                                  .with_faces_per_second(30.0f)
                                  .with_rendering_local_position({1, 2, 3})
                                  .with_ambient_lighting_color({1, 2, 3, 4})
                                  .with_environment_lighting_source(EnvironmentLightingSource::AmbientColor)
                                  .build_probe();
    ReflectionProbe read;
    read.updated = true;
    ASSERT_TRUE(load_into(read, saved(written)));
    EXPECT_EQ(*read.resolution, 128u);
    EXPECT_EQ(*read.z_far, 90.0f);
    EXPECT_EQ(*read.update_mode, UpdateMode::FaceEachFrame);
    EXPECT_EQ(*read.faces_per_second, 30.0f);
    EXPECT_EQ(*read.rendering_position, glm::vec3(1, 2, 3));
    EXPECT_EQ(*read.ambient_lighting_color, (kelvane_core::color::Color{1, 2, 3, 4}));
    EXPECT_EQ(*read.environment_lighting_source, EnvironmentLightingSource::AmbientColor);
    EXPECT_EQ(read.base.name().text(), "Pit lane");
    // A fresh cube of the stored side, captured afresh.
    EXPECT_NE(read.render_target, written.render_target);
    EXPECT_EQ(read.render_target.data_ref()->kind(),
              kelvane_texture::TextureKind(kelvane_texture::texture_kind::Cube{128}));
    EXPECT_TRUE(read.need_update);
    EXPECT_FALSE(read.updated);
    EXPECT_TRUE(read.mipmaps_due);
}

TEST(ProbeSavedForm, MissingAndUnreadableEntriesKeepTheirValues) {
    // No "FacesPerSecond" (an older file): 120.
    ReflectionProbe older = ReflectionProbeBuilder(BaseBuilder()).with_faces_per_second(5.0f).build_probe();
    older.faces_per_second.set_flags(VariableFlags::NONE);
    ReflectionProbe read;
    ASSERT_TRUE(load_into(read, saved(older)));
    EXPECT_EQ(*read.faces_per_second, 120.0f);

    // An update mode stored as 3 loads as what the node had.
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Probe");
        auto mode = writer.enter_region("UpdateMode");
        std::uint8_t flags = 1;
        ASSERT_TRUE(kv::visit(flags, "Flags", writer));
        auto value = writer.enter_region("Value");
        std::uint32_t id = 3;
        ASSERT_TRUE(kv::visit(id, "Id", writer));
    }
    ReflectionProbe odd;
    ASSERT_TRUE(load_into(odd, *writer.save_binary_to_memory()));
    EXPECT_EQ(*odd.update_mode, UpdateMode::Once);

    // A stored resolution of 0 is refused and the old one kept.
    ReflectionProbe zero;
    zero.resolution = kelvane_core::variable::InheritableVariable<std::uint64_t>(0);
    const auto bytes = saved(zero);
    ReflectionProbe loaded;
    kelvane_core::testing::StdoutCapture capture;
    ASSERT_TRUE(load_into(loaded, bytes));
    EXPECT_EQ(capture.take(), "[WARNING]: Reflection probe resolution 0 is outside 1..16384; kept 512.\n");
    EXPECT_EQ(*loaded.resolution, 512u);

    // Only a missing probe region fails.
    kv::Visitor empty;
    ReflectionProbe nothing;
    EXPECT_FALSE(load_into(nothing, *empty.save_binary_to_memory()));
}

TEST(ProbeReflection, FieldsLimitsAndTheMenu) {
    const ReflectionProbe probe;
    std::vector<std::string> names;
    std::optional<double> resolution_min;
    kr::Ref::of(probe).fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const auto& field : fields) {
            names.push_back(std::string(field.metadata->name));
            if (field.metadata->name == "resolution") resolution_min = field.metadata->min_value;
            if (field.metadata->name == "update_mode") {
                EXPECT_EQ(field.metadata->doc,
                          " Update mode of the probe. See [`UpdateMode`] docs for more info.");
            }
            if (field.metadata->name == "faces_per_second") {
                EXPECT_EQ(field.metadata->display_name, "Faces Per Second");
            }
        }
    });
    EXPECT_EQ(names, (std::vector<std::string>{"base", "rendering_position", "resolution", "z_near", "z_far",
                                               "update_mode", "faces_per_second", "ambient_lighting_color",
                                               "environment_lighting_source"}));
    EXPECT_EQ(resolution_min, 16.0);
    EXPECT_EQ(*probe.z_near, 0.001f);
    EXPECT_EQ(*probe.z_far, 128.0f);
    EXPECT_TRUE(probe.need_update);

    const auto recipe = ReflectionProbe::constructor();
    EXPECT_EQ(recipe.group, "Light");
    ASSERT_EQ(recipe.variants.size(), 1u);
    EXPECT_EQ(recipe.variants[0].name, "Reflection Probe");
    const node::Node made = recipe.variants[0].constructor();
    EXPECT_EQ(made.base().name().text(), "Reflection Probe");
    EXPECT_EQ(*made.cast<ReflectionProbe>()->z_far, 32.0f);
    EXPECT_EQ(made->id(), *kelvane_core::uuid::Uuid::parse("7e0c138f-e371-4045-bd2c-ff5b165c7ee6"));
}

}  // namespace kelvane_impl::scene::probe::tests
