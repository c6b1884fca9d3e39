#pragma once
// The 2D rigid-body engine (Box2D) behind the 2D physics world, reached only
// through three sets addressed by native handles: bodies, colliders and
// impulse joints. Nothing of the engine shows outside native_sets.cpp.
//
// What callers may rely on (as for the 3D sets):
// - Handles are generational; removed objects, reused slots and the invalid
//   handle find nothing and remove nothing.
// - Removing a body removes its colliders and every joint that uses it (and
//   the joint's entry in the map).
// - A body with no collider still falls with its own mass; colliders add
//   density × area. Inserting a joint does not wake its bodies.
// - Looking a body up with `get_mut` wakes it; `modify` leaves its sleep as
//   it is, so a pushed property or a queued force need not wake a sleeper.
// - Collision groups decide which pairs touch at all, solver groups which
//   touching pairs push each other; friction and restitution of a contact
//   are combined by the colliders' rules. Sensors never push.
// - Values Box2D would stop the program on (non-finite poses, velocities or
//   damping, negative density, zero-area polygons) never reach it: bodies
//   and colliders are built with them replaced or left out.
// - A position-based kinematic body moves to the next position set on it
//   during the next step, at the velocity that covers the distance in the
//   step; it is placed exactly there after the step.
// - A translation lock pins the body's origin to a fixed anchor with a
//   revolute joint (Box2D has no axis locks); a rotation lock is Box2D's
//   fixed rotation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-impl/scene/graph/physics/coefficient_combine_rule.hpp"
#include "kelvane-impl/scene/graph/physics/integration_parameters.hpp"
#include "kelvane-impl/scene/graph/physics/interaction_groups.hpp"
#include "kelvane-impl/scene/graph/physics/joint_map.hpp"
#include "kelvane-impl/scene/graph/physics/joint_motor.hpp"
#include "kelvane-impl/scene/graph/physics/native_handle.hpp"
#include "kelvane-impl/scene/graph/physics/rigid_body_type.hpp"

namespace kelvane_impl::scene::dim2::physics {

using graph::physics::CoefficientCombineRule;
using graph::physics::IntegrationParameters;
using graph::physics::InteractionGroups;
using graph::physics::JointLimits;
using graph::physics::JointMap;
using graph::physics::JointMotor;
using graph::physics::motor_drive;
using graph::physics::MotorDrive;
using graph::physics::NativeHandle;
using graph::physics::RigidBodyType;
using graph::physics::UserData;

struct RigidBodyTag;
struct ColliderTag;
struct ImpulseJointTag;
using RigidBodyHandle = NativeHandle<RigidBodyTag>;
using ColliderHandle = NativeHandle<ColliderTag>;
using ImpulseJointHandle = NativeHandle<ImpulseJointTag>;

struct RigidBodyDesc {
    RigidBodyType body_type = RigidBodyType::Dynamic;
    glm::vec2 translation{0.0f};
    float angle = 0.0f;            // rad
    glm::vec2 lin_vel{0.0f};       // m/s
    float ang_vel = 0.0f;          // rad/s
    float additional_mass = 1.0f;  // kg, on top of the colliders' mass
    float lin_damping = 0.0f;
    float ang_damping = 0.0f;
    float gravity_scale = 1.0f;
    bool can_sleep = true;
    bool ccd_enabled = false;
    bool translation_locked = false;
    bool rotation_locked = false;
    UserData user_data;
};

struct BallShape {
    float radius = 0.5f;
};
// Its outer size, Box2D's polygon skin included.
struct CuboidShape {
    glm::vec2 half_extents{0.5f};
};
// Box2D has no capsule: two circles joined by a box.
struct CapsuleShape {
    glm::vec2 begin{0.0f};
    glm::vec2 end{0.0f, 1.0f};
    float radius = 0.5f;
};
// A two-sided edge; it has no area and adds no mass.
struct SegmentShape {
    glm::vec2 begin{0.0f};
    glm::vec2 end{0.0f, 1.0f};
};
struct TriangleShape {
    glm::vec2 a{0.0f};
    glm::vec2 b{1.0f, 0.0f};
    glm::vec2 c{0.0f, 1.0f};
};
// Triangles over shared vertices, three indices each; a triangle with a
// broken index or no area is left out.
struct TrimeshShape {
    std::vector<glm::vec2> vertices;
    std::vector<std::uint32_t> indices;
};
using NativeShape =
    std::variant<BallShape, CuboidShape, CapsuleShape, SegmentShape, TriangleShape, TrimeshShape>;

// Whether Box2D can build a polygon of this triangle: finite corners, edges
// longer than its welding distance and an area above its smallest.
bool usable_triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c);
// The same for a box of these half extents.
bool usable_box(glm::vec2 half_extents);

struct ColliderDesc {
    NativeShape shape = CuboidShape{};
    glm::vec2 translation{0.0f};  // relative to the parent body
    float angle = 0.0f;
    float friction = 0.0f;
    float restitution = 0.0f;
    float density = 1.0f;  // kg/m²
    bool is_sensor = false;
    InteractionGroups collision_groups;
    InteractionGroups solver_groups;
    CoefficientCombineRule friction_combine_rule = CoefficientCombineRule::Average;
    CoefficientCombineRule restitution_combine_rule = CoefficientCombineRule::Average;
    UserData user_data;
};

// A 2D rigid placement: the rotation as a unit complex number (re, im),
// then the translation.
struct Frame {
    glm::vec2 position{0.0f};
    glm::vec2 rotation{1.0f, 0.0f};
    bool operator==(const Frame&) const = default;
};

// The three relative motions of a 2D joint, in the joint's frames, as bits
// of an axis set; an axis' index is its bit's position.
namespace joint_axis {
inline constexpr std::uint8_t linear_x = 1;
inline constexpr std::uint8_t linear_y = 2;
inline constexpr std::uint8_t angular = 4;
inline constexpr std::uint8_t all = 7;
}  // namespace joint_axis

// A joint between two bodies, as in 3D (native_sets.hpp in
// scene/graph/physics). Box2D knows three of its forms: both translations
// locked (a revolute joint), Y and the rotation locked (a prismatic one) and
// everything locked (a weld); a description of another form makes no joint.
struct ImpulseJointDesc {
    Frame frame1;
    Frame frame2;
    std::uint8_t locked_axes = 0;
    std::uint8_t limit_axes = 0;
    std::uint8_t motor_axes = 0;
    std::array<JointLimits, 3> limits{};
    std::array<JointMotor, 3> motors{};
    bool contacts_enabled = true;
    bool operator==(const ImpulseJointDesc&) const = default;
};

namespace detail {
struct Engine;
}

class RigidBodyView {
public:
    glm::vec2 translation() const;
    float angle() const;
    glm::vec2 lin_vel() const;
    float ang_vel() const;
    float mass() const;
    RigidBodyType body_type() const;
    UserData user_data() const;
    std::size_t collider_count() const;
    bool is_sleeping() const;
    float additional_mass() const;   // kg
    glm::vec2 world_center() const;  // centre of mass
    bool translation_locked() const;
    bool rotation_locked() const;
    bool ccd_enabled() const;
    bool can_sleep() const;
    float gravity_scale() const;
    // The pose a position-based kinematic body moves to in the next step:
    // the current one while none is set.
    glm::vec2 next_translation() const;
    float next_angle() const;

    // Wakes the body when the value is not zero (Box2D's rule).
    void set_lin_vel(glm::vec2 value);
    void set_ang_vel(float value);
    // A teleport: no wake-up, velocities kept; a translation anchor follows.
    void set_position(glm::vec2 translation, float angle);
    // A change to static stops the body; the sleep state is kept.
    void set_body_type(RigidBodyType type);
    void set_lin_damping(float value);
    void set_ang_damping(float value);
    void set_gravity_scale(float value);
    // Mass properties recomputed with the colliders' share; no wake-up.
    void set_additional_mass(float mass);
    void set_ccd_enabled(bool value);
    // Sleep allowed or not; either way the body is awake afterwards.
    void set_can_sleep(bool value);
    // No wake-up.
    void set_translation_locked(bool value);
    void set_rotation_locked(bool value);
    // Forces last one step (Box2D clears them after each); neither they nor
    // impulses wake a sleeping body, and a sleeping body takes no force.
    void add_force(glm::vec2 force);                            // N
    void add_torque(float torque);                              // N·m
    void add_force_at_point(glm::vec2 force, glm::vec2 point);  // world point
    void apply_impulse(glm::vec2 impulse);                      // N·s
    void apply_torque_impulse(float impulse);
    void apply_impulse_at_point(glm::vec2 impulse, glm::vec2 point);
    void wake_up();
    // For position-based kinematic bodies; wakes the body when the pose
    // differs from the current one.
    void set_next_position(glm::vec2 translation, float angle);

private:
    friend class RigidBodySet;
    RigidBodyView(detail::Engine& engine, std::uint32_t index) : engine_(&engine), index_(index) {}
    detail::Engine* engine_;
    std::uint32_t index_;
};

class RigidBodySet {
public:
    explicit RigidBodySet(detail::Engine& engine) : engine_(&engine) {}
    RigidBodyHandle insert(const RigidBodyDesc& desc);
    bool remove(RigidBodyHandle handle);
    std::optional<const RigidBodyView> get(RigidBodyHandle handle) const;
    std::optional<RigidBodyView> get_mut(RigidBodyHandle handle);
    // A lookup for changing that leaves the body asleep or awake.
    std::optional<RigidBodyView> modify(RigidBodyHandle handle);
    bool contains(RigidBodyHandle handle) const;
    std::size_t len() const;

private:
    detail::Engine* engine_;
};

class ColliderSet {
public:
    explicit ColliderSet(detail::Engine& engine) : engine_(&engine) {}
    ColliderHandle insert_with_parent(const ColliderDesc& desc, RigidBodyHandle parent);
    bool remove(ColliderHandle handle);
    // Replaces the collider's shape, material, groups and place on its body
    // at once (the body's mass follows its density); no wake-up; false for
    // a stale handle.
    bool replace(ColliderHandle handle, const ColliderDesc& desc);
    std::optional<ColliderDesc> desc(ColliderHandle handle) const;
    bool contains(ColliderHandle handle) const;
    std::optional<RigidBodyHandle> parent(ColliderHandle handle) const;
    std::optional<UserData> user_data(ColliderHandle handle) const;
    std::size_t len() const;

private:
    detail::Engine* engine_;
};

class ImpulseJointSet {
public:
    explicit ImpulseJointSet(detail::Engine& engine) : engine_(&engine) {}
    // The invalid handle when either body is not live, both are the same or
    // Box2D has no joint of the description's form. Neither body is woken.
    ImpulseJointHandle insert(RigidBodyHandle body1, RigidBodyHandle body2, const ImpulseJointDesc& desc);
    bool remove(ImpulseJointHandle handle);
    std::optional<ImpulseJointDesc> desc(ImpulseJointHandle handle) const;
    // Box2D cannot change a joint's bodies or whether they touch: these
    // build it anew under the same handle. False (and no change) for a stale
    // handle, a form Box2D has no joint of, a body that is not live, or one
    // body twice.
    bool set_desc(ImpulseJointHandle handle, const ImpulseJointDesc& desc);
    std::optional<std::pair<RigidBodyHandle, RigidBodyHandle>> bodies(ImpulseJointHandle handle) const;
    bool set_bodies(ImpulseJointHandle handle, RigidBodyHandle body1, RigidBodyHandle body2);
    bool contains(ImpulseJointHandle handle) const;
    std::size_t len() const;
    JointMap<ImpulseJointHandle>& map();

private:
    detail::Engine* engine_;
};

class NativeEngine {
public:
    NativeEngine();
    ~NativeEngine();
    NativeEngine(NativeEngine&&) noexcept;
    NativeEngine& operator=(NativeEngine&&) noexcept;

    RigidBodySet bodies() { return RigidBodySet(*engine_); }
    ColliderSet colliders() { return ColliderSet(*engine_); }
    ImpulseJointSet impulse_joints() { return ImpulseJointSet(*engine_); }
    const RigidBodySet bodies() const { return RigidBodySet(*engine_); }

    // One step of `dt` seconds; the caller has checked that both are finite.
    void step(float dt, glm::vec2 gravity, const IntegrationParameters& parameters);

private:
    std::unique_ptr<detail::Engine> engine_;
};

}  // namespace kelvane_impl::scene::dim2::physics
