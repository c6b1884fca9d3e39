// Sprite rectangles: the quad a node pushes (corners, texture coordinates,
// colour, path), when it pushes nothing, and batching of rectangles that
// share a material.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/scene/dim2/rectangle/rectangle.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/batch.hpp"
#include "kelvane-impl/scene/mesh/sprite_vertex.hpp"
#include "kelvane-impl/tests/support/recording_storage.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::dim2::rectangle_tests {

using kelvane_core::sstorage::ImmutableString;
using mesh::vertex::SpriteVertex;
using rectangle::Rectangle;

std::vector<SpriteVertex> sprite_vertices(const mesh::buffer::VertexBuffer& buffer) {
    const auto& bytes = buffer.raw_data();
    std::vector<SpriteVertex> out(bytes.size() / sizeof(SpriteVertex));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(SpriteVertex));
    return out;
}

class RectangleDrawing : public ::testing::Test {
protected:
    std::vector<const testing::RecordedTriangles*> draw(Rectangle& rectangle, const char* pass = "Forward",
                                                        const kelvane_math::Frustum* frustum = nullptr) {
        storage_.clear();
        const ImmutableString pass_name(pass);
        renderer::RenderContext context = storage_.context(graph_, observer_, pass_name);
        context.frustum = frustum;
        EXPECT_EQ(rectangle.collect_render_data(context), renderer::RenderControlFlow::Continue);
        return storage_.triangles();
    }

    graph::Graph graph_;
    const renderer::ObserverInfo observer_;
    testing::RecordingStorage storage_;
};

TEST_F(RectangleDrawing, ADefaultNodeIsAWhiteUnitQuadInTheForwardPath) {
    Rectangle rectangle;
    rectangle.base.global_transform = glm::translate(glm::mat4(1.0f), {2.0f, 3.0f, 0.0f});
    const auto pushed = draw(rectangle);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->render_path, renderer::RenderPath::Forward);
    EXPECT_EQ(pushed[0]->material, rectangle.material.get());
    {
        const auto material = rectangle.material.get().data_ref();
        EXPECT_EQ(material->shader, kelvane_material::shader::standard_2d().resource);
        EXPECT_TRUE(material->resource_bindings.empty()) << "the texture falls back to white";
    }
    const auto vertices = sprite_vertices(pushed[0]->geometry.vertex_buffer);
    ASSERT_EQ(vertices.size(), 4u);
    const glm::vec3 corners[] = {{2.5f, 3.5f, 0}, {1.5f, 3.5f, 0}, {1.5f, 2.5f, 0}, {2.5f, 2.5f, 0}};
    const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i].position, corners[i]) << i;
        EXPECT_EQ(vertices[i].tex_coord, uvs[i]) << i;
        EXPECT_EQ(vertices[i].color, glm::u8vec4(255)) << i;
    }
    const auto& triangles = pushed[0]->geometry.geometry_buffer.triangles();
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(triangles[1].indices, (std::array<std::uint32_t, 3>{0, 2, 3}));
    for (const char* pass : {"DirectionalShadow", "SpotShadow", "PointShadow"})
        EXPECT_TRUE(draw(rectangle, pass).empty()) << pass;
}

TEST_F(RectangleDrawing, ScaleSizesTheQuad) {
    Rectangle rectangle;
    rectangle.base.global_transform = glm::scale(glm::mat4(1.0f), {4.0f, 2.0f, 1.0f});
    const auto pushed = draw(rectangle);
    ASSERT_EQ(pushed.size(), 1u);
    const auto vertices = sprite_vertices(pushed[0]->geometry.vertex_buffer);
    EXPECT_EQ(vertices[0].position, glm::vec3(2.0f, 1.0f, 0.0f));
    EXPECT_EQ(vertices[2].position, glm::vec3(-2.0f, -1.0f, 0.0f));
}

TEST_F(RectangleDrawing, TheTextureRegionAndFlips) {
    const struct {
        bool flip_x, flip_y;
        glm::vec2 first, second;  // vertex 0 and vertex 2
    } cases[] = {
        {false, false, {0.5f, 0.0f}, {1.0f, 1.0f}},
        {true, false, {1.0f, 0.0f}, {0.5f, 1.0f}},
        {false, true, {0.5f, 1.0f}, {1.0f, 0.0f}},
        {true, true, {1.0f, 1.0f}, {0.5f, 0.0f}},
    };
    for (const auto& c : cases) {
        Rectangle rectangle;
        rectangle.uv_rect = kelvane_core::math::Rect<float>{{0.5f, 0.0f}, {0.5f, 1.0f}};
        rectangle.flip_x = c.flip_x;
        rectangle.flip_y = c.flip_y;
        rectangle.color = kelvane_core::color::Color{10, 20, 30, 40};
        const auto pushed = draw(rectangle);
        ASSERT_EQ(pushed.size(), 1u);
        const auto vertices = sprite_vertices(pushed[0]->geometry.vertex_buffer);
        EXPECT_EQ(vertices[0].tex_coord, c.first) << c.flip_x << c.flip_y;
        EXPECT_EQ(vertices[1].tex_coord, glm::vec2(c.second.x, c.first.y)) << c.flip_x << c.flip_y;
        EXPECT_EQ(vertices[2].tex_coord, c.second) << c.flip_x << c.flip_y;
        EXPECT_EQ(vertices[3].color, glm::u8vec4(10, 20, 30, 40));
    }
}

TEST_F(RectangleDrawing, HiddenDisabledCulledOrMaskedNodesPushNothing) {
    const auto far_away = kelvane_math::Frustum::from_view_projection_matrix(
        glm::perspective(1.0f, 1.0f, 0.1f, 10.0f) * glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, 500.0f}));
    ASSERT_TRUE(far_away.has_value());
    {
        Rectangle rectangle;
        rectangle.base.global_visibility = false;
        EXPECT_TRUE(draw(rectangle).empty());
    }
    {
        Rectangle rectangle;
        rectangle.base.global_enabled = false;
        EXPECT_TRUE(draw(rectangle).empty());
    }
    {
        Rectangle rectangle;
        EXPECT_TRUE(draw(rectangle, "Forward", &*far_away).empty());
        rectangle.base.frustum_culling = false;
        EXPECT_EQ(draw(rectangle, "Forward", &*far_away).size(), 1u);
    }
    {
        Rectangle rectangle;
        rectangle.base.render_mask = graph::physics::BitMask::none();
        EXPECT_TRUE(draw(rectangle).empty());
    }
}

TEST(RectangleBatching, RectanglesSharingAMaterialLandInOneBatch) {
    Rectangle first;
    first.base.global_transform = glm::translate(glm::mat4(1.0f), {-1.0f, 0.0f, 0.0f});
    Rectangle second = first;  // a copy shares the material
    second.base.global_transform = glm::translate(glm::mat4(1.0f), {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(second.material.get(), first.material.get());

    graph::Graph graph;
    const renderer::ObserverInfo observer;
    const ImmutableString pass("Forward");
    testing::RecordingStorage recording;
    mesh::BatchContainer batches;
    renderer::cache::DynamicSurfaceCache cache;
    for (Rectangle* rectangle : {&first, &second}) {
        renderer::RenderContext recorded = recording.context(graph, observer, pass);
        rectangle->collect_render_data(recorded);
        renderer::RenderContext batched{observer, batches, graph, pass, cache};
        rectangle->collect_render_data(batched);
    }
    const auto pushed = recording.triangles();
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0]->sort_key, pushed[1]->sort_key) << "both at depth 0";
    EXPECT_EQ(pushed[0]->layout, pushed[1]->layout);
    ASSERT_EQ(batches.batches.size(), 1u);
    const auto data = batches.batches.begin()->second.data.data_ref();
    EXPECT_EQ(data->vertex_buffer.vertex_count(), 8u);
    const auto& triangles = data->geometry_buffer.triangles();
    ASSERT_EQ(triangles.size(), 4u);
    EXPECT_EQ(triangles[2].indices, (std::array<std::uint32_t, 3>{4, 5, 6})) << "the second quad follows";
}

}  // namespace kelvane_impl::scene::dim2::rectangle_tests
