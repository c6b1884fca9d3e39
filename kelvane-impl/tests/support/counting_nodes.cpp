#include "kelvane-impl/tests/support/counting_nodes.hpp"

#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace kelvane_impl::testing {

namespace kv = kelvane_core::visitor;

kelvane_core::uuid::Uuid CountingNode::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("3c0c5a4e-6a0b-4c1e-9d3a-0f6f2b1e7a01");
    return uuid;
}

scene::node::GraphNodeConstructor CountingNode::constructor() {
    return scene::node::GraphNodeConstructor::of<CountingNode>("kelvane-impl-tests");
}

kelvane_core::uuid::Uuid CountingBox::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("3c0c5a4e-6a0b-4c1e-9d3a-0f6f2b1e7a02");
    return uuid;
}

scene::node::GraphNodeConstructor CountingBox::constructor() {
    return scene::node::GraphNodeConstructor::of<CountingBox>("kelvane-impl-tests").with_group("Tests");
}

kelvane_math::AxisAlignedBoundingBox CountingBox::local_bounding_box() const {
    return kelvane_math::AxisAlignedBoundingBox::from_min_max(glm::vec3(-half_extent),
                                                              glm::vec3(half_extent));
}

kelvane_math::AxisAlignedBoundingBox CountingBox::world_bounding_box() const {
    return local_bounding_box().transform(base.global_transform);
}

kelvane_core::uuid::Uuid TestScript::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("3c0c5a4e-6a0b-4c1e-9d3a-0f6f2b1e7a10");
    return uuid;
}

script::VisitResult TestScript::visit(std::string_view name, script::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(counter, "Counter", visitor); !r) return r;
    return kv::visit(note, "Note", visitor);
}

script::Script make_test_script(std::uint32_t counter, std::string note) {
    return script::Script(std::make_unique<TestScript>(counter, std::move(note)));
}

std::shared_ptr<script::SerializationContext> test_serialization_context() {
    auto context = std::make_shared<script::SerializationContext>();
    context->node_constructors.add<scene::pivot::Pivot>();
    context->node_constructors.add<CountingNode>();
    context->node_constructors.add<CountingBox>();
    context->script_constructors.add(
        TestScript::type_uuid(),
        script::ScriptConstructor{[] { return make_test_script(0); }, "TestScript", "kelvane-impl-tests"});
    return context;
}

}  // namespace kelvane_impl::testing
