#pragma once
// The 3D rigid-body engine (Bullet) behind the physics world, reached only
// through three sets addressed by native handles: bodies, colliders and
// impulse joints. The physics nodes create, change and remove native objects
// through them; nothing else of the engine shows outside engine.cpp.
//
// What callers may rely on:
// - Handles are generational: once an object is removed its handle finds
//   nothing, also after its slot is reused. The invalid handle finds nothing.
// - Removing a body removes every collider attached to it and every joint
//   that uses it (and its entry in the world's joint map).
// - A body with no collider still falls, carries its mass and velocities; a
//   collider gives it collision geometry and adds density × volume to its
//   mass.
// - Looking a body up with `get_mut` wakes it, so the next step sees the
//   change; `modify` leaves its sleep as it is.
// - Colliders are children of their body's compound shape. Two colliders
//   touch only when their collision groups pass the two-sided test, their
//   solver groups pass it too (a failed solver test counts as no contact)
//   and neither is a sensor; friction and restitution of each contact
//   point are combined from the two colliders by their rules.
// - A position-based kinematic body moves to the next position set on it
//   during the next step, at the velocity that covers the way in the step.
// - A body's mass is its own plus the colliders' density × volume (a
//   convex part's volume is that of its hull).
// - A joint is Bullet's six-axis constraint between its two frames, each
//   axis locked (limits 0..0), limited or free; a ball joint with nothing
//   limited or driven is a point-to-point constraint instead, which holds
//   any turn (the six-axis one cannot hold ±π on its middle axis). Motors
//   follow joint_motor.hpp. A changed description or pair of bodies builds
//   the constraint anew under the same handle.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vector_relational.hpp>

#include "kelvane-impl/scene/graph/physics/coefficient_combine_rule.hpp"
#include "kelvane-impl/scene/graph/physics/integration_parameters.hpp"
#include "kelvane-impl/scene/graph/physics/interaction_groups.hpp"
#include "kelvane-impl/scene/graph/physics/joint_map.hpp"
#include "kelvane-impl/scene/graph/physics/joint_motor.hpp"
#include "kelvane-impl/scene/graph/physics/native_handle.hpp"
#include "kelvane-impl/scene/graph/physics/rigid_body_type.hpp"

namespace kelvane_impl::scene::graph::physics {

struct RigidBodyTag;
struct ColliderTag;
struct ImpulseJointTag;
using RigidBodyHandle = NativeHandle<RigidBodyTag>;
using ColliderHandle = NativeHandle<ColliderTag>;
using ImpulseJointHandle = NativeHandle<ImpulseJointTag>;

struct RigidBodyDesc {
    RigidBodyType body_type = RigidBodyType::Dynamic;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 lin_vel{0.0f};       // m/s
    glm::vec3 ang_vel{0.0f};       // rad/s
    float additional_mass = 1.0f;  // kg, on top of the colliders' mass
    float lin_damping = 0.0f;
    float ang_damping = 0.0f;
    float gravity_scale = 1.0f;
    bool can_sleep = true;
    bool ccd_enabled = false;
    bool translation_locked = false;
    glm::bvec3 rotation_locked{false};  // per world axis
    UserData user_data;
};

struct BallShape {
    float radius = 0.5f;
};
struct CuboidShape {
    glm::vec3 half_extents{0.5f};
};
// A capsule between two points of the collider's frame.
struct CapsuleShape {
    glm::vec3 begin{0.0f};
    glm::vec3 end{0.0f, 1.0f, 0.0f};
    float radius = 0.5f;
};
// Stands on the frame's Y axis, centred on the origin.
struct CylinderShape {
    float half_height = 0.5f;
    float radius = 0.5f;
};
// Base circle at −half_height, apex at +half_height.
struct ConeShape {
    float half_height = 0.5f;
    float radius = 0.5f;
};
// Triangles over shared vertices; three indices per triangle, each below
// the vertex count. Fit for static and kinematic bodies: it has no volume.
struct TrimeshShape {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
};
// Convex parts together as one shape, each the hull of its points (what a
// decomposed mesh becomes). Unlike a triangle mesh it has volume, so it
// suits dynamic bodies too.
struct ConvexHullsShape {
    std::vector<std::vector<glm::vec3>> parts;
};
using NativeShape = std::variant<BallShape, CuboidShape, CapsuleShape, CylinderShape, ConeShape, TrimeshShape,
                                 ConvexHullsShape>;

struct ColliderDesc {
    NativeShape shape = CuboidShape{};
    glm::vec3 translation{0.0f};  // relative to the parent body
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float friction = 0.0f;
    float restitution = 0.0f;
    float density = 1.0f;  // kg/m³
    bool is_sensor = false;
    InteractionGroups collision_groups;
    InteractionGroups solver_groups;
    CoefficientCombineRule friction_combine_rule = CoefficientCombineRule::Average;
    CoefficientCombineRule restitution_combine_rule = CoefficientCombineRule::Average;
    UserData user_data;
};

// A rigid placement (rotation, then translation; no scale).
struct Frame {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const Frame&) const = default;
};

// The six relative motions of a joint, in the joint's frames, as bits of an
// axis set; an axis' index is its bit's position.
namespace joint_axis {
inline constexpr std::uint8_t linear_x = 1;
inline constexpr std::uint8_t linear_y = 2;
inline constexpr std::uint8_t linear_z = 4;
inline constexpr std::uint8_t angular_x = 8;
inline constexpr std::uint8_t angular_y = 16;
inline constexpr std::uint8_t angular_z = 32;
inline constexpr std::uint8_t all = 63;
}  // namespace joint_axis

// A joint between two bodies: where it sits in each (`frame1` in the first
// body's space, `frame2` in the second's), which axes are locked, limited
// or driven, and whether the two bodies still touch each other. An axis in
// none of the sets moves freely; a limit whose minimum exceeds its maximum
// or that is not finite leaves its axis free.
struct ImpulseJointDesc {
    Frame frame1;
    Frame frame2;
    std::uint8_t locked_axes = 0;
    std::uint8_t limit_axes = 0;
    std::uint8_t motor_axes = 0;
    std::array<JointLimits, 6> limits{};
    std::array<JointMotor, 6> motors{};
    bool contacts_enabled = true;
    bool operator==(const ImpulseJointDesc&) const = default;
};

namespace detail {
struct Engine;
}

// A body as the engine holds it, valid until the set changes.
class RigidBodyView {
public:
    glm::vec3 translation() const;
    glm::quat rotation() const;
    glm::vec3 lin_vel() const;
    glm::vec3 ang_vel() const;
    float mass() const;  // kg; 0 for static and kinematic bodies
    RigidBodyType body_type() const;
    UserData user_data() const;
    std::size_t collider_count() const;
    bool is_sleeping() const;
    float additional_mass() const;  // kg
    float gravity_scale() const;
    float lin_damping() const;
    float ang_damping() const;
    bool translation_locked() const;
    glm::bvec3 rotation_locked() const;
    bool ccd_enabled() const;
    bool can_sleep() const;
    // The pose a position-based kinematic body moves to in the next step:
    // the current one while none is set.
    glm::vec3 next_translation() const;
    glm::quat next_rotation() const;

    void set_lin_vel(glm::vec3 value);
    void set_ang_vel(glm::vec3 value);
    void set_position(glm::vec3 translation, glm::quat rotation);
    void set_damping(float linear, float angular);
    void set_gravity_scale(float scale);
    // Recomputes mass and inertia with the colliders' share; no wake-up.
    void set_additional_mass(float mass);
    // A change to static stops the body; no wake-up.
    void set_body_type(RigidBodyType type);
    void set_ccd_enabled(bool value);
    // Either way the body is awake afterwards.
    void set_can_sleep(bool value);
    void set_translation_locked(bool value);
    void set_rotation_locked(glm::bvec3 value);
    // Forces last one step (the world clears them after each); neither they
    // nor impulses wake a sleeping body. Points are in world space.
    void add_force(glm::vec3 force);
    void add_torque(glm::vec3 torque);
    void add_force_at_point(glm::vec3 force, glm::vec3 point);
    void apply_impulse(glm::vec3 impulse);
    void apply_torque_impulse(glm::vec3 impulse);
    void apply_impulse_at_point(glm::vec3 impulse, glm::vec3 point);
    void wake_up();
    // For position-based kinematic bodies; wakes the body when the pose
    // differs from the current one.
    void set_next_position(glm::vec3 translation, glm::quat rotation);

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
    // Also removes its colliders and joints; false for a stale handle.
    bool remove(RigidBodyHandle handle);
    std::optional<const RigidBodyView> get(RigidBodyHandle handle) const;
    // Wakes the body: the next step takes whatever is changed through it.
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
    // Nothing (the invalid handle) when the parent is not a live body.
    ColliderHandle insert_with_parent(const ColliderDesc& desc, RigidBodyHandle parent);
    // Does not wake the parent body; false for a stale handle.
    bool remove(ColliderHandle handle);
    // Replaces the collider's shape, material, groups and place on its
    // body at once; false for a stale handle.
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
    // The invalid handle when either body is not live or both are the same.
    // Neither body is woken.
    ImpulseJointHandle insert(RigidBodyHandle body1, RigidBodyHandle body2, const ImpulseJointDesc& desc);
    bool remove(ImpulseJointHandle handle);
    std::optional<ImpulseJointDesc> desc(ImpulseJointHandle handle) const;
    // Replaces the joint's whole description; false for a stale handle.
    bool set_desc(ImpulseJointHandle handle, const ImpulseJointDesc& desc);
    // The first and the second body.
    std::optional<std::pair<RigidBodyHandle, RigidBodyHandle>> bodies(ImpulseJointHandle handle) const;
    // Puts the joint between other bodies, keeping its description and
    // handle; false (and no change) for a stale handle, a body that is not
    // live, or one body twice.
    bool set_bodies(ImpulseJointHandle handle, RigidBodyHandle body1, RigidBodyHandle body2);
    bool contains(ImpulseJointHandle handle) const;
    std::size_t len() const;
    // Which joint node stands for which native joint.
    JointMap<ImpulseJointHandle>& map();

private:
    detail::Engine* engine_;
};

// Owns the engine; moved with the world, never copied.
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
    void step(float dt, glm::vec3 gravity, const IntegrationParameters& parameters);

private:
    std::unique_ptr<detail::Engine> engine_;
};

}  // namespace kelvane_impl::scene::graph::physics
