#include "kelvane-impl/resource/model/model.hpp"

namespace kelvane_impl::resource::model {

namespace kv = kelvane_core::visitor;

std::string Model::debug() const {
    std::string out = "Model { mapping: ";
    out += mapping == kelvane_graph::NodeMapping::UseNames ? "UseNames" : "UseHandles";
    out += scene ? ", scene: Some(..) }" : ", scene: None }";
    return out;
}

kv::VisitResult Model::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return kv::visit(mapping, "Mapping", visitor);
}

// The scene is copied by the scene's own one-to-one copy, which this layer
// does not know: a model holding a scene says it cannot be copied rather
// than hand out a copy without it.
std::unique_ptr<kelvane_resource::ResourceData> Model::try_clone_box() const {
    if (scene) return nullptr;
    auto copy = std::make_unique<Model>();
    copy->mapping = mapping;
    return copy;
}

}  // namespace kelvane_impl::resource::model
