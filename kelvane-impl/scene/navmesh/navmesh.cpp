#include "kelvane-impl/scene/navmesh/navmesh.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "common/panic.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::navmesh {

namespace kv = kelvane_core::visitor;

Container Container::of(Navmesh navmesh) {
    return Container{std::make_shared<kelvane_core::sync::RwLock<Navmesh>>(std::move(navmesh))};
}

bool operator==(const Container& a, const Container& b) {
    auto left = a.handle->read();
    if (a.handle == b.handle)
        return left->triangles() == left->triangles() && left->vertices() == left->vertices();
    auto right = b.handle->read();
    return left->triangles() == right->triangles() && left->vertices() == right->vertices();
}

kv::VisitResult Container::visit(std::string_view name, kv::Visitor& visitor) {
    auto navmesh = handle->write();
    return navmesh->visit(name, visitor);
}

node::GraphNodeConstructor NavigationalMesh::constructor() {
    return node::GraphNodeConstructor::of<NavigationalMesh>("kelvane-impl").with_variant("Navmesh", [] {
        auto square = Navmesh::make({{{0, 1, 2}}, {{0, 2, 3}}},
                                    {glm::vec3(-1.0f, 0.0f, 1.0f), glm::vec3(1.0f, 0.0f, 1.0f),
                                     glm::vec3(1.0f, 0.0f, -1.0f), glm::vec3(-1.0f, 0.0f, -1.0f)});
        if (!square) common::panic("The built-in navmesh square names only its own four vertices.");
        return node::Node(NavigationalMesh(base::BaseBuilder().with_name("Navmesh").build_base(),
                                           Container::of(std::move(*square))));
    });
}

void NavigationalMesh::debug_draw(debug::SceneDrawingContext& context) {
    const auto green = kelvane_core::color::Color::opaque(0, 255, 0);
    const auto triangle = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        context.add_line({a, b, green});
        context.add_line({b, c, green});
        context.add_line({c, a, green});
    };
    auto mesh = navmesh->handle->read();
    const std::vector<glm::vec3>& vertices = mesh->vertices();
    constexpr float band = std::numbers::pi_v<float> / 6.0f;
    constexpr float sector = std::numbers::pi_v<float> / 3.0f;
    constexpr float radius = 0.1f;
    for (const glm::vec3 v : vertices) {
        const auto point = [&](float theta, float phi) {
            return v + radius * glm::vec3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                          std::cos(theta));
        };
        for (int e = 0; e < 6; ++e) {
            const float t0 = static_cast<float>(e) * band;
            const float t1 = static_cast<float>(e + 1) * band;
            for (int i = 0; i < 6; ++i) {
                const float p0 = static_cast<float>(i) * sector;
                const float p1 = static_cast<float>(i + 1) * sector;
                if (e < 5) triangle(point(t0, p0), point(t1, p0), point(t1, p1));
                if (e > 0) triangle(point(t1, p1), point(t0, p1), point(t0, p0));
            }
        }
    }
    for (const kelvane_math::TriangleDefinition& t : mesh->triangles()) {
        // Every index is below the vertex count: the navmesh checks it when
        // it is made and read.
        triangle(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
    }
}

node::VisitResult NavigationalMesh::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    return navmesh.visit("Navmesh", visitor);
}

}  // namespace kelvane_impl::scene::navmesh

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::navmesh::NavigationalMesh>;
