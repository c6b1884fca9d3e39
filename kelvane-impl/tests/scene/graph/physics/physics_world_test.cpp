// The 3D and 2D physics worlds: their saved form and reflection, the step
// (time step choice, disabled worlds, broken settings), the sets' removal
// rules, and the 2D pose of a global transform.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/variable/flags.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/dim2/physics/physics_world.hpp"
#include "kelvane-impl/scene/graph/physics/physics_world.hpp"
#include "kelvane-impl/scene/graph/physics/rotation_extraction.hpp"

namespace kelvane_impl::scene::graph::physics {
namespace {

namespace kv = kelvane_core::visitor;
namespace d2 = kelvane_impl::scene::dim2::physics;
using kelvane_core::variable::VariableFlags;
using namespace kelvane_core::reflect;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

std::string world_text_of(const kv::Visitor& writer) {
    auto text = writer.save_ascii_to_string();
    EXPECT_TRUE(text.has_value());
    return text ? std::string(text->begin(), text->end()) : std::string{};
}

kv::Visitor reader_of(const std::string& text) {
    auto reader = kv::Visitor::load_from_memory(std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_TRUE(reader.has_value());
    return reader ? std::move(*reader) : kv::Visitor{};
}

IntegrationParameters with(void (*change)(IntegrationParameters&)) {
    IntegrationParameters p;
    change(p);
    return p;
}

template <class World>
std::string saved(World& world, std::string_view name) {
    kv::Visitor writer;
    EXPECT_TRUE(kv::visit(world, name, writer).has_value());
    return world_text_of(writer);
}

void cut(std::string& text, std::string_view what) {
    const auto at = text.find(what);
    ASSERT_NE(at, std::string::npos) << what << " in\n" << text;
    text.erase(at, what.size());
}

TEST(PhysicsWorldSaved, ANewWorldWritesItsThreeSettings) {
    PhysicsWorld world;
    const std::string text = saved(world, "PhysicsWorld");
    for (const char* expected :
         {"Enabled[Value<bool:true>Flags<u8:1>]", "Dt[IsSome<u8:0>]", "MinCcdDt<f32:0.00016666668>",
          "AllowedLinearError<f32:0.002>", "NumSolverIterations<u64:4>", "NumInternalPgsIterations<u64:1>",
          "MinIslandSize<u32:128>", "MaxCcdSubsteps<u32:4>", "LengthUnit<f32:1>",
          "NumInternalStabilizationIterations<u64:4>", "Gravity[Value<vec3f32:0; -9.81; 0>Flags<u8:1>]"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
    EXPECT_LT(text.find("Enabled"), text.find("IntegrationParameters"));
    EXPECT_LT(text.find("IntegrationParameters"), text.find("Gravity"));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(world.integration_parameters->min_ccd_dt), 0x392EC33Fu);

    d2::PhysicsWorld world2d;
    const std::string text2d = saved(world2d, "PhysicsWorld2D");
    EXPECT_NE(text2d.find("Gravity[Value<vec2f32:0; -9.81>Flags<u8:1>]"), std::string::npos) << text2d;
    EXPECT_NE(text2d.find("NumInternalStabilizationIterations<u64:4>"), std::string::npos) << text2d;
}

TEST(PhysicsWorldSaved, ReadsBackEqualWithFlags) {
    PhysicsWorld world;
    world.enabled.set_value_and_mark(false);
    world.gravity.set_value_and_mark({1.0f, -3.0f, 0.5f});
    world.integration_parameters.set_value_and_mark(with([](IntegrationParameters& p) {
        p.dt = 0.02f;
        p.length_unit = 2.0f;
    }));
    world.integration_parameters.set_flags(VariableFlags::NONE);
    kv::Visitor reader = reader_of(saved(world, "PhysicsWorld"));
    PhysicsWorld loaded;
    ASSERT_TRUE(kv::visit(loaded, "PhysicsWorld", reader).has_value());
    EXPECT_EQ(*loaded.enabled, false);
    EXPECT_EQ(*loaded.gravity, glm::vec3(1.0f, -3.0f, 0.5f));
    EXPECT_EQ(loaded.enabled.flags(), VariableFlags::MODIFIED) << "NEED_SYNC is never saved";
    EXPECT_EQ(*loaded.integration_parameters, IntegrationParameters{})
        << "an unmodified setting is not written";

    d2::PhysicsWorld world2d;
    world2d.gravity.set_value_and_mark({0.0f, -1.62f});
    world2d.integration_parameters.set_value_and_mark(
        with([](IntegrationParameters& p) { p.num_solver_iterations = 9; }));
    kv::Visitor reader2d = reader_of(saved(world2d, "PhysicsWorld2D"));
    d2::PhysicsWorld loaded2d;
    ASSERT_TRUE(kv::visit(loaded2d, "PhysicsWorld2D", reader2d).has_value());
    EXPECT_EQ(*loaded2d.gravity, glm::vec2(0.0f, -1.62f));
    EXPECT_EQ(*loaded2d.integration_parameters, *world2d.integration_parameters);
    EXPECT_EQ(loaded2d.integration_parameters.flags(), VariableFlags::MODIFIED);
}

TEST(PhysicsWorldSaved, MissingLengthUnitKeepsOneAndMissingGravityFails) {
    PhysicsWorld world;
    world.integration_parameters.set_value_and_mark(
        with([](IntegrationParameters& p) { p.num_solver_iterations = 7; }));
    std::string text = saved(world, "PhysicsWorld");
    cut(text, "LengthUnit<f32:1>");
    {
        kv::Visitor reader = reader_of(text);
        PhysicsWorld loaded;
        loaded.integration_parameters.get_value_mut_silent().length_unit = 1.0f;
        ASSERT_TRUE(kv::visit(loaded, "PhysicsWorld", reader).has_value());
        EXPECT_EQ(loaded.integration_parameters->length_unit, 1.0f);
        EXPECT_EQ(loaded.integration_parameters->num_solver_iterations, 7u) << "the other fields are read";
    }
    // A world region with everything but its gravity.
    kv::Visitor writer;
    {
        auto region = writer.enter_region("PhysicsWorld");
        ASSERT_TRUE(kv::visit(world.enabled, "Enabled", writer).has_value());
        ASSERT_TRUE(kv::visit(world.integration_parameters, "IntegrationParameters", writer).has_value());
    }
    kv::Visitor reader = reader_of(world_text_of(writer));
    PhysicsWorld loaded;
    EXPECT_FALSE(kv::visit(loaded, "PhysicsWorld", reader).has_value());
}

TEST(PhysicsWorldReflection, NamesLimitsAndMarking) {
    PhysicsWorld world;
    Ref view = Ref::of(world);
    EXPECT_EQ(view.type_name(), "kelvane_impl::scene::graph::physics::PhysicsWorld");
    EXPECT_EQ(view.assembly_name(), "kelvane-impl");
    std::vector<std::string> names;
    view.fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& f : fields)
            names.push_back(std::string(f.name()) + "/" + std::string(f.metadata->display_name));
    });
    EXPECT_EQ(names,
              (std::vector<std::string>{"enabled/Enabled", "integration_parameters/Integration Parameters",
                                        "gravity/Gravity"}));

    IntegrationParameters parameters;
    const std::vector<std::string> expected = {"Dt",
                                               "Min Ccd Dt",
                                               "Allowed Linear Error",
                                               "Normalized Max Corrective Velocity",
                                               "Prediction Distance",
                                               "Num Solver Iterations",
                                               "Num Internal Pgs Iterations",
                                               "Min Island Size",
                                               "Max Ccd Substeps",
                                               "Warmstart Coefficient",
                                               "Length Unit",
                                               "Num Internal Stabilization Iterations"};
    std::vector<std::string> displays;
    int lower_limits = 0;
    Ref::of(parameters).fields_ref([&](std::span<const FieldRef> fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            displays.emplace_back(fields[i].metadata->display_name);
            const bool limited = fields[i].metadata->min_value == 0.0;
            EXPECT_EQ(limited, i < 9) << fields[i].name();
            lower_limits += limited ? 1 : 0;
        }
    });
    EXPECT_EQ(displays, expected);
    EXPECT_EQ(lower_limits, 9);

    Mut::of(world).set_field("gravity", ReflectBox::make<glm::vec3>(glm::vec3(0.0f, -1.0f, 0.0f)),
                             [](SetFieldResult result) { EXPECT_TRUE(result.has_value()); });
    EXPECT_EQ(*world.gravity, glm::vec3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(world.gravity.flags(), VariableFlags::MODIFIED | VariableFlags::NEED_SYNC);
}

TEST(PhysicsWorldReflection, ACloneKeepsSettingsAndFlagsButNoBody) {
    PhysicsWorld world;
    world.gravity.set_value_and_mark({0.0f, -2.0f, 0.0f});
    world.enabled.set_flags(VariableFlags::NONE);
    world.bodies().insert({});
    auto clone = Ref::of(world).try_clone_box();
    ASSERT_TRUE(clone.has_value());
    auto copy = take<PhysicsWorld>(std::move(*clone));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy->gravity, glm::vec3(0.0f, -2.0f, 0.0f));
    EXPECT_EQ(copy->gravity.flags(), world.gravity.flags());
    EXPECT_EQ(copy->enabled.flags(), VariableFlags::NONE);
    EXPECT_EQ(copy->bodies().len(), 0u);
    EXPECT_EQ(world.bodies().len(), 1u);
}

// One free body of mass 1 at rest in each world, stepped once.
struct Stepped {
    float vy3;
    float vy2;
    PhysicsPerformanceStatistics stats3;
    PhysicsPerformanceStatistics stats2;
    std::string log;
};

Stepped step_both(std::optional<float> dt, bool enabled, bool advance_time, float gravity_y, float engine_dt,
                  int steps = 1) {
    kelvane_core::testing::StdoutCapture capture;
    PhysicsWorld world;
    d2::PhysicsWorld world2d;
    world.integration_parameters.get_value_mut_silent().dt = dt;
    world2d.integration_parameters.get_value_mut_silent().dt = dt;
    *&world.enabled.get_value_mut_silent() = enabled;
    world2d.enabled.get_value_mut_silent() = enabled;
    world.gravity.get_value_mut_silent().y = gravity_y;
    world2d.gravity.get_value_mut_silent().y = gravity_y;
    const auto body = world.bodies().insert({});
    const auto body2d = world2d.bodies().insert({});
    for (int i = 0; i < steps; ++i) {
        world.step(engine_dt, advance_time);
        world2d.update(engine_dt, advance_time);
    }
    Stepped out{world.bodies().get(body)->lin_vel().y, world2d.bodies().get(body2d)->lin_vel().y,
                world.performance_statistics, world2d.performance_statistics, capture.take()};
    EXPECT_TRUE(std::isfinite(world.bodies().get(body)->translation().y));
    EXPECT_TRUE(std::isfinite(world2d.bodies().get(body2d)->translation().y));
    EXPECT_FLOAT_EQ(world.bodies().get(body)->mass(), 1.0f);
    EXPECT_FLOAT_EQ(world2d.bodies().get(body2d)->mass(), 1.0f);
    return out;
}

TEST(PhysicsWorldStep, TimeStepAndSwitches) {
    const struct {
        const char* name;
        std::optional<float> dt;
        bool enabled;
        bool advance_time;
        float vy;
    } cases[] = {
        {"engine step", std::nullopt, true, true, -9.81f / 60.0f},
        {"dt 0 means the engine step", 0.0f, true, true, -9.81f / 60.0f},
        {"own dt", 0.02f, true, true, -0.1962f},
        {"time frozen", std::nullopt, true, false, 0.0f},
        {"disabled", 0.02f, false, true, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Stepped s = step_both(c.dt, c.enabled, c.advance_time, -9.81f, 1.0f / 60.0f);
        EXPECT_NEAR(s.vy3, c.vy, 1e-5f);
        EXPECT_NEAR(s.vy2, c.vy, 1e-5f);
        EXPECT_GT(s.stats3.step_time.count(), 0);
        EXPECT_GT(s.stats2.step_time.count(), 0);
        EXPECT_EQ(s.stats3.total_ray_cast_time.count(), 0);
        EXPECT_EQ(s.stats2.total_ray_cast_time.count(), 0);
        EXPECT_EQ(s.log, "");
    }
}

TEST(PhysicsWorldStep, BrokenSettingsKeepBodiesFiniteAndWarnOnce) {
    const struct {
        const char* name;
        std::optional<float> dt;
        float gravity_y;
        std::string warning;
    } cases[] = {
        {"NaN dt", nan, -9.81f, "[WARNING]: Physics world stepped by 0: time step nan is not finite\n"},
        {"negative dt", -1.0f, -9.81f, "[WARNING]: Physics world stepped by 0: time step -1 is negative\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Stepped s = step_both(c.dt, true, true, c.gravity_y, 1.0f / 60.0f, 3);
        EXPECT_EQ(s.vy3, 0.0f);
        EXPECT_EQ(s.vy2, 0.0f);
        EXPECT_EQ(s.log, c.warning + c.warning) << "once per world";
    }
    const Stepped s = step_both(std::nullopt, true, true, nan, 1.0f / 60.0f, 3);
    EXPECT_EQ(s.vy3, 0.0f);
    EXPECT_EQ(s.vy2, 0.0f);
    EXPECT_EQ(s.log,
              "[WARNING]: Physics world not stepped: gravity (0, nan, 0) is not finite\n"
              "[WARNING]: Physics world not stepped: gravity (0, nan) is not finite\n");
}

TEST(PhysicsWorldSets, RemovingABodyTakesItsCollidersAndJoints) {
    using NodeHandle = kelvane_core::pool::Handle<node::Node>;
    {
        PhysicsWorld world;
        auto a = world.bodies().insert({.user_data = UserData::of_handle({3, 7})});
        auto b = world.bodies().insert({});
        ColliderDesc ball;
        ball.shape = BallShape{0.5f};
        auto c = world.colliders().insert_with_parent(ball, a);
        auto d = world.colliders().insert_with_parent({}, b);
        auto j = world.impulse_joints().insert(a, b, {});
        world.impulse_joints().map().insert(NodeHandle(4, 1), j);
        EXPECT_EQ(world.bodies().get(a)->user_data(), (UserData{(std::uint64_t{7} << 32) | 3, 0}));
        EXPECT_NEAR(world.bodies().get(a)->mass(), 1.0f + 4.0f / 3.0f * 3.14159265f * 0.125f, 1e-4f);
        ASSERT_TRUE(world.bodies().remove(a));
        EXPECT_FALSE(world.colliders().contains(c));
        EXPECT_TRUE(world.colliders().contains(d));
        EXPECT_FALSE(world.impulse_joints().contains(j));
        EXPECT_EQ(world.impulse_joints().map().joint_of(NodeHandle(4, 1)), nullptr);
        EXPECT_FALSE(world.bodies().remove(a)) << "stale";
        EXPECT_FALSE(world.colliders().remove(c));
        EXPECT_FALSE(world.bodies().remove(RigidBodyHandle::invalid()));
        auto reused = world.bodies().insert({});
        EXPECT_EQ(reused.index, a.index);
        EXPECT_FALSE(world.bodies().get(a).has_value()) << "a reused slot is not the old body";
        EXPECT_EQ(world.bodies().len(), 2u);
        world.step(1.0f / 60.0f, true);
    }
    {
        d2::PhysicsWorld world;
        auto a = world.bodies().insert({});
        auto b = world.bodies().insert({});
        auto c = world.colliders().insert_with_parent({}, a);
        auto d = world.colliders().insert_with_parent({}, b);
        d2::ImpulseJointDesc weld;
        weld.locked_axes = d2::joint_axis::all;
        auto j = world.impulse_joints().insert(a, b, weld);
        ASSERT_TRUE(world.impulse_joints().contains(j));
        world.impulse_joints().map().insert(NodeHandle(4, 1), j);
        EXPECT_NEAR(world.bodies().get(a)->mass(), 2.0f, 1e-5f);
        ASSERT_TRUE(world.bodies().remove(a));
        EXPECT_FALSE(world.colliders().contains(c));
        EXPECT_TRUE(world.colliders().contains(d));
        EXPECT_FALSE(world.impulse_joints().contains(j));
        EXPECT_EQ(world.impulse_joints().map().joint_of(NodeHandle(4, 1)), nullptr);
        EXPECT_FALSE(world.bodies().remove(a));
        EXPECT_FALSE(world.impulse_joints().remove(j));
        EXPECT_FALSE(world.bodies().get(d2::RigidBodyHandle::invalid()).has_value());
        world.update(1.0f / 60.0f, true);
    }
}

TEST(Pose2D, FromAScaledRotatedTranslatedTransform) {
    const float angle = glm::radians(30.0f);
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    m = glm::rotate(m, angle, glm::vec3(0.0f, 0.0f, 1.0f));
    m = glm::scale(m, glm::vec3(2.0f));
    const d2::Pose2 pose = d2::pose_from_global_transform(m);
    EXPECT_NEAR(pose.translation.x, 1.0f, 1e-5f);
    EXPECT_NEAR(pose.translation.y, 2.0f, 1e-5f);
    EXPECT_NEAR(pose.angle, angle, 1e-5f);
}

TEST(Pose2D, RotationExtractionEndsOnAMirroredMatrix) {
    const glm::mat3 mirrored(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
    const glm::mat3 skewed_mirror =
        mirrored * glm::mat3(glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(1, 1, 0)));
    for (const glm::mat3& block : {mirrored, skewed_mirror}) {
        const RotationExtraction result = extract_rotation(block);
        EXPECT_LE(result.iterations, 16);
        EXPECT_NEAR(glm::determinant(result.rotation), 1.0f, 1e-4f);
        const glm::mat3 should_be_identity = glm::transpose(result.rotation) * result.rotation;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(should_be_identity[c][r], c == r ? 1.0f : 0.0f, 1e-4f);
    }
}

}  // namespace
}  // namespace kelvane_impl::scene::graph::physics
