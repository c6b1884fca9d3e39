#include "kelvane-impl/resource/model/model.hpp"

#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::resource::model {

namespace kv = kelvane_core::visitor;

Model::Model(kelvane_graph::NodeMapping mapping, scene::Scene scene)
    : mapping(mapping), scene(std::make_shared<scene::Scene>(std::move(scene))) {}

std::string Model::debug() const {
    std::string out = "Model { mapping: ";
    out += mapping == kelvane_graph::NodeMapping::UseNames ? "UseNames" : "UseHandles";
    out += ", scene: ";
    out += scene ? scene->graph.debug() : std::string("None");
    out += " }";
    return out;
}

kv::VisitResult Model::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return {};
}

std::expected<void, std::string> Model::save(const std::filesystem::path& path) {
    kv::Visitor visitor;
    if (scene) {
        if (auto r = scene->visit(visitor); !r) return std::unexpected(r.error().to_string());
    } else {
        scene::Scene empty;
        if (auto r = empty.visit(visitor); !r) return std::unexpected(r.error().to_string());
    }
    if (auto r = visitor.save_ascii_to_file(path); !r) return std::unexpected(r.error().to_string());
    return {};
}

std::unique_ptr<kelvane_resource::ResourceData> Model::try_clone_box() const {
    auto copy = std::make_unique<Model>();
    copy->mapping = mapping;
    if (scene) copy->scene = std::make_shared<scene::Scene>(scene->clone_one_to_one().first);
    return copy;
}

}  // namespace kelvane_impl::resource::model
