// Box2D behind the 2D sets. Box2D gives a dynamic body without fixtures a
// mass of 1 kg and destroys a body's fixtures and joints with it; the
// facade sets every body's mass itself (its own plus its colliders') and
// frees its own records of colliders and joints before the body goes.

#include "kelvane-impl/scene/dim2/physics/native_sets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include <box2d/box2d.h>

#include "kelvane-core/pool/pool.hpp"

namespace kelvane_impl::scene::dim2::physics {

namespace {

b2Vec2 to_b2(glm::vec2 v) {
    return {v.x, v.y};
}
glm::vec2 from_b2(const b2Vec2& v) {
    return {v.x, v.y};
}

bool finite(float v) {
    return std::isfinite(v);
}
bool finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
// A value Box2D would refuse, replaced by a harmless one.
float finite_or(float v, float fallback) {
    return finite(v) ? v : fallback;
}
glm::vec2 finite_or(glm::vec2 v, glm::vec2 fallback) {
    return finite(v) ? v : fallback;
}
float damping_or_zero(float v) {
    return finite(v) && v >= 0.0f ? v : 0.0f;
}
float cross(glm::vec2 a, glm::vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// Iteration counts from a scene file as Box2D's int32: a huge saved count
// must not stall a step for minutes.
constexpr std::size_t max_box2d_iterations = 1000;
int32 box2d_iterations(std::size_t count) {
    return static_cast<int32>(std::min(count, max_box2d_iterations));
}

// Box2D refuses polygons whose area is below its epsilon; a margin above it
// keeps rounding in its centroid sum from reaching it.
constexpr float smallest_polygon_area = 1e-6f;  // m²

b2BodyType box2d_body_type(RigidBodyType type) {
    switch (type) {
        case RigidBodyType::Dynamic:
            return b2_dynamicBody;
        case RigidBodyType::Static:
            return b2_staticBody;
        case RigidBodyType::KinematicPositionBased:
        case RigidBodyType::KinematicVelocityBased:
            return b2_kinematicBody;
    }
    return b2_dynamicBody;
}

struct NextPose {
    glm::vec2 translation{0.0f};
    float angle = 0.0f;
};

struct Body2Record {
    b2Body* body = nullptr;
    RigidBodyType type = RigidBodyType::Dynamic;
    float additional_mass = 0.0f;
    UserData user_data;
    std::vector<ColliderHandle> colliders;
    std::vector<ImpulseJointHandle> joints;
    // The translation lock: a fixture-less static body pinning this one's
    // origin through a revolute joint.
    b2Body* anchor = nullptr;
    std::optional<NextPose> next;
};

struct Collider2Record {
    std::vector<b2Fixture*> fixtures;  // a capsule or a mesh takes several
    RigidBodyHandle parent;
    ColliderDesc desc;
};

struct Joint2Record {
    b2Joint* joint = nullptr;
    RigidBodyHandle body1;
    RigidBodyHandle body2;
    ImpulseJointDesc desc;
};

float angle_of(glm::vec2 rotation) {
    return std::atan2(rotation.y, rotation.x);
}

// Whether Box2D has a joint of this form.
bool joint_form_known(const ImpulseJointDesc& desc) {
    using namespace joint_axis;
    return desc.locked_axes == all || desc.locked_axes == (linear_x | linear_y) ||
           desc.locked_axes == (linear_y | angular);
}

// The limits of an axis as Box2D may take them: limited, finite and in
// order (Box2D stops the program on lower > upper when they are changed).
std::optional<JointLimits> box2d_limits(const ImpulseJointDesc& desc, std::uint8_t axis_bit,
                                        std::size_t axis) {
    const JointLimits& limits = desc.limits[axis];
    if ((desc.limit_axes & axis_bit) == 0 || !finite(limits.min) || !finite(limits.max) ||
        limits.min > limits.max) {
        return std::nullopt;
    }
    return limits;
}

// A Box2D joint of the description's form between the two bodies; null for
// a form Box2D has none of. Motors hold nothing until the next step's drive.
b2Joint* make_joint(b2World& world, b2Body& first, b2Body& second, const ImpulseJointDesc& desc) {
    using namespace joint_axis;
    // Each body's angle at rest differs by the frames' angles: the joint's
    // angle is that of frame 2 relative to frame 1.
    const float reference_angle = angle_of(desc.frame1.rotation) - angle_of(desc.frame2.rotation);
    auto common = [&](b2JointDef& def) {
        def.bodyA = &first;
        def.bodyB = &second;
        def.collideConnected = desc.contacts_enabled;
    };
    if (desc.locked_axes == all) {
        b2WeldJointDef def;
        common(def);
        def.localAnchorA = to_b2(desc.frame1.position);
        def.localAnchorB = to_b2(desc.frame2.position);
        def.referenceAngle = reference_angle;
        return world.CreateJoint(&def);
    }
    if (desc.locked_axes == (linear_x | linear_y)) {
        b2RevoluteJointDef def;
        common(def);
        def.localAnchorA = to_b2(desc.frame1.position);
        def.localAnchorB = to_b2(desc.frame2.position);
        def.referenceAngle = reference_angle;
        if (auto limits = box2d_limits(desc, angular, 2)) {
            def.enableLimit = true;
            def.lowerAngle = limits->min;
            def.upperAngle = limits->max;
        }
        def.enableMotor = (desc.motor_axes & angular) != 0;
        return world.CreateJoint(&def);
    }
    if (desc.locked_axes == (linear_y | angular)) {
        b2PrismaticJointDef def;
        common(def);
        def.localAnchorA = to_b2(desc.frame1.position);
        def.localAnchorB = to_b2(desc.frame2.position);
        const glm::vec2 r = glm::normalize(desc.frame1.rotation);
        def.localAxisA = b2Vec2(r.x, r.y);  // the joint's X in the first body
        def.referenceAngle = reference_angle;
        if (auto limits = box2d_limits(desc, linear_x, 0)) {
            def.enableLimit = true;
            def.lowerTranslation = limits->min;
            def.upperTranslation = limits->max;
        }
        def.enableMotor = (desc.motor_axes & linear_x) != 0;
        return world.CreateJoint(&def);
    }
    return nullptr;
}

template <class T, class H>
kelvane_core::pool::Handle<T> pool_handle_2d(H handle) {
    return {handle.index, handle.generation};
}

template <class H, class T>
H native_handle_2d(kelvane_core::pool::Handle<T> handle) {
    return {handle.index, handle.generation};
}

// The Box2D shapes of one collider, placed on its body.
struct ShapePieces {
    std::vector<b2CircleShape> circles;
    // With the factor on the density that gives the polygon the mass of
    // its outer size (Box2D leaves the skin out of the mass).
    std::vector<std::pair<b2PolygonShape, float>> polygons;
    std::vector<b2EdgeShape> edges;
};

glm::vec2 rotated(glm::vec2 v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

struct BuildPieces {
    glm::vec2 offset;
    float angle;
    ShapePieces& out;

    glm::vec2 place(glm::vec2 p) const { return offset + rotated(p, angle); }

    void circle(glm::vec2 centre, float radius) const {
        if (!finite(radius) || radius <= 0.0f || !finite(centre)) return;
        b2CircleShape shape;
        shape.m_radius = radius;
        shape.m_p = to_b2(place(centre));
        out.circles.push_back(shape);
    }
    void triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c) const {
        if (!usable_triangle(a, b, c)) return;
        const b2Vec2 points[3] = {to_b2(place(a)), to_b2(place(b)), to_b2(place(c))};
        b2PolygonShape shape;
        shape.Set(points, 3);
        out.polygons.emplace_back(shape, 1.0f);
    }
    void box(glm::vec2 centre, glm::vec2 half, float box_angle) const {
        if (!usable_box(half) || !finite(centre) || !finite(box_angle)) return;
        // Box2D wraps polygons in a skin of b2_polygonRadius: the box inside
        // it is smaller, so that what touches is the size asked for.
        const glm::vec2 inner = half - glm::vec2(b2_polygonRadius);
        const glm::vec2 built = usable_box(inner) ? inner : half;
        b2PolygonShape shape;
        shape.SetAsBox(built.x, built.y, to_b2(place(centre)), angle + box_angle);
        out.polygons.emplace_back(shape, half.x * half.y / (built.x * built.y));
    }

    void operator()(const BallShape& s) const { circle(glm::vec2(0.0f), s.radius); }
    void operator()(const CuboidShape& s) const { box(glm::vec2(0.0f), s.half_extents, 0.0f); }
    void operator()(const CapsuleShape& s) const {
        if (!finite(s.begin) || !finite(s.end)) return;
        circle(s.begin, s.radius);
        circle(s.end, s.radius);
        const glm::vec2 axis = s.end - s.begin;
        const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
        if (length > 0.0f)
            box((s.begin + s.end) * 0.5f, {length * 0.5f, s.radius}, std::atan2(axis.y, axis.x));
    }
    void operator()(const SegmentShape& s) const {
        if (!finite(s.begin) || !finite(s.end) || s.begin == s.end) return;
        b2EdgeShape shape;
        shape.SetTwoSided(to_b2(place(s.begin)), to_b2(place(s.end)));
        out.edges.push_back(shape);
    }
    void operator()(const TriangleShape& s) const { triangle(s.a, s.b, s.c); }
    void operator()(const TrimeshShape& s) const {
        const std::size_t count = s.vertices.size();
        for (std::size_t i = 0; i + 2 < s.indices.size(); i += 3) {
            const std::uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
            if (a >= count || b >= count || c >= count) continue;
            triangle(s.vertices[a], s.vertices[b], s.vertices[c]);
        }
    }
};

}  // namespace

bool usable_triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    if (!finite(a) || !finite(b) || !finite(c)) return false;
    // Box2D welds corners closer than half its slop and then asserts on a
    // hull of fewer than three.
    const float weld = b2_linearSlop;
    for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
        const glm::vec2 d = q - p;
        if (d.x * d.x + d.y * d.y <= weld * weld) return false;
    }
    return std::abs(cross(b - a, c - a)) * 0.5f > smallest_polygon_area;
}

bool usable_box(glm::vec2 half_extents) {
    return finite(half_extents) && half_extents.x > 0.0f && half_extents.y > 0.0f &&
           4.0f * half_extents.x * half_extents.y > smallest_polygon_area;
}

namespace detail {

struct Engine;

// Box2D's filter and contact callbacks: groups and combine rules per
// collider, which its own per-fixture filter bits cannot express.
class ContactRules : public b2ContactFilter, public b2ContactListener {
public:
    explicit ContactRules(Engine& engine) : engine_(&engine) {}
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
    void PreSolve(b2Contact* contact, const b2Manifold* old_manifold) override;

private:
    Engine* engine_;
};

struct Engine {
    b2World world{b2Vec2(0.0f, 0.0f)};
    kelvane_core::pool::Pool<Body2Record> bodies;
    kelvane_core::pool::Pool<Collider2Record> colliders;
    kelvane_core::pool::Pool<Joint2Record> joints;
    JointMap<ImpulseJointHandle> joint_map;
    ContactRules rules{*this};
    std::vector<RigidBodyHandle> moving_kinematics;

    Engine() {
        world.SetContactFilter(&rules);
        world.SetContactListener(&rules);
    }

    Body2Record* body(RigidBodyHandle handle) {
        auto found = bodies.try_borrow_mut(pool_handle_2d<Body2Record>(handle));
        return found ? *found : nullptr;
    }
    Collider2Record* collider(ColliderHandle handle) {
        auto found = colliders.try_borrow_mut(pool_handle_2d<Collider2Record>(handle));
        return found ? *found : nullptr;
    }
    Joint2Record* joint(ImpulseJointHandle handle) {
        auto found = joints.try_borrow_mut(pool_handle_2d<Joint2Record>(handle));
        return found ? *found : nullptr;
    }
    const ColliderDesc* desc_of(b2Fixture* fixture) {
        const Collider2Record* record = colliders.object_at(fixture->GetUserData().pointer);
        return record ? &record->desc : nullptr;
    }

    // Box2D's mass from the fixtures' densities, plus the body's own.
    void reset_mass(Body2Record& record) {
        if (record.type != RigidBodyType::Dynamic) return;
        record.body->ResetMassData();
        b2MassData mass;
        record.body->GetMassData(&mass);
        if (record.colliders.empty()) mass = b2MassData{0.0f, b2Vec2(0.0f, 0.0f), 0.0f};
        // The body's own mass sits at the colliders' centre of mass; Box2D
        // takes inertia about the origin, so it moves that far too.
        if (mass.I > 0.0f) mass.I += record.additional_mass * b2Dot(mass.center, mass.center);
        mass.mass += record.additional_mass;
        record.body->SetMassData(&mass);
    }

    void attach_fixtures(Collider2Record& collider, Body2Record& body, std::uint32_t index) {
        const ColliderDesc& desc = collider.desc;
        ShapePieces pieces;
        std::visit(
            BuildPieces{finite_or(desc.translation, glm::vec2(0.0f)), finite_or(desc.angle, 0.0f), pieces},
            desc.shape);
        b2FixtureDef def;
        def.friction = finite_or(desc.friction, 0.0f);
        def.restitution = finite_or(desc.restitution, 0.0f);
        def.density = finite(desc.density) && desc.density >= 0.0f ? desc.density : 1.0f;
        def.isSensor = desc.is_sensor;
        def.userData.pointer = index;
        const float density = def.density;
        auto add = [&](const b2Shape& shape, float density_factor) {
            def.shape = &shape;
            def.density = density * density_factor;
            collider.fixtures.push_back(body.body->CreateFixture(&def));
        };
        for (const b2CircleShape& shape : pieces.circles) add(shape, 1.0f);
        for (const auto& [shape, factor] : pieces.polygons) add(shape, factor);
        for (const b2EdgeShape& shape : pieces.edges) add(shape, 1.0f);
    }

    void detach_fixtures(Collider2Record& collider, Body2Record& body) {
        for (b2Fixture* fixture : collider.fixtures) body.body->DestroyFixture(fixture);
        collider.fixtures.clear();
    }

    void lock_translation(Body2Record& record, bool locked) {
        if (locked == (record.anchor != nullptr)) return;
        if (!locked) {
            world.DestroyBody(record.anchor);  // the joint with it
            record.anchor = nullptr;
            return;
        }
        const bool awake = record.body->IsAwake();
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = record.body->GetPosition();
        record.anchor = world.CreateBody(&def);
        b2RevoluteJointDef joint;
        joint.bodyA = record.anchor;
        joint.bodyB = record.body;
        joint.localAnchorA.SetZero();
        joint.localAnchorB.SetZero();
        world.CreateJoint(&joint);
        record.body->SetAwake(awake);
    }

    // The record's Box2D joint built anew from its description and bodies;
    // the bodies keep their sleep (Box2D wakes them when it makes a joint).
    void rebuild(Joint2Record& record) {
        if (record.joint != nullptr) world.DestroyJoint(record.joint);
        b2Body& first = *body(record.body1)->body;
        b2Body& second = *body(record.body2)->body;
        const bool first_awake = first.IsAwake();
        const bool second_awake = second.IsAwake();
        record.joint = make_joint(world, first, second, record.desc);
        first.SetAwake(first_awake);
        second.SetAwake(second_awake);
    }

    // The motors' speeds and bounds for the coming step of `dt` seconds.
    void drive_motors(float dt) {
        for (auto entry : joints.pairs()) {
            Joint2Record& record = entry.second;
            const ImpulseJointDesc& desc = record.desc;
            if (desc.motor_axes == 0) continue;
            if (record.joint->GetType() == e_revoluteJoint) {
                auto& joint = static_cast<b2RevoluteJoint&>(*record.joint);
                const MotorDrive drive = motor_drive(desc.motors[2], joint.GetJointAngle(), dt);
                joint.SetMotorSpeed(drive.velocity);
                joint.SetMaxMotorTorque(drive.max_force);
            } else if (record.joint->GetType() == e_prismaticJoint) {
                auto& joint = static_cast<b2PrismaticJoint&>(*record.joint);
                const MotorDrive drive = motor_drive(desc.motors[0], joint.GetJointTranslation(), dt);
                joint.SetMotorSpeed(drive.velocity);
                joint.SetMaxMotorForce(drive.max_force);
            }
        }
    }

    void remove_joint(ImpulseJointHandle handle) {
        Joint2Record* record = joint(handle);
        if (record == nullptr) return;
        world.DestroyJoint(record->joint);
        for (RigidBodyHandle b : {record->body1, record->body2}) {
            if (Body2Record* body_record = body(b)) std::erase(body_record->joints, handle);
        }
        joint_map.remove_by_joint(handle);
        joints.free(pool_handle_2d<Joint2Record>(handle));
    }
};

bool ContactRules::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const ColliderDesc* first = engine_->desc_of(a);
    const ColliderDesc* second = engine_->desc_of(b);
    if (first == nullptr || second == nullptr) return true;
    return first->collision_groups.test(second->collision_groups);
}

void ContactRules::PreSolve(b2Contact* contact, const b2Manifold*) {
    const ColliderDesc* first = engine_->desc_of(contact->GetFixtureA());
    const ColliderDesc* second = engine_->desc_of(contact->GetFixtureB());
    if (first == nullptr || second == nullptr) return;
    if (!first->solver_groups.test(second->solver_groups)) {
        contact->SetEnabled(false);
        return;
    }
    contact->SetFriction(combine_coefficients(first->friction, first->friction_combine_rule, second->friction,
                                              second->friction_combine_rule));
    contact->SetRestitution(combine_coefficients(first->restitution, first->restitution_combine_rule,
                                                 second->restitution, second->restitution_combine_rule));
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Bodies

namespace {
Body2Record& record_at(detail::Engine& engine, std::uint32_t index) {
    return *engine.bodies.object_at(index);
}
}  // namespace

glm::vec2 RigidBodyView::translation() const {
    return from_b2(record_at(*engine_, index_).body->GetPosition());
}
float RigidBodyView::angle() const {
    return record_at(*engine_, index_).body->GetAngle();
}
glm::vec2 RigidBodyView::lin_vel() const {
    return from_b2(record_at(*engine_, index_).body->GetLinearVelocity());
}
float RigidBodyView::ang_vel() const {
    return record_at(*engine_, index_).body->GetAngularVelocity();
}
float RigidBodyView::mass() const {
    return record_at(*engine_, index_).body->GetMass();
}
RigidBodyType RigidBodyView::body_type() const {
    return record_at(*engine_, index_).type;
}
UserData RigidBodyView::user_data() const {
    return record_at(*engine_, index_).user_data;
}
std::size_t RigidBodyView::collider_count() const {
    return record_at(*engine_, index_).colliders.size();
}
bool RigidBodyView::is_sleeping() const {
    return !record_at(*engine_, index_).body->IsAwake();
}
float RigidBodyView::additional_mass() const {
    return record_at(*engine_, index_).additional_mass;
}
glm::vec2 RigidBodyView::world_center() const {
    return from_b2(record_at(*engine_, index_).body->GetWorldCenter());
}
bool RigidBodyView::translation_locked() const {
    return record_at(*engine_, index_).anchor != nullptr;
}
bool RigidBodyView::rotation_locked() const {
    return record_at(*engine_, index_).body->IsFixedRotation();
}
bool RigidBodyView::ccd_enabled() const {
    return record_at(*engine_, index_).body->IsBullet();
}
bool RigidBodyView::can_sleep() const {
    return record_at(*engine_, index_).body->IsSleepingAllowed();
}
float RigidBodyView::gravity_scale() const {
    return record_at(*engine_, index_).body->GetGravityScale();
}
glm::vec2 RigidBodyView::next_translation() const {
    const Body2Record& record = record_at(*engine_, index_);
    return record.next ? record.next->translation : translation();
}
float RigidBodyView::next_angle() const {
    const Body2Record& record = record_at(*engine_, index_);
    return record.next ? record.next->angle : angle();
}

void RigidBodyView::set_lin_vel(glm::vec2 value) {
    if (finite(value)) record_at(*engine_, index_).body->SetLinearVelocity(to_b2(value));
}
void RigidBodyView::set_ang_vel(float value) {
    if (finite(value)) record_at(*engine_, index_).body->SetAngularVelocity(value);
}
void RigidBodyView::set_position(glm::vec2 translation, float angle) {
    if (!finite(translation) || !finite(angle)) return;
    Body2Record& record = record_at(*engine_, index_);
    const bool awake = record.body->IsAwake();
    record.body->SetTransform(to_b2(translation), angle);
    if (record.anchor != nullptr) record.anchor->SetTransform(to_b2(translation), 0.0f);
    record.next.reset();
    if (!awake) record.body->SetAwake(false);
}
void RigidBodyView::set_body_type(RigidBodyType type) {
    Body2Record& record = record_at(*engine_, index_);
    const bool awake = record.body->IsAwake();
    record.type = type;
    record.body->SetType(box2d_body_type(type));  // wakes it and stops a static one
    engine_->reset_mass(record);
    if (!awake) record.body->SetAwake(false);
}
void RigidBodyView::set_lin_damping(float value) {
    record_at(*engine_, index_).body->SetLinearDamping(damping_or_zero(value));
}
void RigidBodyView::set_ang_damping(float value) {
    record_at(*engine_, index_).body->SetAngularDamping(damping_or_zero(value));
}
void RigidBodyView::set_gravity_scale(float value) {
    if (finite(value)) record_at(*engine_, index_).body->SetGravityScale(value);
}
void RigidBodyView::set_additional_mass(float mass) {
    if (!finite(mass) || mass < 0.0f) return;
    Body2Record& record = record_at(*engine_, index_);
    record.additional_mass = mass;
    engine_->reset_mass(record);
}
void RigidBodyView::set_ccd_enabled(bool value) {
    record_at(*engine_, index_).body->SetBullet(value);
}
void RigidBodyView::set_can_sleep(bool value) {
    b2Body& body = *record_at(*engine_, index_).body;
    body.SetSleepingAllowed(value);
    body.SetAwake(true);
}
void RigidBodyView::set_translation_locked(bool value) {
    engine_->lock_translation(record_at(*engine_, index_), value);
}
void RigidBodyView::set_rotation_locked(bool value) {
    Body2Record& record = record_at(*engine_, index_);
    if (record.body->IsFixedRotation() == value) return;
    record.body->SetFixedRotation(value);  // Box2D resets the mass to the fixtures' alone
    engine_->reset_mass(record);
}
void RigidBodyView::add_force(glm::vec2 force) {
    if (finite(force)) record_at(*engine_, index_).body->ApplyForceToCenter(to_b2(force), false);
}
void RigidBodyView::add_torque(float torque) {
    if (finite(torque)) record_at(*engine_, index_).body->ApplyTorque(torque, false);
}
void RigidBodyView::add_force_at_point(glm::vec2 force, glm::vec2 point) {
    if (finite(force) && finite(point))
        record_at(*engine_, index_).body->ApplyForce(to_b2(force), to_b2(point), false);
}
void RigidBodyView::apply_impulse(glm::vec2 impulse) {
    if (!finite(impulse) || translation_locked()) return;
    record_at(*engine_, index_).body->ApplyLinearImpulseToCenter(to_b2(impulse), false);
}
void RigidBodyView::apply_torque_impulse(float impulse) {
    if (finite(impulse)) record_at(*engine_, index_).body->ApplyAngularImpulse(impulse, false);
}
void RigidBodyView::apply_impulse_at_point(glm::vec2 impulse, glm::vec2 point) {
    if (!finite(impulse) || !finite(point)) return;
    b2Body& body = *record_at(*engine_, index_).body;
    if (!translation_locked()) {
        body.ApplyLinearImpulse(to_b2(impulse), to_b2(point), false);
        return;
    }
    body.ApplyAngularImpulse(cross(point - world_center(), impulse), false);
}
void RigidBodyView::wake_up() {
    record_at(*engine_, index_).body->SetAwake(true);
}
void RigidBodyView::set_next_position(glm::vec2 translation, float angle) {
    if (!finite(translation) || !finite(angle)) return;
    Body2Record& record = record_at(*engine_, index_);
    if (!record.next) {
        engine_->moving_kinematics.push_back(
            native_handle_2d<RigidBodyHandle>(engine_->bodies.handle_from_index(index_)));
    }
    record.next = NextPose{translation, angle};
    if (translation != this->translation() || angle != this->angle()) record.body->SetAwake(true);
}

RigidBodyHandle RigidBodySet::insert(const RigidBodyDesc& desc) {
    b2BodyDef def;
    def.type = box2d_body_type(desc.body_type);
    def.position = to_b2(finite_or(desc.translation, glm::vec2(0.0f)));
    def.angle = finite_or(desc.angle, 0.0f);
    def.linearVelocity = to_b2(finite_or(desc.lin_vel, glm::vec2(0.0f)));
    def.angularVelocity = finite_or(desc.ang_vel, 0.0f);
    def.linearDamping = damping_or_zero(desc.lin_damping);
    def.angularDamping = damping_or_zero(desc.ang_damping);
    def.gravityScale = finite_or(desc.gravity_scale, 1.0f);
    def.allowSleep = desc.can_sleep;
    def.bullet = desc.ccd_enabled;
    def.fixedRotation = desc.rotation_locked;
    Body2Record record;
    record.type = desc.body_type;
    record.additional_mass =
        finite(desc.additional_mass) && desc.additional_mass >= 0.0f ? desc.additional_mass : 0.0f;
    record.user_data = desc.user_data;
    record.body = engine_->world.CreateBody(&def);
    const auto handle = engine_->bodies.spawn(std::move(record));
    Body2Record& placed = *engine_->bodies.object_at(handle.index);
    placed.body->GetUserData().pointer = handle.index;
    engine_->reset_mass(placed);
    engine_->lock_translation(placed, desc.translation_locked);
    return native_handle_2d<RigidBodyHandle>(handle);
}

bool RigidBodySet::remove(RigidBodyHandle handle) {
    detail::Engine& e = *engine_;
    Body2Record* record = e.body(handle);
    if (record == nullptr) return false;
    for (ImpulseJointHandle joint : std::vector(record->joints)) e.remove_joint(joint);
    for (ColliderHandle collider : record->colliders)
        e.colliders.free(pool_handle_2d<Collider2Record>(collider));
    e.lock_translation(*record, false);
    e.world.DestroyBody(record->body);  // its fixtures with it
    e.bodies.free(pool_handle_2d<Body2Record>(handle));
    return true;
}

std::optional<const RigidBodyView> RigidBodySet::get(RigidBodyHandle handle) const {
    if (engine_->body(handle) == nullptr) return std::nullopt;
    return RigidBodyView(*engine_, handle.index);
}

std::optional<RigidBodyView> RigidBodySet::get_mut(RigidBodyHandle handle) {
    Body2Record* record = engine_->body(handle);
    if (record == nullptr) return std::nullopt;
    record->body->SetAwake(true);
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
    const auto handle = e.colliders.spawn(Collider2Record{{}, parent, desc});
    Body2Record& body = *e.body(parent);
    e.attach_fixtures(*e.colliders.object_at(handle.index), body, handle.index);
    const auto native = native_handle_2d<ColliderHandle>(handle);
    body.colliders.push_back(native);
    e.reset_mass(body);
    return native;
}

bool ColliderSet::remove(ColliderHandle handle) {
    detail::Engine& e = *engine_;
    Collider2Record* record = e.collider(handle);
    if (record == nullptr) return false;
    if (Body2Record* body = e.body(record->parent)) {
        e.detach_fixtures(*record, *body);  // does not wake the body
        std::erase(body->colliders, handle);
        e.reset_mass(*body);
    }
    e.colliders.free(pool_handle_2d<Collider2Record>(handle));
    return true;
}

bool ColliderSet::replace(ColliderHandle handle, const ColliderDesc& desc) {
    detail::Engine& e = *engine_;
    Collider2Record* record = e.collider(handle);
    if (record == nullptr) return false;
    Body2Record* body = e.body(record->parent);
    if (body != nullptr) e.detach_fixtures(*record, *body);
    record->desc = desc;
    if (body != nullptr) {
        e.attach_fixtures(*record, *body, handle.index);
        e.reset_mass(*body);
    }
    return true;
}

std::optional<ColliderDesc> ColliderSet::desc(ColliderHandle handle) const {
    const Collider2Record* record = engine_->collider(handle);
    return record ? std::optional(record->desc) : std::nullopt;
}

bool ColliderSet::contains(ColliderHandle handle) const {
    return engine_->collider(handle) != nullptr;
}
std::optional<RigidBodyHandle> ColliderSet::parent(ColliderHandle handle) const {
    const Collider2Record* record = engine_->collider(handle);
    return record ? std::optional(record->parent) : std::nullopt;
}
std::optional<UserData> ColliderSet::user_data(ColliderHandle handle) const {
    const Collider2Record* record = engine_->collider(handle);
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
    if (e.body(body1) == nullptr || e.body(body2) == nullptr || body1 == body2 || !joint_form_known(desc)) {
        return ImpulseJointHandle::invalid();
    }
    const auto handle =
        native_handle_2d<ImpulseJointHandle>(e.joints.spawn(Joint2Record{nullptr, body1, body2, desc}));
    e.rebuild(*e.joint(handle));
    e.body(body1)->joints.push_back(handle);
    e.body(body2)->joints.push_back(handle);
    return handle;
}

std::optional<ImpulseJointDesc> ImpulseJointSet::desc(ImpulseJointHandle handle) const {
    const Joint2Record* record = engine_->joint(handle);
    return record ? std::optional(record->desc) : std::nullopt;
}

bool ImpulseJointSet::set_desc(ImpulseJointHandle handle, const ImpulseJointDesc& desc) {
    Joint2Record* record = engine_->joint(handle);
    if (record == nullptr || !joint_form_known(desc)) return false;
    record->desc = desc;
    engine_->rebuild(*record);
    return true;
}

std::optional<std::pair<RigidBodyHandle, RigidBodyHandle>> ImpulseJointSet::bodies(
    ImpulseJointHandle handle) const {
    const Joint2Record* record = engine_->joint(handle);
    return record ? std::optional(std::pair(record->body1, record->body2)) : std::nullopt;
}

bool ImpulseJointSet::set_bodies(ImpulseJointHandle handle, RigidBodyHandle body1, RigidBodyHandle body2) {
    detail::Engine& e = *engine_;
    Joint2Record* record = e.joint(handle);
    if (record == nullptr || e.body(body1) == nullptr || e.body(body2) == nullptr || body1 == body2)
        return false;
    for (RigidBodyHandle b : {record->body1, record->body2}) {
        if (Body2Record* body_record = e.body(b)) std::erase(body_record->joints, handle);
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

namespace {

float wrapped_angle(float a) {
    constexpr float pi = std::numbers::pi_v<float>;
    return a - 2.0f * pi * std::floor((a + pi) / (2.0f * pi));
}

}  // namespace

void NativeEngine::step(float dt, glm::vec2 gravity, const IntegrationParameters& parameters) {
    detail::Engine& e = *engine_;
    b2World& world = e.world;
    // Position-based kinematic bodies cover the way to their next pose in
    // this step, so what they touch on the way is pushed.
    std::vector<std::pair<Body2Record*, NextPose>> moves;
    for (RigidBodyHandle handle : e.moving_kinematics) {
        Body2Record* record = e.body(handle);
        if (record == nullptr || !record->next) continue;
        moves.emplace_back(record, *record->next);
        record->next.reset();
        if (record->type != RigidBodyType::KinematicPositionBased) continue;
        if (dt > 0.0f) {
            b2Body& body = *record->body;
            body.SetLinearVelocity(
                to_b2((moves.back().second.translation - from_b2(body.GetPosition())) / dt));
            body.SetAngularVelocity(wrapped_angle(moves.back().second.angle - body.GetAngle()) / dt);
        }
    }
    e.moving_kinematics.clear();
    if (dt > 0.0f) e.drive_motors(dt);
    world.SetGravity(to_b2(gravity));
    const std::size_t velocity_iterations =
        std::min(parameters.num_solver_iterations, max_box2d_iterations) *
        std::min(parameters.num_internal_pgs_iterations, max_box2d_iterations);
    world.Step(dt, box2d_iterations(velocity_iterations),
               box2d_iterations(parameters.num_internal_stabilization_iterations));
    for (auto& [record, pose] : moves) {
        if (record->type != RigidBodyType::KinematicPositionBased) continue;
        record->body->SetTransform(to_b2(pose.translation), pose.angle);
        if (record->anchor != nullptr) record->anchor->SetTransform(to_b2(pose.translation), 0.0f);
        record->body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        record->body->SetAngularVelocity(0.0f);
    }
}

}  // namespace kelvane_impl::scene::dim2::physics
