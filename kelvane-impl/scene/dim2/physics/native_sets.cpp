// Box2D behind the 2D sets. Box2D gives a dynamic body without fixtures a
// mass of 1 kg and destroys a body's fixtures and joints with it; the
// facade sets every body's mass itself (its own plus its colliders') and
// frees its own records of colliders and joints before the body goes.

#include "kelvane-impl/scene/dim2/physics/native_sets.hpp"

#include <algorithm>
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

// Iteration counts from a scene file as Box2D's int32: a huge saved count
// must not stall a step for minutes.
constexpr std::size_t max_box2d_iterations = 1000;
int32 box2d_iterations(std::size_t count) {
    return static_cast<int32>(std::min(count, max_box2d_iterations));
}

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

struct Body2Record {
    b2Body* body = nullptr;
    RigidBodyType type = RigidBodyType::Dynamic;
    float additional_mass = 0.0f;
    UserData user_data;
    std::vector<ColliderHandle> colliders;
    std::vector<ImpulseJointHandle> joints;
};

struct Collider2Record {
    b2Fixture* fixture = nullptr;
    RigidBodyHandle parent;
    ColliderDesc desc;
};

struct Joint2Record {
    b2Joint* joint = nullptr;
    RigidBodyHandle body1;
    RigidBodyHandle body2;
};

template <class T, class H>
kelvane_core::pool::Handle<T> pool_handle_2d(H handle) {
    return {handle.index, handle.generation};
}

template <class H, class T>
H native_handle_2d(kelvane_core::pool::Handle<T> handle) {
    return {handle.index, handle.generation};
}

}  // namespace

namespace detail {

struct Engine {
    b2World world{b2Vec2(0.0f, 0.0f)};
    kelvane_core::pool::Pool<Body2Record> bodies;
    kelvane_core::pool::Pool<Collider2Record> colliders;
    kelvane_core::pool::Pool<Joint2Record> joints;
    JointMap<ImpulseJointHandle> joint_map;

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

    // Box2D's mass from the fixtures' densities, plus the body's own.
    void reset_mass(Body2Record& record) {
        if (record.type != RigidBodyType::Dynamic) return;
        record.body->ResetMassData();
        b2MassData mass;
        record.body->GetMassData(&mass);
        if (record.colliders.empty()) mass = b2MassData{0.0f, b2Vec2(0.0f, 0.0f), 0.0f};
        mass.mass += record.additional_mass;
        record.body->SetMassData(&mass);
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

}  // namespace detail

// ---------------------------------------------------------------------------
// Bodies

glm::vec2 RigidBodyView::translation() const {
    return from_b2(engine_->bodies.object_at(index_)->body->GetPosition());
}
float RigidBodyView::angle() const {
    return engine_->bodies.object_at(index_)->body->GetAngle();
}
glm::vec2 RigidBodyView::lin_vel() const {
    return from_b2(engine_->bodies.object_at(index_)->body->GetLinearVelocity());
}
float RigidBodyView::ang_vel() const {
    return engine_->bodies.object_at(index_)->body->GetAngularVelocity();
}
float RigidBodyView::mass() const {
    return engine_->bodies.object_at(index_)->body->GetMass();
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
    return !engine_->bodies.object_at(index_)->body->IsAwake();
}
void RigidBodyView::set_lin_vel(glm::vec2 value) {
    engine_->bodies.object_at(index_)->body->SetLinearVelocity(to_b2(value));
}
void RigidBodyView::set_ang_vel(float value) {
    engine_->bodies.object_at(index_)->body->SetAngularVelocity(value);
}
void RigidBodyView::set_position(glm::vec2 translation, float angle) {
    engine_->bodies.object_at(index_)->body->SetTransform(to_b2(translation), angle);
}

RigidBodyHandle RigidBodySet::insert(const RigidBodyDesc& desc) {
    b2BodyDef def;
    def.type = box2d_body_type(desc.body_type);
    def.position = to_b2(desc.translation);
    def.angle = desc.angle;
    def.linearVelocity = to_b2(desc.lin_vel);
    def.angularVelocity = desc.ang_vel;
    def.linearDamping = desc.lin_damping;
    def.angularDamping = desc.ang_damping;
    def.gravityScale = desc.gravity_scale;
    def.allowSleep = desc.can_sleep;
    Body2Record record;
    record.type = desc.body_type;
    record.additional_mass = desc.additional_mass;
    record.user_data = desc.user_data;
    record.body = engine_->world.CreateBody(&def);
    const auto handle = engine_->bodies.spawn(std::move(record));
    Body2Record& placed = *engine_->bodies.object_at(handle.index);
    placed.body->GetUserData().pointer = handle.index;
    engine_->reset_mass(placed);
    return native_handle_2d<RigidBodyHandle>(handle);
}

bool RigidBodySet::remove(RigidBodyHandle handle) {
    detail::Engine& e = *engine_;
    Body2Record* record = e.body(handle);
    if (record == nullptr) return false;
    for (ImpulseJointHandle joint : std::vector(record->joints)) e.remove_joint(joint);
    for (ColliderHandle collider : record->colliders)
        e.colliders.free(pool_handle_2d<Collider2Record>(collider));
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
    Body2Record* body = e.body(parent);
    if (body == nullptr) return ColliderHandle::invalid();
    b2CircleShape circle;
    b2PolygonShape box;
    b2FixtureDef def;
    if (const auto* ball = std::get_if<BallShape>(&desc.shape)) {
        circle.m_radius = ball->radius;
        circle.m_p = to_b2(desc.translation);
        def.shape = &circle;
    } else {
        const glm::vec2 half = std::get<CuboidShape>(desc.shape).half_extents;
        box.SetAsBox(half.x, half.y, to_b2(desc.translation), desc.angle);
        def.shape = &box;
    }
    def.friction = desc.friction;
    def.restitution = desc.restitution;
    def.density = desc.density;
    def.isSensor = desc.is_sensor;
    b2Fixture* fixture = body->body->CreateFixture(&def);
    const auto handle =
        native_handle_2d<ColliderHandle>(e.colliders.spawn(Collider2Record{fixture, parent, desc}));
    body->colliders.push_back(handle);
    e.reset_mass(*body);
    return handle;
}

bool ColliderSet::remove(ColliderHandle handle) {
    detail::Engine& e = *engine_;
    Collider2Record* record = e.collider(handle);
    if (record == nullptr) return false;
    if (Body2Record* body = e.body(record->parent)) {
        body->body->DestroyFixture(record->fixture);  // does not wake the body
        std::erase(body->colliders, handle);
        e.reset_mass(*body);
    }
    e.colliders.free(pool_handle_2d<Collider2Record>(handle));
    return true;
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
    Body2Record* first = e.body(body1);
    Body2Record* second = e.body(body2);
    if (first == nullptr || second == nullptr || body1 == body2) return ImpulseJointHandle::invalid();
    // Box2D wakes both bodies when it makes a joint; they keep their state.
    const bool first_awake = first->body->IsAwake();
    const bool second_awake = second->body->IsAwake();
    b2Joint* joint = nullptr;
    if (desc.kind == ImpulseJointKind::Ball) {
        b2RevoluteJointDef def;
        def.bodyA = first->body;
        def.bodyB = second->body;
        def.localAnchorA = to_b2(desc.local_anchor1);
        def.localAnchorB = to_b2(desc.local_anchor2);
        joint = e.world.CreateJoint(&def);
    } else {
        b2WeldJointDef def;
        def.bodyA = first->body;
        def.bodyB = second->body;
        def.localAnchorA = to_b2(desc.local_anchor1);
        def.localAnchorB = to_b2(desc.local_anchor2);
        def.referenceAngle = second->body->GetAngle() - first->body->GetAngle();
        joint = e.world.CreateJoint(&def);
    }
    first->body->SetAwake(first_awake);
    second->body->SetAwake(second_awake);
    const auto handle =
        native_handle_2d<ImpulseJointHandle>(e.joints.spawn(Joint2Record{joint, body1, body2}));
    first->joints.push_back(handle);
    second->joints.push_back(handle);
    return handle;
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

void NativeEngine::step(float dt, glm::vec2 gravity, const IntegrationParameters& parameters) {
    b2World& world = engine_->world;
    world.SetGravity(to_b2(gravity));
    const std::size_t velocity_iterations =
        std::min(parameters.num_solver_iterations, max_box2d_iterations) *
        std::min(parameters.num_internal_pgs_iterations, max_box2d_iterations);
    world.Step(dt, box2d_iterations(velocity_iterations),
               box2d_iterations(parameters.num_internal_stabilization_iterations));
}

}  // namespace kelvane_impl::scene::dim2::physics
