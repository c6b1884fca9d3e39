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
// - Looking a body up for changing wakes it.

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>

#include <glm/vec2.hpp>

#include "kelvane-impl/scene/graph/physics/coefficient_combine_rule.hpp"
#include "kelvane-impl/scene/graph/physics/integration_parameters.hpp"
#include "kelvane-impl/scene/graph/physics/interaction_groups.hpp"
#include "kelvane-impl/scene/graph/physics/joint_map.hpp"
#include "kelvane-impl/scene/graph/physics/native_handle.hpp"
#include "kelvane-impl/scene/graph/physics/rigid_body_type.hpp"

namespace kelvane_impl::scene::dim2::physics {

using graph::physics::CoefficientCombineRule;
using graph::physics::IntegrationParameters;
using graph::physics::InteractionGroups;
using graph::physics::JointMap;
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
    UserData user_data;
};

struct BallShape {
    float radius = 0.5f;
};
struct CuboidShape {
    glm::vec2 half_extents{0.5f};
};
using NativeShape = std::variant<BallShape, CuboidShape>;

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

enum class ImpulseJointKind { Ball, Fixed };

struct ImpulseJointDesc {
    ImpulseJointKind kind = ImpulseJointKind::Ball;
    glm::vec2 local_anchor1{0.0f};
    glm::vec2 local_anchor2{0.0f};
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

    void set_lin_vel(glm::vec2 value);
    void set_ang_vel(float value);
    void set_position(glm::vec2 translation, float angle);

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
    ImpulseJointHandle insert(RigidBodyHandle body1, RigidBodyHandle body2, const ImpulseJointDesc& desc);
    bool remove(ImpulseJointHandle handle);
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
