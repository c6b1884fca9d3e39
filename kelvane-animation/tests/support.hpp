#pragma once
// What the animation tests share: a small reflected object to animate, its
// handle type (the library is instantiated over it here as the scene
// instantiates it over node handles), and curve builders.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-animation/animation.hpp"
#include "kelvane-animation/animation_container.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-math/curve/curve.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_animation_tests {

struct Target {
    std::int32_t count = 5;
    std::uint8_t level = 0;
    std::uint16_t wide = 0;
    bool lit = false;
    glm::vec<3, std::int16_t> offsets{0};
    glm::dquat turn = glm::identity<glm::dquat>();
    glm::vec4 color{0.0f};
    kelvane_core::variable::InheritableVariable<float> weight{0.0f};
};

KELVANE_REFLECT(Target, "kelvane_animation_tests::Target", "kelvane-animation-tests", KELVANE_FIELD(count),
                KELVANE_FIELD(level), KELVANE_FIELD(wide), KELVANE_FIELD(lit), KELVANE_FIELD(offsets),
                KELVANE_FIELD(turn), KELVANE_FIELD(color), KELVANE_FIELD(weight))

using TargetHandle = kelvane_core::pool::Handle<Target>;
using TestAnimation = kelvane_animation::Animation<TargetHandle>;
using TestPose = kelvane_animation::pose::AnimationPose<TargetHandle>;
using TestContainer = kelvane_animation::AnimationContainer<TargetHandle>;
using TestBinding = kelvane_animation::track::TrackBinding<TargetHandle>;

// A straight curve from (0, from) to (1, to).
inline kelvane_math::curve::Curve line(float from, float to, float end_time = 1.0f) {
    using kelvane_math::curve::CurveKey;
    const kelvane_math::curve::CurveKeyKind straight = kelvane_math::curve::kind::Linear{};
    return kelvane_math::curve::Curve({CurveKey{kelvane_core::uuid::Uuid::new_v4(), 0.0f, from, straight},
                                       CurveKey{kelvane_core::uuid::Uuid::new_v4(), end_time, to, straight}});
}

// A curve that holds one value.
inline kelvane_math::curve::Curve constant(float value) {
    using kelvane_math::curve::CurveKey;
    return kelvane_math::curve::Curve({CurveKey{kelvane_core::uuid::Uuid::new_v4(), 0.0f, value, {}}});
}

// What `write` puts into a fresh writing visitor, as saved bytes.
template <class F>
std::vector<std::uint8_t> saved_bytes(F&& write) {
    kelvane_core::visitor::Visitor writer;
    write(writer);
    auto bytes = writer.save_binary_to_memory();
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// The resource manager a reading visitor needs for embedded tracks data.
inline std::shared_ptr<kelvane_resource::ResourceManager> test_resources() {
    static const auto manager = [] {
        auto made = std::make_shared<kelvane_resource::ResourceManager>(
            std::make_shared<kelvane_core::task::TaskPool>(1, "animation-test"));
        made->state()->constructors()->safe_lock()->add<kelvane_animation::AnimationTracksData>();
        return made;
    }();
    return manager;
}

// Reads `value` back from saved bytes under `name`.
template <class T>
kelvane_core::visitor::VisitResult load_from(const std::vector<std::uint8_t>& bytes, T& value,
                                             std::string_view name) {
    auto reader = kelvane_core::visitor::Visitor::load_from_memory(bytes);
    if (!reader) return std::unexpected(reader.error());
    reader->blackboard.register_object(test_resources());
    return kelvane_core::visitor::visit(value, name, *reader);
}

// Saves `value` under `name` and reads it into `into`.
template <class T>
kelvane_core::visitor::VisitResult round_trip(T& value, T& into, std::string_view name) {
    const auto bytes = saved_bytes(
        [&](kelvane_core::visitor::Visitor& w) { (void)kelvane_core::visitor::visit(value, name, w); });
    return load_from(bytes, into, name);
}

}  // namespace kelvane_animation_tests
