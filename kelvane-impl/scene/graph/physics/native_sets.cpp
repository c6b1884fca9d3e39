// Bullet behind the 3D sets. Each body owns a compound shape that holds its
// colliders' shapes; while it has none the body collides with nothing
// through an empty shape (an empty compound has no bounds, which Bullet
// would take for an overflow and stop simulating the body).
//
// Bullet filters pairs per body and mixes materials per body; colliders
// need both per child. Each collider's shape carries the engine and the
// collider's slot (user pointer and index), which two process-wide Bullet
// hooks read: the compound child-pair hook drops pairs whose groups fail
// or that hold a sensor, and the contact-added hook combines friction and
// restitution by the colliders' rules.

#include "kelvane-impl/scene/graph/physics/native_sets.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <LinearMath/btConvexHullComputer.h>
#include <LinearMath/btTransformUtil.h>
#include <btBulletDynamicsCommon.h>
#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>

#include "kelvane-core/pool/pool.hpp"

namespace kelvane_impl::scene::graph::physics {

namespace {

btVector3 to_bt(glm::vec3 v) {
    return {v.x, v.y, v.z};
}
glm::vec3 to_glm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion to_bt(glm::quat q) {
    return {q.x, q.y, q.z, q.w};
}
glm::quat to_glm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}
btTransform to_bt(glm::vec3 translation, glm::quat rotation) {
    return btTransform(to_bt(rotation), to_bt(translation));
}

// A count from a scene file as the solver's int: a huge saved count must not
// stall a step for minutes.
constexpr std::size_t max_solver_iterations = 1000;
int solver_iterations(std::size_t count) {
    return static_cast<int>(std::min(count, max_solver_iterations));
}

constexpr float pi = std::numbers::pi_v<float>;

struct VolumeOf {
    float operator()(const BallShape& s) const { return 4.0f / 3.0f * pi * s.radius * s.radius * s.radius; }
    float operator()(const CuboidShape& s) const {
        return 8.0f * s.half_extents.x * s.half_extents.y * s.half_extents.z;
    }
    float operator()(const CapsuleShape& s) const {
        const float length = glm::length(s.end - s.begin);
        return pi * s.radius * s.radius * (length + 4.0f / 3.0f * s.radius);
    }
    float operator()(const CylinderShape& s) const { return pi * s.radius * s.radius * 2.0f * s.half_height; }
    float operator()(const ConeShape& s) const {
        return pi * s.radius * s.radius * 2.0f * s.half_height / 3.0f;
    }
    float operator()(const TrimeshShape&) const { return 0.0f; }
    float operator()(const ConvexHullsShape& s) const {
        float volume = 0.0f;
        for (const std::vector<glm::vec3>& part : s.parts) volume += hull_volume(part);
        return volume;
    }

    // The hull's faces fanned into tetrahedra from a point of the hull: the
    // sum of their volumes. Flat or degenerate point sets have none.
    static float hull_volume(const std::vector<glm::vec3>& points) {
        if (points.size() < 4) return 0.0f;
        btConvexHullComputer hull;
        hull.compute(&points[0].x, sizeof(glm::vec3), static_cast<int>(points.size()), 0.0f, 0.0f);
        if (hull.vertices.size() < 4 || hull.faces.size() == 0) return 0.0f;
        const btVector3 apex = hull.vertices[0];
        btScalar volume = 0.0f;
        for (int f = 0; f < hull.faces.size(); ++f) {
            const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
            const btVector3 a = hull.vertices[first->getSourceVertex()];
            const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
            // Bounded by the face's edge count: a face never has more edges
            // than the hull has vertices.
            for (int guard = 0; guard < hull.vertices.size(); ++guard) {
                const btConvexHullComputer::Edge* next = edge->getNextEdgeOfFace();
                if (next == first) break;
                const btVector3 b = hull.vertices[edge->getSourceVertex()];
                const btVector3 c = hull.vertices[next->getSourceVertex()];
                volume += (a - apex).dot((b - apex).cross(c - apex)) / 6.0f;
                edge = next;
            }
        }
        return std::abs(static_cast<float>(volume));
    }
};

float volume_of(const NativeShape& shape) {
    return std::visit(VolumeOf{}, shape);
}

// Bullet's triangle mesh shape keeps a pointer to its mesh: both live here.
class OwnedTrimesh : public btBvhTriangleMeshShape {
public:
    OwnedTrimesh(std::unique_ptr<btTriangleMesh> mesh)
        : btBvhTriangleMeshShape(mesh.get(), true), mesh_(std::move(mesh)) {}

private:
    std::unique_ptr<btTriangleMesh> mesh_;
};

// Convex hulls in one compound that owns them.
class OwnedHulls : public btCompoundShape {
public:
    explicit OwnedHulls(const ConvexHullsShape& s) : btCompoundShape(true, static_cast<int>(s.parts.size())) {
        for (const std::vector<glm::vec3>& part : s.parts) {
            if (part.empty()) continue;
            auto hull = std::make_unique<btConvexHullShape>(&part[0].x, static_cast<int>(part.size()),
                                                            static_cast<int>(sizeof(glm::vec3)));
            hull->optimizeConvexHull();
            addChildShape(btTransform::getIdentity(), hull.get());
            hulls_.push_back(std::move(hull));
        }
    }

private:
    std::vector<std::unique_ptr<btConvexHullShape>> hulls_;
};

// A capsule on an arbitrary segment: Bullet's stands on Y, so it sits in a
// compound of its own, turned and moved onto the segment.
class OwnedCapsule : public btCompoundShape {
public:
    explicit OwnedCapsule(const CapsuleShape& s)
        : btCompoundShape(false, 1), capsule_(s.radius, glm::length(s.end - s.begin)) {
        const glm::vec3 axis = s.end - s.begin;
        const float length = glm::length(axis);
        glm::quat turn(1.0f, 0.0f, 0.0f, 0.0f);
        if (length > 0.0f) turn = glm::rotation(glm::vec3(0.0f, 1.0f, 0.0f), axis / length);
        addChildShape(to_bt((s.begin + s.end) * 0.5f, turn), &capsule_);
    }

private:
    btCapsuleShape capsule_;
};

struct MakeShape {
    std::unique_ptr<btCollisionShape> operator()(const BallShape& s) const {
        return std::make_unique<btSphereShape>(s.radius);
    }
    std::unique_ptr<btCollisionShape> operator()(const CuboidShape& s) const {
        return std::make_unique<btBoxShape>(to_bt(s.half_extents));
    }
    std::unique_ptr<btCollisionShape> operator()(const CapsuleShape& s) const {
        return std::make_unique<OwnedCapsule>(s);
    }
    std::unique_ptr<btCollisionShape> operator()(const CylinderShape& s) const {
        return std::make_unique<btCylinderShape>(btVector3(s.radius, s.half_height, s.radius));
    }
    std::unique_ptr<btCollisionShape> operator()(const ConeShape& s) const {
        return std::make_unique<btConeShape>(s.radius, 2.0f * s.half_height);
    }
    std::unique_ptr<btCollisionShape> operator()(const TrimeshShape& s) const {
        auto mesh = std::make_unique<btTriangleMesh>(true, false);
        const std::size_t count = s.vertices.size();
        for (std::size_t i = 0; i + 2 < s.indices.size(); i += 3) {
            const std::uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
            if (a >= count || b >= count || c >= count) continue;  // a broken index names no triangle
            mesh->addTriangle(to_bt(s.vertices[a]), to_bt(s.vertices[b]), to_bt(s.vertices[c]));
        }
        // Bullet's tree cannot be built over nothing: an empty mesh collides
        // with nothing.
        if (mesh->getNumTriangles() == 0) return std::make_unique<btEmptyShape>();
        return std::make_unique<OwnedTrimesh>(std::move(mesh));
    }
    std::unique_ptr<btCollisionShape> operator()(const ConvexHullsShape& s) const {
        auto hulls = std::make_unique<OwnedHulls>(s);
        if (hulls->getNumChildShapes() == 0) return std::make_unique<btEmptyShape>();
        return hulls;
    }
};

std::unique_ptr<btCollisionShape> make_shape(const NativeShape& shape) {
    return std::visit(MakeShape{}, shape);
}

// The engine and the collider's slot on the shape and on the shapes inside
// it, for the contact hooks.
void mark_shape(btCollisionShape& shape, void* engine, std::uint32_t index) {
    shape.setUserPointer(engine);
    shape.setUserIndex(static_cast<int>(index));
    if (auto* compound = dynamic_cast<btCompoundShape*>(&shape)) {
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            mark_shape(*compound->getChildShape(i), engine, index);
    }
}

bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct NextPose {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct BodyRecord {
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    RigidBodyType type = RigidBodyType::Dynamic;
    float additional_mass = 0.0f;
    float gravity_scale = 1.0f;
    bool ccd_enabled = false;
    UserData user_data;
    std::vector<ColliderHandle> colliders;
    std::vector<ImpulseJointHandle> joints;
    std::optional<NextPose> next;  // a position-based kinematic body's next pose
};

struct ColliderRecord {
    std::unique_ptr<btCollisionShape> shape;
    RigidBodyHandle parent;
    ColliderDesc desc;
};

struct JointRecord {
    std::unique_ptr<btTypedConstraint> constraint;
    // The same constraint when it is the six-axis one (motors need it).
    btGeneric6DofSpring2Constraint* six_axis = nullptr;
    RigidBodyHandle body1;
    RigidBodyHandle body2;
    ImpulseJointDesc desc;
};

// How much of a joint's positional error is corrected per step.
constexpr float joint_erp = 0.8f;
constexpr int joint_solver_iterations = 32;

bool finite_limits(const JointLimits& limits) {
    return std::isfinite(limits.min) && std::isfinite(limits.max);
}

// A ball joint with nothing limited or driven.
bool plain_ball(const ImpulseJointDesc& desc) {
    constexpr std::uint8_t linear = joint_axis::linear_x | joint_axis::linear_y | joint_axis::linear_z;
    return desc.locked_axes == linear && desc.limit_axes == 0 && desc.motor_axes == 0;
}

btTransform to_bt(const Frame& frame) {
    return to_bt(frame.translation, glm::normalize(frame.rotation));
}

void make_constraint(JointRecord& record, btRigidBody& first, btRigidBody& second) {
    const ImpulseJointDesc& desc = record.desc;
    // Joints are held stiff: the world's contact softness (its global CFM)
    // would let a pendulum stretch by several per cent.
    if (plain_ball(desc)) {
        auto ball = std::make_unique<btPoint2PointConstraint>(first, second, to_bt(desc.frame1.translation),
                                                              to_bt(desc.frame2.translation));
        ball->setParam(BT_CONSTRAINT_ERP, joint_erp);
        ball->setParam(BT_CONSTRAINT_CFM, 0.0f);
        record.constraint = std::move(ball);
        record.six_axis = nullptr;
        return;
    }
    auto constraint = std::make_unique<btGeneric6DofSpring2Constraint>(first, second, to_bt(desc.frame1),
                                                                       to_bt(desc.frame2), RO_XYZ);
    for (int axis = 0; axis < 6; ++axis) {
        const auto bit = static_cast<std::uint8_t>(1u << axis);
        const JointLimits& limits = desc.limits[static_cast<std::size_t>(axis)];
        // Bullet measures turns the other way round: its angular limits
        // are ours reversed (and its motors driven reversed, drive_motors).
        if ((desc.locked_axes & bit) != 0) {
            constraint->setLimit(axis, 0.0f, 0.0f);
        } else if ((desc.limit_axes & bit) != 0 && finite_limits(limits)) {
            constraint->setLimitReversed(axis, limits.min, limits.max);
        } else {
            constraint->setLimit(axis, 1.0f, -1.0f);  // Bullet's free axis: lower above upper
        }
        constraint->setParam(BT_CONSTRAINT_STOP_ERP, joint_erp, axis);
        constraint->setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, axis);
        constraint->setParam(BT_CONSTRAINT_CFM, 0.0f, axis);
        // Motors are renewed before each step (drive_motors); until then
        // they hold nothing.
        if ((desc.motor_axes & bit) != 0) {
            constraint->enableMotor(axis, true);
            constraint->setTargetVelocity(axis, 0.0f);
            constraint->setMaxMotorForce(axis, 0.0f);
        }
    }
    record.six_axis = constraint.get();
    record.constraint = std::move(constraint);
}

template <class H, class T>
kelvane_core::pool::Handle<T> pool_handle(H handle) {
    return {handle.index, handle.generation};
}

template <class H, class T>
H native_handle(kelvane_core::pool::Handle<T> handle) {
    return {handle.index, handle.generation};
}

// Bullet's default pools hold 4,096 contact manifolds and as many collision
// algorithms, some 4.4 MB allocated and zeroed with every world, and every
// scene has a world whether it holds bodies or not (most hold none or a few).
// Past its pools Bullet takes manifolds and algorithms from the heap, so
// smaller pools change no result, only what a scene costs to make.
btDefaultCollisionConstructionInfo pool_sizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
}

}  // namespace

namespace detail {

struct Engine {
    btDefaultCollisionConfiguration configuration{pool_sizes()};
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broad_phase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broad_phase, &solver, &configuration};
    btEmptyShape no_shape;

    kelvane_core::pool::Pool<BodyRecord> bodies;
    kelvane_core::pool::Pool<ColliderRecord> colliders;
    kelvane_core::pool::Pool<JointRecord> joints;
    JointMap<ImpulseJointHandle> joint_map;

    glm::vec3 gravity{0.0f};
    float contact_processing_threshold = BT_LARGE_FLOAT;
    std::vector<RigidBodyHandle> moving_kinematics;

    Engine() {
        world.setGravity(btVector3(0, 0, 0));
        gCompoundCompoundChildShapePairCallback = &children_may_touch;
        gCompoundChildShapePairCallback = &children_may_touch;
        gContactAddedCallback = &combine_materials;
    }

    // The collider a shape belongs to, or null for shapes of no collider.
    static const ColliderDesc* desc_of(const btCollisionShape* shape) {
        if (shape == nullptr || shape->getUserPointer() == nullptr) return nullptr;
        Engine& engine = *static_cast<Engine*>(shape->getUserPointer());
        const ColliderRecord* record =
            engine.colliders.object_at(static_cast<std::uint32_t>(shape->getUserIndex()));
        return record ? &record->desc : nullptr;
    }
    // The collider of the innermost wrapper that has one: a mesh's triangles
    // are wrapped in shapes of Bullet's own.
    static const ColliderDesc* desc_of(const btCollisionObjectWrapper* wrapper) {
        for (; wrapper != nullptr; wrapper = wrapper->m_parent) {
            if (const ColliderDesc* desc = desc_of(wrapper->getCollisionShape())) return desc;
        }
        return nullptr;
    }
    static bool children_may_touch(const btCollisionShape* a, const btCollisionShape* b) {
        const ColliderDesc* first = desc_of(a);
        const ColliderDesc* second = desc_of(b);
        if (first == nullptr || second == nullptr) return true;
        if (first->is_sensor || second->is_sensor) return false;
        return first->collision_groups.test(second->collision_groups) &&
               first->solver_groups.test(second->solver_groups);
    }
    static bool combine_materials(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                                  const btCollisionObjectWrapper* b, int, int) {
        const ColliderDesc* first = desc_of(a);
        const ColliderDesc* second = desc_of(b);
        if (first == nullptr || second == nullptr) return true;
        point.m_combinedFriction = combine_coefficients(first->friction, first->friction_combine_rule,
                                                        second->friction, second->friction_combine_rule);
        point.m_combinedRestitution =
            combine_coefficients(first->restitution, first->restitution_combine_rule, second->restitution,
                                 second->restitution_combine_rule);
        return true;
    }
    ~Engine() {
        // The world's destructor walks its objects: take them out first.
        for (auto joint : joints.pairs()) world.removeConstraint(joint.second.constraint.get());
        for (auto body : bodies.pairs()) world.removeRigidBody(body.second.body.get());
    }

    BodyRecord* body(RigidBodyHandle handle) {
        auto found = bodies.try_borrow_mut(pool_handle<RigidBodyHandle, BodyRecord>(handle));
        return found ? *found : nullptr;
    }
    ColliderRecord* collider(ColliderHandle handle) {
        auto found = colliders.try_borrow_mut(pool_handle<ColliderHandle, ColliderRecord>(handle));
        return found ? *found : nullptr;
    }
    JointRecord* joint(ImpulseJointHandle handle) {
        auto found = joints.try_borrow_mut(pool_handle<ImpulseJointHandle, JointRecord>(handle));
        return found ? *found : nullptr;
    }

    float collider_mass(const BodyRecord& record) {
        float mass = 0.0f;
        for (ColliderHandle c : record.colliders) {
            if (const ColliderRecord* collider_record = collider(c)) {
                mass += collider_record->desc.density * volume_of(collider_record->desc.shape);
            }
        }
        return mass;
    }

    // Mass, inertia and shape after the body's colliders changed. Bullet
    // keeps broad-phase state per shape, so the body leaves the world while
    // its shape is swapped.
    void rebuild(BodyRecord& record) {
        btRigidBody& body = *record.body;
        if (body.isInWorld()) world.removeRigidBody(&body);
        const bool has_colliders = record.compound->getNumChildShapes() > 0;
        body.setCollisionShape(has_colliders ? static_cast<btCollisionShape*>(record.compound.get())
                                             : &no_shape);
        float mass = 0.0f;
        btVector3 inertia(0, 0, 0);
        if (record.type == RigidBodyType::Dynamic) {
            mass = record.additional_mass + collider_mass(record);
            if (has_colliders && mass > 0.0f) record.compound->calculateLocalInertia(mass, inertia);
        }
        body.setMassProps(mass, inertia);
        body.updateInertiaTensor();
        world.addRigidBody(&body);
        apply_gravity(record);
        body.setContactProcessingThreshold(contact_processing_threshold);
        apply_ccd(record);
    }

    // Continuous collision detection sweeps a sphere inside the body's
    // shape whenever it moves more than half its size in a step.
    static void apply_ccd(BodyRecord& record) {
        btRigidBody& body = *record.body;
        btVector3 centre;
        btScalar radius = 0.0f;
        if (record.ccd_enabled) body.getCollisionShape()->getBoundingSphere(centre, radius);
        body.setCcdMotionThreshold(radius * 0.5f);
        body.setCcdSweptSphereRadius(radius * 0.2f);
    }

    static void set_kind(BodyRecord& record) {
        btRigidBody& body = *record.body;
        int flags = body.getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
        if (record.type == RigidBodyType::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
        if (record.type == RigidBodyType::KinematicPositionBased ||
            record.type == RigidBodyType::KinematicVelocityBased)
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body.setCollisionFlags(flags | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    }

    void apply_gravity(BodyRecord& record) { record.body->setGravity(to_bt(gravity * record.gravity_scale)); }

    // The record's constraint built anew from its description and bodies,
    // and put into the world in place of the old one.
    void rebuild(JointRecord& record) {
        if (record.constraint) world.removeConstraint(record.constraint.get());
        make_constraint(record, *body(record.body1)->body, *body(record.body2)->body);
        // A joint between a light body and a heavy arm converges slowly: it
        // gets more solver passes than the world's contacts.
        record.constraint->setOverrideNumSolverIterations(joint_solver_iterations);
        world.addConstraint(record.constraint.get(), !record.desc.contacts_enabled);
    }

    // The motors' velocities and bounds for the coming step of `dt` seconds.
    void drive_motors(float dt) {
        for (auto entry : joints.pairs()) {
            JointRecord& record = entry.second;
            if (record.six_axis == nullptr || record.desc.motor_axes == 0) continue;
            btGeneric6DofSpring2Constraint& constraint = *record.six_axis;
            constraint.calculateTransforms();
            for (int axis = 0; axis < 6; ++axis) {
                if ((record.desc.motor_axes & (1u << axis)) == 0) continue;
                const float sense = axis < 3 ? 1.0f : -1.0f;  // Bullet's turns are reversed
                const float x = axis < 3 ? constraint.getRelativePivotPosition(axis)
                                         : sense * constraint.getAngle(axis - 3);
                const MotorDrive drive =
                    motor_drive(record.desc.motors[static_cast<std::size_t>(axis)], x, dt);
                constraint.setTargetVelocity(axis, sense * drive.velocity);
                constraint.setMaxMotorForce(axis, drive.max_force);
            }
        }
    }

    void remove_joint(ImpulseJointHandle handle) {
        JointRecord* record = joint(handle);
        if (record == nullptr) return;
        world.removeConstraint(record->constraint.get());
        for (RigidBodyHandle b : {record->body1, record->body2}) {
            if (BodyRecord* body_record = body(b)) std::erase(body_record->joints, handle);
        }
        joint_map.remove_by_joint(handle);
        joints.free(pool_handle<ImpulseJointHandle, JointRecord>(handle));
    }
};

}  // namespace detail

// ---------------------------------------------------------------------------
// Bodies

glm::vec3 RigidBodyView::translation() const {
    return to_glm(engine_->bodies.object_at(index_)->body->getWorldTransform().getOrigin());
}
glm::quat RigidBodyView::rotation() const {
    return to_glm(engine_->bodies.object_at(index_)->body->getWorldTransform().getRotation());
}
glm::vec3 RigidBodyView::lin_vel() const {
    return to_glm(engine_->bodies.object_at(index_)->body->getLinearVelocity());
}
glm::vec3 RigidBodyView::ang_vel() const {
    return to_glm(engine_->bodies.object_at(index_)->body->getAngularVelocity());
}
float RigidBodyView::mass() const {
    const float inverse = engine_->bodies.object_at(index_)->body->getInvMass();
    return inverse > 0.0f ? 1.0f / inverse : 0.0f;
}
RigidBodyType RigidBodyView::body_type() const {
    return engine_->bodies.object_at(index_)->type;
}
UserData RigidBodyView::user_data() const {
    return engine_->bodies.object_at(index_)->user_data;
}
std::size_t RigidBodyView::collider_count() const {
    return engine_->bodies.object_at(index_)->colliders.size();
}
bool RigidBodyView::is_sleeping() const {
    return engine_->bodies.object_at(index_)->body->getActivationState() == ISLAND_SLEEPING;
}
// Bullet's axis locks scale what forces and impulses do, not the velocity
// it integrates: a locked axis gets no velocity.
void RigidBodyView::set_lin_vel(glm::vec3 value) {
    btRigidBody& body = *engine_->bodies.object_at(index_)->body;
    if (finite(value)) body.setLinearVelocity(to_bt(value) * body.getLinearFactor());
}
void RigidBodyView::set_ang_vel(glm::vec3 value) {
    btRigidBody& body = *engine_->bodies.object_at(index_)->body;
    if (finite(value)) body.setAngularVelocity(to_bt(value) * body.getAngularFactor());
}
void RigidBodyView::set_position(glm::vec3 translation, glm::quat rotation) {
    btRigidBody& body = *engine_->bodies.object_at(index_)->body;
    body.setWorldTransform(to_bt(translation, rotation));
    body.setInterpolationWorldTransform(body.getWorldTransform());
}

void RigidBodyView::set_damping(float linear, float angular) {
    if (!std::isfinite(linear) || !std::isfinite(angular)) return;
    engine_->bodies.object_at(index_)->body->setDamping(linear, angular);
}
void RigidBodyView::set_gravity_scale(float scale) {
    BodyRecord& record = *engine_->bodies.object_at(index_);
    record.gravity_scale = scale;
    engine_->apply_gravity(record);
}
void RigidBodyView::set_additional_mass(float mass) {
    if (!std::isfinite(mass) || mass < 0.0f) return;
    BodyRecord& record = *engine_->bodies.object_at(index_);
    record.additional_mass = mass;
    const int state = record.body->getActivationState();
    engine_->rebuild(record);
    record.body->forceActivationState(state);
}

float RigidBodyView::additional_mass() const {
    return engine_->bodies.object_at(index_)->additional_mass;
}
float RigidBodyView::gravity_scale() const {
    return engine_->bodies.object_at(index_)->gravity_scale;
}
float RigidBodyView::lin_damping() const {
    return engine_->bodies.object_at(index_)->body->getLinearDamping();
}
float RigidBodyView::ang_damping() const {
    return engine_->bodies.object_at(index_)->body->getAngularDamping();
}
bool RigidBodyView::translation_locked() const {
    return engine_->bodies.object_at(index_)->body->getLinearFactor() == btVector3(0, 0, 0);
}
glm::bvec3 RigidBodyView::rotation_locked() const {
    const btVector3 factor = engine_->bodies.object_at(index_)->body->getAngularFactor();
    return {factor.x() == 0.0f, factor.y() == 0.0f, factor.z() == 0.0f};
}
bool RigidBodyView::ccd_enabled() const {
    return engine_->bodies.object_at(index_)->ccd_enabled;
}
bool RigidBodyView::can_sleep() const {
    return engine_->bodies.object_at(index_)->body->getActivationState() != DISABLE_DEACTIVATION;
}
glm::vec3 RigidBodyView::next_translation() const {
    const BodyRecord& record = *engine_->bodies.object_at(index_);
    return record.next ? record.next->translation : translation();
}
glm::quat RigidBodyView::next_rotation() const {
    const BodyRecord& record = *engine_->bodies.object_at(index_);
    return record.next ? record.next->rotation : rotation();
}

void RigidBodyView::set_body_type(RigidBodyType type) {
    BodyRecord& record = *engine_->bodies.object_at(index_);
    if (record.type == type) return;
    btRigidBody& body = *record.body;
    const int state = body.getActivationState();
    record.type = type;
    detail::Engine::set_kind(record);
    if (type == RigidBodyType::Static) {
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
    }
    engine_->rebuild(record);
    const bool kinematic =
        type == RigidBodyType::KinematicPositionBased || type == RigidBodyType::KinematicVelocityBased;
    body.forceActivationState(kinematic                       ? DISABLE_DEACTIVATION
                              : state == DISABLE_DEACTIVATION ? ACTIVE_TAG
                                                              : state);
}
void RigidBodyView::set_ccd_enabled(bool value) {
    BodyRecord& record = *engine_->bodies.object_at(index_);
    record.ccd_enabled = value;
    detail::Engine::apply_ccd(record);
}
void RigidBodyView::set_can_sleep(bool value) {
    btRigidBody& body = *engine_->bodies.object_at(index_)->body;
    body.forceActivationState(value ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    body.setDeactivationTime(0.0f);
}
void RigidBodyView::set_translation_locked(bool value) {
    btRigidBody& body = *engine_->bodies.object_at(index_)->body;
    body.setLinearFactor(value ? btVector3(0, 0, 0) : btVector3(1, 1, 1));
    body.setLinearVelocity(body.getLinearVelocity() * body.getLinearFactor());
}
void RigidBodyView::set_rotation_locked(glm::bvec3 value) {
    btRigidBody& body = *engine_->bodies.object_at(index_)->body;
    body.setAngularFactor(btVector3(value.x ? 0.0f : 1.0f, value.y ? 0.0f : 1.0f, value.z ? 0.0f : 1.0f));
    body.setAngularVelocity(body.getAngularVelocity() * body.getAngularFactor());
    body.updateInertiaTensor();
}
void RigidBodyView::add_force(glm::vec3 force) {
    if (finite(force)) engine_->bodies.object_at(index_)->body->applyCentralForce(to_bt(force));
}
void RigidBodyView::add_torque(glm::vec3 torque) {
    if (finite(torque)) engine_->bodies.object_at(index_)->body->applyTorque(to_bt(torque));
}
void RigidBodyView::add_force_at_point(glm::vec3 force, glm::vec3 point) {
    if (!finite(force) || !finite(point)) return;
    btRigidBody& body = *engine_->bodies.object_at(index_)->body;
    body.applyForce(to_bt(force), to_bt(point) - body.getCenterOfMassPosition());
}
void RigidBodyView::apply_impulse(glm::vec3 impulse) {
    if (finite(impulse)) engine_->bodies.object_at(index_)->body->applyCentralImpulse(to_bt(impulse));
}
void RigidBodyView::apply_torque_impulse(glm::vec3 impulse) {
    if (finite(impulse)) engine_->bodies.object_at(index_)->body->applyTorqueImpulse(to_bt(impulse));
}
void RigidBodyView::apply_impulse_at_point(glm::vec3 impulse, glm::vec3 point) {
    if (!finite(impulse) || !finite(point)) return;
    btRigidBody& body = *engine_->bodies.object_at(index_)->body;
    body.applyImpulse(to_bt(impulse), to_bt(point) - body.getCenterOfMassPosition());
}
void RigidBodyView::wake_up() {
    engine_->bodies.object_at(index_)->body->activate(true);
}
void RigidBodyView::set_next_position(glm::vec3 translation, glm::quat rotation) {
    if (!finite(translation) || !std::isfinite(rotation.w) ||
        !finite(glm::vec3(rotation.x, rotation.y, rotation.z)))
        return;
    BodyRecord& record = *engine_->bodies.object_at(index_);
    if (!record.next)
        engine_->moving_kinematics.push_back(
            native_handle<RigidBodyHandle>(engine_->bodies.handle_from_index(index_)));
    record.next = NextPose{translation, rotation};
    if (translation != this->translation() || rotation != this->rotation()) record.body->activate(true);
}

RigidBodyHandle RigidBodySet::insert(const RigidBodyDesc& desc) {
    BodyRecord record;
    record.compound = std::make_unique<btCompoundShape>();
    record.type = desc.body_type;
    record.additional_mass = desc.additional_mass;
    record.gravity_scale = desc.gravity_scale;
    record.ccd_enabled = desc.ccd_enabled;
    record.user_data = desc.user_data;
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &engine_->no_shape);
    info.m_startWorldTransform = to_bt(desc.translation, desc.rotation);
    info.m_linearDamping = desc.lin_damping;
    info.m_angularDamping = desc.ang_damping;
    record.body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *record.body;
    // Gravity is the world's times the body's scale, set by the facade.
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    detail::Engine::set_kind(record);
    if (desc.translation_locked) body.setLinearFactor(btVector3(0, 0, 0));
    const glm::bvec3 locks = desc.rotation_locked;
    body.setAngularFactor(btVector3(locks.x ? 0.0f : 1.0f, locks.y ? 0.0f : 1.0f, locks.z ? 0.0f : 1.0f));
    if (!desc.can_sleep || desc.body_type == RigidBodyType::KinematicPositionBased ||
        desc.body_type == RigidBodyType::KinematicVelocityBased) {
        body.setActivationState(DISABLE_DEACTIVATION);
    }
    body.setLinearVelocity(to_bt(desc.lin_vel));
    body.setAngularVelocity(to_bt(desc.ang_vel));
    const auto handle = engine_->bodies.spawn(std::move(record));
    BodyRecord& placed = *engine_->bodies.object_at(handle.index);
    placed.body->setUserIndex(static_cast<int>(handle.index));
    engine_->rebuild(placed);
    return native_handle<RigidBodyHandle>(handle);
}

bool RigidBodySet::remove(RigidBodyHandle handle) {
    detail::Engine& e = *engine_;
    BodyRecord* record = e.body(handle);
    if (record == nullptr) return false;
    for (ImpulseJointHandle joint : std::vector(record->joints)) e.remove_joint(joint);
    for (ColliderHandle collider : record->colliders) {
        e.colliders.free(pool_handle<ColliderHandle, ColliderRecord>(collider));
    }
    e.world.removeRigidBody(record->body.get());
    e.bodies.free(pool_handle<RigidBodyHandle, BodyRecord>(handle));
    return true;
}

std::optional<const RigidBodyView> RigidBodySet::get(RigidBodyHandle handle) const {
    if (engine_->body(handle) == nullptr) return std::nullopt;
    return RigidBodyView(*engine_, handle.index);
}

std::optional<RigidBodyView> RigidBodySet::get_mut(RigidBodyHandle handle) {
    BodyRecord* record = engine_->body(handle);
    if (record == nullptr) return std::nullopt;
    record->body->activate(true);
    return RigidBodyView(*engine_, handle.index);
}

std::optional<RigidBodyView> RigidBodySet::modify(RigidBodyHandle handle) {
    if (engine_->body(handle) == nullptr) return std::nullopt;
    return RigidBodyView(*engine_, handle.index);
}

bool RigidBodySet::contains(RigidBodyHandle handle) const {
    return engine_->body(handle) != nullptr;
}
std::size_t RigidBodySet::len() const {
    return engine_->bodies.alive_count();
}

// ---------------------------------------------------------------------------
// Colliders

ColliderHandle ColliderSet::insert_with_parent(const ColliderDesc& desc, RigidBodyHandle parent) {
    detail::Engine& e = *engine_;
    if (e.body(parent) == nullptr) return ColliderHandle::invalid();
    ColliderRecord record{make_shape(desc.shape), parent, desc};
    btCollisionShape* shape = record.shape.get();
    const auto handle = native_handle<ColliderHandle>(e.colliders.spawn(std::move(record)));
    mark_shape(*shape, &e, handle.index);
    BodyRecord& body = *e.body(parent);
    body.compound->addChildShape(to_bt(desc.translation, desc.rotation), shape);
    body.colliders.push_back(handle);
    body.body->setFriction(desc.friction);
    body.body->setRestitution(desc.restitution);
    e.rebuild(body);
    return handle;
}

bool ColliderSet::remove(ColliderHandle handle) {
    detail::Engine& e = *engine_;
    ColliderRecord* record = e.collider(handle);
    if (record == nullptr) return false;
    if (BodyRecord* body = e.body(record->parent)) {
        body->compound->removeChildShape(record->shape.get());
        std::erase(body->colliders, handle);
        const int state = body->body->getActivationState();
        e.rebuild(*body);
        body->body->forceActivationState(state);  // removal never wakes the body
    }
    e.colliders.free(pool_handle<ColliderHandle, ColliderRecord>(handle));
    return true;
}

bool ColliderSet::replace(ColliderHandle handle, const ColliderDesc& desc) {
    detail::Engine& e = *engine_;
    ColliderRecord* record = e.collider(handle);
    if (record == nullptr) return false;
    BodyRecord* body = e.body(record->parent);
    if (body != nullptr) body->compound->removeChildShape(record->shape.get());
    record->shape = make_shape(desc.shape);
    mark_shape(*record->shape, &e, handle.index);
    record->desc = desc;
    if (body != nullptr) {
        body->compound->addChildShape(to_bt(desc.translation, desc.rotation), record->shape.get());
        body->body->setFriction(desc.friction);
        body->body->setRestitution(desc.restitution);
        const int state = body->body->getActivationState();
        e.rebuild(*body);
        body->body->forceActivationState(state);
    }
    return true;
}

std::optional<ColliderDesc> ColliderSet::desc(ColliderHandle handle) const {
    const ColliderRecord* record = engine_->collider(handle);
    return record ? std::optional(record->desc) : std::nullopt;
}

bool ColliderSet::contains(ColliderHandle handle) const {
    return engine_->collider(handle) != nullptr;
}
std::optional<RigidBodyHandle> ColliderSet::parent(ColliderHandle handle) const {
    const ColliderRecord* record = engine_->collider(handle);
    return record ? std::optional(record->parent) : std::nullopt;
}
std::optional<UserData> ColliderSet::user_data(ColliderHandle handle) const {
    const ColliderRecord* record = engine_->collider(handle);
    return record ? std::optional(record->desc.user_data) : std::nullopt;
}
std::size_t ColliderSet::len() const {
    return engine_->colliders.alive_count();
}

// ---------------------------------------------------------------------------
// Joints

ImpulseJointHandle ImpulseJointSet::insert(RigidBodyHandle body1, RigidBodyHandle body2,
                                           const ImpulseJointDesc& desc) {
    detail::Engine& e = *engine_;
    if (e.body(body1) == nullptr || e.body(body2) == nullptr || body1 == body2) {
        return ImpulseJointHandle::invalid();
    }
    const auto handle =
        native_handle<ImpulseJointHandle>(e.joints.spawn(JointRecord{nullptr, nullptr, body1, body2, desc}));
    e.rebuild(*e.joint(handle));
    e.body(body1)->joints.push_back(handle);
    e.body(body2)->joints.push_back(handle);
    return handle;
}

std::optional<ImpulseJointDesc> ImpulseJointSet::desc(ImpulseJointHandle handle) const {
    const JointRecord* record = engine_->joint(handle);
    return record ? std::optional(record->desc) : std::nullopt;
}

bool ImpulseJointSet::set_desc(ImpulseJointHandle handle, const ImpulseJointDesc& desc) {
    JointRecord* record = engine_->joint(handle);
    if (record == nullptr) return false;
    record->desc = desc;
    engine_->rebuild(*record);
    return true;
}

std::optional<std::pair<RigidBodyHandle, RigidBodyHandle>> ImpulseJointSet::bodies(
    ImpulseJointHandle handle) const {
    const JointRecord* record = engine_->joint(handle);
    return record ? std::optional(std::pair(record->body1, record->body2)) : std::nullopt;
}

bool ImpulseJointSet::set_bodies(ImpulseJointHandle handle, RigidBodyHandle body1, RigidBodyHandle body2) {
    detail::Engine& e = *engine_;
    JointRecord* record = e.joint(handle);
    if (record == nullptr || e.body(body1) == nullptr || e.body(body2) == nullptr || body1 == body2)
        return false;
    for (RigidBodyHandle b : {record->body1, record->body2}) {
        if (BodyRecord* body_record = e.body(b)) std::erase(body_record->joints, handle);
    }
    record->body1 = body1;
    record->body2 = body2;
    e.body(body1)->joints.push_back(handle);
    e.body(body2)->joints.push_back(handle);
    e.rebuild(*record);
    return true;
}

bool ImpulseJointSet::remove(ImpulseJointHandle handle) {
    if (engine_->joint(handle) == nullptr) return false;
    engine_->remove_joint(handle);
    return true;
}

bool ImpulseJointSet::contains(ImpulseJointHandle handle) const {
    return engine_->joint(handle) != nullptr;
}
std::size_t ImpulseJointSet::len() const {
    return engine_->joints.alive_count();
}
JointMap<ImpulseJointHandle>& ImpulseJointSet::map() {
    return engine_->joint_map;
}

// ---------------------------------------------------------------------------
// The engine

NativeEngine::NativeEngine() : engine_(std::make_unique<detail::Engine>()) {}
NativeEngine::~NativeEngine() = default;
NativeEngine::NativeEngine(NativeEngine&&) noexcept = default;
NativeEngine& NativeEngine::operator=(NativeEngine&&) noexcept = default;

void NativeEngine::step(float dt, glm::vec3 gravity, const IntegrationParameters& parameters) {
    detail::Engine& e = *engine_;
    // Bullet moves kinematic bodies only by their placed pose, and derives
    // their velocity from the move: a position-based one is placed at its
    // next pose, a velocity-based one where its velocity takes it.
    for (RigidBodyHandle handle : e.moving_kinematics) {
        BodyRecord* record = e.body(handle);
        if (record == nullptr || !record->next) continue;
        if (record->type == RigidBodyType::KinematicPositionBased) {
            const btTransform next = to_bt(record->next->translation, record->next->rotation);
            record->body->setWorldTransform(next);
            // A step of no length moves without speed.
            if (dt == 0.0f) record->body->setInterpolationWorldTransform(next);
        }
        record->next.reset();
    }
    e.moving_kinematics.clear();
    if (dt > 0.0f) {
        for (auto body : e.bodies.pairs()) {
            if (body.second.type != RigidBodyType::KinematicVelocityBased) continue;
            btRigidBody& b = *body.second.body;
            btTransform moved;
            btTransformUtil::integrateTransform(b.getWorldTransform(), b.getLinearVelocity(),
                                                b.getAngularVelocity(), dt, moved);
            b.setWorldTransform(moved);
        }
    }
    if (gravity != e.gravity) {
        e.gravity = gravity;
        for (auto body : e.bodies.pairs()) e.apply_gravity(body.second);
    }
    const float threshold = parameters.prediction_distance * parameters.length_unit;
    if (threshold != e.contact_processing_threshold) {
        e.contact_processing_threshold = threshold;
        for (auto body : e.bodies.pairs()) body.second.body->setContactProcessingThreshold(threshold);
    }

    btContactSolverInfo& info = e.world.getSolverInfo();
    info.m_numIterations = solver_iterations(parameters.num_solver_iterations);
    info.m_warmstartingFactor = parameters.warmstart_coefficient;
    info.m_linearSlop = parameters.allowed_linear_error * parameters.length_unit;
    // The contact spring as ERP and CFM for this step length: stiffness ω²
    // and damping 2ζω per unit mass, ω = 2π · 30 Hz, ζ = 5.
    if (dt > 0.0f) {
        constexpr float omega = 2.0f * std::numbers::pi_v<float> * 30.0f;  // rad/s
        constexpr float zeta = 5.0f;
        const float h_stiffness = dt * omega * omega;
        const float damping = 2.0f * zeta * omega;
        info.m_erp = h_stiffness / (h_stiffness + damping);
        info.m_erp2 = info.m_erp;
        info.m_globalCfm = 1.0f / (h_stiffness + damping);
    }
    if (dt > 0.0f) e.drive_motors(dt);
    // No sub-steps: one engine step of exactly dt (none for dt = 0).
    e.world.stepSimulation(dt, 0, dt);
}

}  // namespace kelvane_impl::scene::graph::physics
