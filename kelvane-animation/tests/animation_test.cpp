// Track sampling, tracks and signals saved, animations advanced (time,
// signals, root motion), poses recycled, the container saved.

#include <cmath>
#include <numbers>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-animation/tests/support.hpp"

namespace kelvane_animation_tests {
namespace {

using kelvane_animation::AnimationTracksData;
using kelvane_animation::RootMotionSettings;
using kelvane_animation::container::TrackDataContainer;
using kelvane_animation::container::TrackValueKind;
using kelvane_animation::signal::AnimationSignal;
using kelvane_animation::track::Track;
using kelvane_animation::value::BoundValue;
using kelvane_animation::value::TrackValue;
namespace binding = kelvane_animation::value::binding;

constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;

TEST(TrackSampling, ByKind) {
    struct Case {
        const char* what;
        TrackValueKind kind;
        std::vector<float> curves;  // one constant curve per value
        std::optional<TrackValue> expected;
    };
    const Case cases[] = {
        {"real", TrackValueKind::Real, {4.0f}, TrackValue(4.0f)},
        {"vector3 of two curves gives nothing", TrackValueKind::Vector3, {1.0f, 2.0f}, std::nullopt},
        {"vector3 of five curves takes three",
         TrackValueKind::Vector3,
         {1, 2, 3, 4, 5},
         TrackValue(glm::vec3(1, 2, 3))},
        {"vector2", TrackValueKind::Vector2, {1, 2}, TrackValue(glm::vec2(1, 2))},
        {"vector4 of three curves gives nothing", TrackValueKind::Vector4, {1, 2, 3}, std::nullopt},
        {"quaternion is normalised",
         TrackValueKind::UnitQuaternion,
         {0, 0, 0, 2},
         TrackValue(glm::identity<glm::quat>())},
    };
    for (const Case& c : cases) {
        TrackDataContainer container;
        container.kind = c.kind;
        for (float v : c.curves) container.curves.push_back(constant(v));
        EXPECT_EQ(container.fetch(0.5f), c.expected) << c.what;
    }
    TrackDataContainer keyless(TrackValueKind::Real, {kelvane_math::curve::Curve()});
    EXPECT_EQ(keyless.fetch(3.0f), TrackValue(0.0f));
}

TEST(TrackSampling, EulerAnglesTurnAboutXThenYThenZ) {
    const auto euler = [](float a, float b, float c) {
        const TrackDataContainer container(TrackValueKind::UnitQuaternionEuler,
                                           {constant(a), constant(b), constant(c)});
        return std::get<4>(*container.fetch(0.0f));
    };
    const glm::quat both = euler(half_pi, half_pi, 0.0f);
    EXPECT_NEAR(both.x, 0.5f, 1e-6f);
    EXPECT_NEAR(both.y, 0.5f, 1e-6f);
    EXPECT_NEAR(both.z, -0.5f, 1e-6f);
    EXPECT_NEAR(both.w, 0.5f, 1e-6f);
    const glm::vec3 y_turned = both * glm::vec3(0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(y_turned.x, 1.0f, 1e-6f);
    const glm::quat about_z = euler(0.0f, 0.0f, 0.3f);
    EXPECT_NEAR(std::abs(glm::dot(about_z, glm::angleAxis(0.3f, glm::vec3(0, 0, 1)))), 1.0f, 1e-6f);
}

TEST(TracksSavedForm, TracksDataSignalsAndRefusals) {
    AnimationTracksData data;
    data.tracks.push_back(Track(binding::Property{kelvane_core::sstorage::ImmutableString("count"),
                                                  kelvane_animation::value::ValueType::I32},
                                TrackDataContainer(TrackValueKind::Real, {line(0, 10)})));
    data.tracks.push_back(Track(
        binding::Rotation{},
        TrackDataContainer(TrackValueKind::UnitQuaternionEuler, {constant(1), constant(2), constant(3)})));
    AnimationTracksData read;
    read.tracks.resize(5);
    ASSERT_TRUE(round_trip(data, read, "Tracks"));
    EXPECT_EQ(read, data);

    AnimationTracksData empty;
    ASSERT_TRUE(round_trip(empty, read, "Tracks"));
    EXPECT_TRUE(read.tracks.empty());

    const auto bad_kind = saved_bytes([](kelvane_core::visitor::Visitor& w) {
        auto frames = w.enter_region("Frames");
        std::vector<kelvane_math::curve::Curve> curves;
        (void)kelvane_core::visitor::visit(curves, "Curves", w);
        auto kind = w.enter_region("Kind");
        std::uint32_t id = 6;
        (void)kelvane_core::visitor::visit_field(id, "Id", w);
    });
    TrackDataContainer container;
    const auto refused = load_from(bad_kind, container, "Frames");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().as<kelvane_core::visitor::errors::User>().text,
              "Unknown ID for type `TrackValueKind`: `6`");

    AnimationSignal signal{kelvane_core::uuid::Uuid::new_v4(), "step", 0.25f, false};
    AnimationSignal loaded;
    ASSERT_TRUE(round_trip(signal, loaded, "Signal"));
    EXPECT_EQ(loaded, signal);
    EXPECT_TRUE(data.save("/nonexistent/folder/tracks").has_value());
    EXPECT_TRUE(data.can_be_saved());
}

TEST(SignalReflection, SetFieldTakesOnlyTheExactType) {
    using namespace kelvane_core::reflect;
    AnimationSignal signal;
    EXPECT_TRUE(signal.enabled);
    EXPECT_EQ(signal.time, 0.0f);
    bool refused = false;
    Mut::of(signal).set_field("time", ReflectBox::make<double>(2.0),
                              [&](SetFieldResult r) { refused = !r.has_value(); });
    EXPECT_TRUE(refused);
    Mut::of(signal).set_field("time", ReflectBox::make<float>(2.0f), [](SetFieldResult) {});
    EXPECT_EQ(signal.time, 2.0f);
}

// An animation over one object whose position track runs 0 → (0, 0, 2) over one second.
TestAnimation moving_animation(TargetHandle root) {
    TestAnimation animation;
    animation.add_track_with_binding(
        TestBinding(root),
        Track(binding::Position{},
              TrackDataContainer(TrackValueKind::Vector3, {constant(0), constant(0), line(0, 2)})));
    animation.set_time_slice({0.0f, 1.0f});
    return animation;
}

TEST(AnimationAdvance, TimePositionByTable) {
    struct Case {
        const char* what;
        kelvane_core::range::Range<float> slice;
        bool looped;
        float speed;
        float start;
        float dt;
        float expected;
    };
    const Case cases[] = {
        {"default slice stays at 0", {0, 0}, true, 1, 0, 3.7f, 0},
        {"looped wraps forward", {0, 1}, true, 1, 0.5f, 2.75f, 0.25f},
        {"looped wraps backward", {0, 1}, true, -1, 0.2f, 0.45f, 0.75f},
        {"exactly the end stays", {0, 1}, true, 1, 0.5f, 0.5f, 1.0f},
        {"unlooped holds the end", {0, 1}, false, 1, 0.5f, 0.8f, 1.0f},
        {"unlooped holds the start", {0, 1}, false, -1, 0.1f, 0.3f, 0.0f},
        {"zero-length slice away from 0 gives its start", {2, 2}, true, 1, 2, 0.5f, 2.0f},
        {"offset slice wraps", {1, 3}, true, 1, 2.5f, 1.0f, 1.5f},
    };
    for (const Case& c : cases) {
        TestAnimation animation;
        animation.set_loop(c.looped);
        animation.set_time_slice(c.slice);
        animation.set_speed(c.speed);
        animation.set_time_position(c.start);
        animation.advance(c.dt);
        EXPECT_NEAR(animation.time_position(), c.expected, 1e-6f) << c.what;
    }
    TestAnimation defaults;
    EXPECT_EQ(defaults.max_event_capacity(), 32u);
    EXPECT_TRUE(defaults.is_loop());
    EXPECT_TRUE(defaults.is_enabled());
    EXPECT_EQ(defaults.speed(), 1.0f);
    // The slice setter brings the time inside; a reflected write does not.
    TestAnimation moved;
    moved.set_time_slice({0, 1});
    moved.set_time_position(0.5f);
    moved.set_time_slice({0, 0.25f});
    EXPECT_EQ(moved.time_position(), 0.0f);
    kelvane_core::reflect::Mut::of(moved).set_field(
        "time_position", kelvane_core::reflect::ReflectBox::make<float>(7.0f), [](auto) {});
    EXPECT_EQ(moved.time_position(), 7.0f);
}

TEST(AnimationAdvance, SignalsFireWhenPassed) {
    struct Case {
        const char* what;
        float speed;
        float start;
        float dt;
        std::vector<float> signal_times;
        std::vector<bool> signal_enabled;
        std::size_t capacity;
        std::vector<std::string> fired;
    };
    const Case cases[] = {
        {"forward onto the signal", 1, 0.4f, 0.1f, {0.5f}, {true}, 32, {"s0"}},
        {"forward off the signal", 1, 0.5f, 0.1f, {0.5f}, {true}, 32, {}},
        {"backward onto the signal", -1, 0.6f, 0.1f, {0.5f}, {true}, 32, {"s0"}},
        {"backward off the signal", -1, 0.5f, 0.1f, {0.5f}, {true}, 32, {}},
        {"speed 0 fires nothing", 0, 0.5f, 0.1f, {0.5f}, {true}, 32, {}},
        {"a wrap fires up to the unwrapped time", 1, 0.8f, 0.5f, {0.9f, 0.1f}, {true, true}, 32, {"s0"}},
        {"capacity 2 keeps the first two",
         1,
         0.0f,
         0.9f,
         {0.1f, 0.2f, 0.3f},
         {true, true, true},
         2,
         {"s0", "s1"}},
        {"a disabled signal never fires", 1, 0.0f, 0.9f, {0.1f, 0.2f}, {false, true}, 32, {"s1"}},
    };
    for (const Case& c : cases) {
        TestAnimation animation;
        animation.set_time_slice({0, 1});
        animation.set_speed(c.speed);
        animation.set_time_position(c.start);
        animation.set_max_event_capacity(c.capacity);
        for (std::size_t i = 0; i < c.signal_times.size(); ++i) {
            animation.add_signal(AnimationSignal{kelvane_core::uuid::Uuid::new_v4(), "s" + std::to_string(i),
                                                 c.signal_times[i], c.signal_enabled[i]});
        }
        animation.advance(c.dt);
        std::vector<std::string> fired;
        while (auto event = animation.pop_event()) fired.push_back(event->name);
        EXPECT_EQ(fired, c.fired) << c.what;
    }
}

TEST(AnimationPoseUpdate, BoundTracksOnly) {
    const TargetHandle a(1, 1);
    const TargetHandle b(2, 1);
    TestAnimation animation;
    const Track unbound(binding::Scale{},
                        TrackDataContainer(TrackValueKind::Vector3, {constant(1), constant(1), constant(1)}));
    animation.add_track_with_binding(
        TestBinding(a),
        Track(binding::Position{},
              TrackDataContainer(TrackValueKind::Vector3, {constant(1), constant(2), constant(3)})));
    TestBinding disabled(b);
    disabled.enabled = false;
    animation.add_track_with_binding(
        disabled, Track(binding::Scale{}, TrackDataContainer(TrackValueKind::Vector3,
                                                             {constant(1), constant(1), constant(1)})));
    animation.add_track_with_binding(
        TestBinding(a), Track(binding::Scale{}, TrackDataContainer(TrackValueKind::Vector3, {constant(1)})));
    animation.update_pose();
    ASSERT_EQ(animation.pose().poses.size(), 1u);
    const auto* pose = animation.pose().poses.find(a);
    ASSERT_NE(pose, nullptr);
    ASSERT_EQ(pose->values.values.size(), 1u);
    EXPECT_EQ(pose->values.values[0].value, TrackValue(glm::vec3(1, 2, 3)));

    // A track already bound is rebound and appended again.
    Track twice(binding::Rotation{},
                TrackDataContainer(TrackValueKind::UnitQuaternion,
                                   {constant(0), constant(0), constant(0), constant(1)}));
    animation.add_track_with_binding(TestBinding(a), twice);
    animation.add_track_with_binding(TestBinding(b), twice);
    EXPECT_EQ(animation.tracks_data().data_ref()->tracks.size(), 5u);
    EXPECT_EQ(animation.track_bindings().at(twice.id).target, b);

    // A copy shares the tracks, starts empty and with the default capacity.
    animation.set_max_event_capacity(100);
    const TestAnimation copy = animation.clone();
    EXPECT_EQ(copy.max_event_capacity(), 32u);
    EXPECT_TRUE(copy.pose().poses.empty());
    EXPECT_EQ(copy.tracks_data(), animation.tracks_data());
}

TEST(AnimationRootMotion, OneCycleSumsToTheTrackAndTheRootStays) {
    const TargetHandle root(3, 1);
    TestAnimation animation = moving_animation(root);
    animation.set_root_motion_settings(RootMotionSettings<TargetHandle>{root, false, false, false, false});
    float total = 0.0f;
    const float dt = 0.1f;
    // Whole cycles: every delta after the first one of the run adds to 2 per cycle.
    for (int step = 0; step < 30; ++step) {
        animation.update_pose();
        animation.advance(dt);
        ASSERT_TRUE(animation.root_motion().has_value());
        const auto* pose = animation.pose().poses.find(root);
        ASSERT_NE(pose, nullptr);
        EXPECT_EQ(pose->values.values[0].value, TrackValue(glm::vec3(0.0f))) << step;
        if (step >= 10 && step < 20) total += animation.root_motion()->delta_position.z;
    }
    EXPECT_NEAR(total, 2.0f, 1e-5f);

    // Ignoring y keeps the sampled y in the pose and no y in the delta.
    TestAnimation climbing;
    climbing.add_track_with_binding(
        TestBinding(root),
        Track(binding::Position{},
              TrackDataContainer(TrackValueKind::Vector3, {constant(0), line(0, 4), line(0, 2)})));
    climbing.set_time_slice({0.0f, 1.0f});
    climbing.set_time_position(0.5f);
    climbing.set_root_motion_settings(RootMotionSettings<TargetHandle>{root, false, true, false, false});
    climbing.update_pose();
    climbing.advance(0.1f);
    const glm::vec3 kept = std::get<2>(climbing.pose().poses.find(root)->values.values[0].value);
    EXPECT_NEAR(kept.y, 2.0f, 1e-6f);
    EXPECT_EQ(kept.z, 0.0f);
    EXPECT_EQ(climbing.root_motion()->delta_position.y, 0.0f);
    EXPECT_NEAR(climbing.root_motion()->delta_position.z, 1.0f, 1e-6f);

    // Settings naming an object without values: no motion.
    climbing.set_root_motion_settings(RootMotionSettings<TargetHandle>{TargetHandle(9, 1)});
    climbing.update_pose();
    climbing.advance(0.1f);
    EXPECT_EQ(*climbing.root_motion(), kelvane_animation::RootMotion{});
}

TEST(PoseRecycling, ResetCloneIntoAndBlend) {
    const TargetHandle a(1, 1), b(2, 1), c(3, 1);
    const auto position = [](float x) {
        return BoundValue{binding::Position{}, TrackValue(glm::vec3(x, 0, 0))};
    };
    TestPose source;
    source.node_pose_for(a).values.values = {position(1)};
    source.node_pose_for(b).values.values = {position(2)};
    source.root_motion = kelvane_animation::RootMotion{};
    source.root_motion->delta_position = glm::vec3(5.0f);
    TestPose dest;
    dest.node_pose_for(b).values.values = {position(7), position(8)};
    dest.node_pose_for(c).values.values.reserve(16);
    dest.node_pose_for(c).values.values = {position(9)};
    source.clone_into(dest);
    ASSERT_EQ(dest.poses.size(), 2u);
    EXPECT_EQ(dest.poses.find(a)->values.values, source.poses.find(a)->values.values);
    EXPECT_EQ(dest.poses.find(b)->values.values, std::vector<BoundValue>{position(2)});
    EXPECT_EQ(dest.poses.find(c), nullptr);
    ASSERT_EQ(dest.spare.size(), 1u);
    EXPECT_TRUE(dest.spare[0].empty());
    EXPECT_GE(dest.spare[0].capacity(), 16u);
    EXPECT_EQ(dest.root_motion, source.root_motion);

    dest.reset();
    EXPECT_TRUE(dest.poses.empty());
    EXPECT_EQ(dest.spare.size(), 3u);
    EXPECT_TRUE(dest.root_motion.has_value());

    TestPose mine;
    mine.node_pose_for(a).values.values = {position(0)};
    mine.node_pose_for(c).values.values = {position(4)};
    TestPose theirs;
    theirs.node_pose_for(a).values.values = {position(2)};
    theirs.node_pose_for(b).values.values = {position(6)};
    mine.blend_with(theirs, 0.5f);
    EXPECT_EQ(mine.poses.find(a)->values.values, std::vector<BoundValue>{position(1)});
    EXPECT_EQ(mine.poses.find(b)->values.values, std::vector<BoundValue>{position(6)});
    EXPECT_EQ(mine.poses.find(c)->values.values, std::vector<BoundValue>{position(4)});
    EXPECT_EQ(*mine.root_motion, kelvane_animation::RootMotion{});
}

TEST(PoseRecycling, SteadyStateAllocatesNothing) {
    TestAnimation animation;
    for (std::uint32_t i = 0; i < 100; ++i) {
        animation.add_track_with_binding(
            TestBinding(TargetHandle(i + 1, 1)),
            Track(binding::Position{},
                  TrackDataContainer(TrackValueKind::Vector3, {line(0, 1), line(0, 2), line(0, 3)})));
    }
    animation.set_time_slice({0, 1});
    for (int warm_up = 0; warm_up < 3; ++warm_up) {
        animation.update_pose();
        animation.advance(0.016f);
    }
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    for (int frame = 0; frame < 50; ++frame) {
        animation.update_pose();
        animation.advance(0.016f);
    }
    EXPECT_EQ(common::testing::allocations_made_on_this_thread() - before, 0u);
    EXPECT_EQ(animation.pose().poses.size(), 100u);
}

TEST(ContainerSavedForm, KeepsSlotsGenerationsAndFreeStack) {
    TestContainer container;
    TestAnimation walk = moving_animation(TargetHandle(1, 1));
    walk.set_name(kelvane_core::sstorage::ImmutableString("walk"));
    walk.set_root_motion_settings(RootMotionSettings<TargetHandle>{TargetHandle(1, 1), true});
    walk.add_signal(AnimationSignal{kelvane_core::uuid::Uuid::new_v4(), "step", 0.5f, true});
    const auto first = container.add(walk);
    const auto second = container.add(TestAnimation());
    const auto third = container.add(TestAnimation());
    container.pool.free(second);
    container.pool.free(first);
    const auto again = container.add(walk);
    (void)third;
    TestContainer read;
    ASSERT_TRUE(round_trip(container, read, "Animations"));
    ASSERT_EQ(read.pool.record_count(), container.pool.record_count());
    for (std::uint32_t i = 0; i < read.pool.record_count(); ++i) {
        EXPECT_EQ(read.pool.records()[i].generation, container.pool.records()[i].generation) << i;
        EXPECT_EQ(read.pool.object_at(i) == nullptr, container.pool.object_at(i) == nullptr) << i;
    }
    EXPECT_EQ(read.pool.free_stack(), container.pool.free_stack());
    ASSERT_NE(read.try_get(again), nullptr);
    EXPECT_EQ(read.try_get(again)->name(), kelvane_core::sstorage::ImmutableString("walk"));
    EXPECT_EQ(read.try_get(again)->tracks_data().data_ref()->tracks.size(), 1u);
    EXPECT_EQ(read.try_get(first), nullptr);

    // The root motion settings go away when the saved animation had none.
    TestAnimation without;
    TestAnimation with_settings = walk;
    ASSERT_TRUE(round_trip(without, with_settings, "Animation"));
    EXPECT_FALSE(with_settings.root_motion_settings().has_value());

    EXPECT_DEATH((void)round_trip(container, read, "Animations"), "Animation pool must be empty on load!");
}

TEST(AnimationReflection, NamesAndFields) {
    using namespace kelvane_core::reflect;
    TestAnimation animation;
    EXPECT_EQ(Ref::of(animation).type_name(),
              "kelvane_animation::Animation<kelvane_core::pool::Handle<kelvane_animation_tests::Target>>");
    std::vector<std::string> names;
    Ref::of(animation).fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& f : fields) names.push_back(std::string(f.metadata->display_name));
    });
    EXPECT_THAT(names, testing::ElementsAre("Name", "Tracks Data", "Track Bindings", "Time Position",
                                            "Time Slice", "Speed", "Looped", "Enabled", "Signals",
                                            "Root Motion Settings", "Max Event Capacity"));
    TestContainer container;
    EXPECT_EQ(
        Ref::of(container).type_name(),
        "kelvane_animation::AnimationContainer<kelvane_core::pool::Handle<kelvane_animation_tests::Target>>");
    RootMotionSettings<TargetHandle> settings;
    EXPECT_EQ(
        Ref::of(settings).type_name(),
        "kelvane_animation::RootMotionSettings<kelvane_core::pool::Handle<kelvane_animation_tests::Target>>");
}

}  // namespace
}  // namespace kelvane_animation_tests
