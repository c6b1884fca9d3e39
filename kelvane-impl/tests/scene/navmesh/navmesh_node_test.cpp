// Navigation mesh nodes: the registry's square, debug lines, shared copies,
// container equality and reflection, and the saved form.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/navmesh/navmesh.hpp"
#include "kelvane-impl/script/serialization_context.hpp"

namespace kelvane_impl::scene::navmesh {
namespace {

namespace kv = kelvane_core::visitor;
using kelvane_math::TriangleDefinition;

NavigationalMesh square() {
    node::Node node = NavigationalMesh::constructor().variants.at(0).constructor();
    return *node.cast<NavigationalMesh>();
}

Navmesh navmesh_of(std::vector<TriangleDefinition> triangles, std::vector<glm::vec3> vertices) {
    auto made = Navmesh::make(std::move(triangles), std::move(vertices));
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
}

TEST(NavigationalMeshNode, TheVariantIsASquareDrawnInGreen) {
    NavigationalMesh node = square();
    EXPECT_EQ(node.base.name().text(), "Navmesh");
    EXPECT_TRUE(node.navmesh.is_modified());
    {
        auto mesh = node.navmesh->handle->read();
        EXPECT_EQ(mesh->vertices().size(), 4u);
        EXPECT_EQ(mesh->triangles().size(), 2u);
    }
    debug::SceneDrawingContext context;
    node.debug_draw(context);
    // Four wire spheres of 180 edges and the two triangles' six.
    ASSERT_EQ(context.lines.size(), 726u);
    for (const debug::Line& line : context.lines)
        EXPECT_EQ(line.color, kelvane_core::color::Color::opaque(0, 255, 0));
    // Every sphere edge stays 0.1 from its vertex; the last lines are the triangles' edges.
    EXPECT_NEAR(glm::length(context.lines[0].begin - glm::vec3(-1.0f, 0.0f, 1.0f)), 0.1f, 1e-6f);
    EXPECT_EQ(context.lines[720].begin, glm::vec3(-1.0f, 0.0f, 1.0f));
    EXPECT_EQ(context.lines[720].end, glm::vec3(1.0f, 0.0f, 1.0f));
}

TEST(NavigationalMeshNode, CopiesShareTheNavmesh) {
    const NavigationalMesh node = square();
    const node::Node copy = node::Node(node);
    *node.navmesh->handle->write() = Navmesh();
    EXPECT_TRUE(copy.cast<NavigationalMesh>()->navmesh->handle->read()->vertices().empty());
    EXPECT_EQ(copy->type_label(), "navmesh::NavigationalMesh");
}

TEST(NavigationalMeshContainer, EqualityComparesVerticesAndTrianglesInOrder) {
    const std::vector<glm::vec3> corners{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const Container a = Container::of(navmesh_of({{{0, 1, 2}}, {{0, 2, 3}}}, corners));
    const Container b = Container::of(navmesh_of({{{0, 1, 2}}, {{0, 2, 3}}}, corners));
    const Container swapped = Container::of(navmesh_of({{{0, 2, 3}}, {{0, 1, 2}}}, corners));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == swapped);
    EXPECT_TRUE(a == a);
}

TEST(NavigationalMeshContainer, FieldZeroTakesOnlyANavmesh) {
    Container container = Container::of(Navmesh());
    auto view = kelvane_core::reflect::Mut::of(container);
    bool refused = false;
    view.set_field("0", kelvane_core::reflect::ReflectBox::make<float>(1.0f),
                   [&](kelvane_core::reflect::SetFieldResult result) { refused = !result.has_value(); });
    EXPECT_TRUE(refused);
    bool replaced = false;
    view.set_field("0",
                   kelvane_core::reflect::ReflectBox::make<Navmesh>(
                       navmesh_of({{{0, 1, 2}}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}})),
                   [&](kelvane_core::reflect::SetFieldResult result) { replaced = result.has_value(); });
    EXPECT_TRUE(replaced);
    EXPECT_EQ(container.handle->read()->triangles().size(), 1u);
}

TEST(NavigationalMeshNode, OnlyAChangedNavmeshIsSaved) {
    NavigationalMesh changed = square();
    changed.base.set_name("Walkable");
    NavigationalMesh inherited = changed;
    inherited.navmesh.reset_modified_flag();
    const auto text_of = [](NavigationalMesh& node) {
        kv::Visitor writer;
        EXPECT_TRUE(node.visit("Node", writer).has_value());
        return *writer.save_ascii_to_string();
    };
    EXPECT_NE(text_of(changed).find("Navmesh["), std::string::npos);
    const std::string text = text_of(inherited);
    EXPECT_EQ(text.find("Navmesh["), std::string::npos) << text;

    for (NavigationalMesh* saved : {&changed, &inherited}) {
        kv::Visitor writer;
        ASSERT_TRUE(saved->visit("Node", writer).has_value());
        auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
        ASSERT_TRUE(reader.has_value());
        reader->blackboard.register_object(std::make_shared<script::SerializationContext>());
        node::Node loaded_node = NavigationalMesh::constructor().make_default();
        auto& loaded = *loaded_node.cast_mut<NavigationalMesh>();
        ASSERT_TRUE(loaded.visit("Node", *reader).has_value());
        const bool was_changed = saved == &changed;
        EXPECT_EQ(loaded.navmesh.is_modified(), was_changed);
        EXPECT_EQ(loaded.navmesh->handle->read()->vertices().size(), was_changed ? 4u : 0u);
    }
}

}  // namespace
}  // namespace kelvane_impl::scene::navmesh
