// Colliders built from mesh nodes: a triangle mesh welded from the meshes'
// surfaces in the collider's frame, and a convex decomposition that keeps a
// concave mesh concave.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/collider/collider.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/decomposition.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"
#include "kelvane-impl/tests/scene/physics_nodes/support.hpp"

namespace kelvane_impl::scene::mesh_collider_tests {
namespace {

using collider::Collider;
using graph::Graph;
using graph::physics::RigidBodyType;
using mesh::surface::SurfaceData;
using rigidbody::RigidBody;
namespace np = graph::physics;

transform::Transform placed(glm::vec3 position, glm::vec3 scale = glm::vec3(1.0f)) {
    return transform::TransformBuilder().with_local_position(position).with_local_scale(scale).build();
}

// A mesh node with one surface per piece of data.
node::NodeHandle add_mesh(Graph& graph, std::vector<SurfaceData> pieces, transform::Transform where) {
    std::vector<mesh::surface::Surface> surfaces;
    for (SurfaceData& data : pieces) {
        surfaces.push_back(mesh::surface::SurfaceBuilder(mesh::surface::SurfaceResource::new_embedded(
                                                             std::make_unique<SurfaceData>(std::move(data))))
                               .build());
    }
    return mesh::MeshBuilder(base::BaseBuilder().with_name("Mesh").with_local_transform(std::move(where)))
        .with_surfaces(std::move(surfaces))
        .build(graph);
}

struct Made {
    node::NodeHandle body;
    node::NodeHandle collider;
};

Made add_body(Graph& graph, RigidBodyType type, transform::Transform body_place,
              transform::Transform collider_place, collider::ColliderShape shape) {
    RigidBody body(
        base::BaseBuilder().with_name("Rigid Body").with_local_transform(std::move(body_place)).build_base());
    body.body_type = type;
    const node::NodeHandle body_handle = graph.add_node(node::Node(std::move(body)));
    Collider collider(base::BaseBuilder()
                          .with_name("Collider")
                          .with_local_transform(std::move(collider_place))
                          .build_base());
    collider.shape = std::move(shape);
    const node::NodeHandle collider_handle = graph.add_node(node::Node(std::move(collider)));
    graph.link_nodes(collider_handle, body_handle);
    return {body_handle, collider_handle};
}

void run(Graph& graph, int frames) {
    for (int i = 0; i < frames; ++i)
        graph.update(glm::vec2(0.0f), 1.0f / 60.0f, graph::GraphUpdateSwitches{});
}

std::optional<np::NativeShape> native_shape(Graph& graph, node::NodeHandle collider) {
    const std::optional<np::ColliderDesc> desc =
        graph.physics.colliders().desc(graph[collider].cast<Collider>()->native);
    if (!desc) return std::nullopt;
    return desc->shape;
}

TEST(TrimeshCollider, WeldsItsMeshesInTheCollidersFrame) {
    struct Case {
        const char* what;
        std::vector<SurfaceData> surfaces;
        transform::Transform mesh_place;
        int sources;  // the mesh listed this many times
        std::size_t positions;
        std::size_t triangles;
        float extent;  // every coordinate of every position is ±extent
    };
    const glm::mat4 doubled = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    std::vector<Case> cases;
    // A cube of 24 vertices: each corner is shared by three faces.
    cases.push_back({"cube", {}, placed(glm::vec3(10.0f, 0.0f, 0.0f)), 1, 8, 12, 0.5f});
    cases.back().surfaces.push_back(SurfaceData::make_cube(glm::mat4(1.0f)));
    // Corners at ±1, the mesh at the collider's place and scaled 2: the
    // corner (1, 1, 1) lands at (2, 2, 2); the collider's own scale of 5
    // plays no part.
    cases.push_back(
        {"scaled mesh", {}, placed(glm::vec3(10.0f, 0.0f, 0.0f), glm::vec3(2.0f)), 1, 8, 12, 2.0f});
    cases.back().surfaces.push_back(SurfaceData::make_cube(doubled));
    // Two surfaces, the mesh listed twice: every triangle four times over
    // the same eight corners.
    cases.push_back({"two surfaces, listed twice", {}, placed(glm::vec3(10.0f, 0.0f, 0.0f)), 2, 8, 48, 0.5f});
    cases.back().surfaces.push_back(SurfaceData::make_cube(glm::mat4(1.0f)));
    cases.back().surfaces.push_back(SurfaceData::make_cube(glm::mat4(1.0f)));

    for (Case& c : cases) {
        Graph graph = Graph::create();
        const node::NodeHandle mesh = add_mesh(graph, std::move(c.surfaces), c.mesh_place);
        const collider::TrimeshShape shape{std::vector<collider::GeometrySource>(c.sources, {mesh})};
        const Made made = add_body(graph, RigidBodyType::Static, placed(glm::vec3(10.0f, 0.0f, 0.0f)),
                                   placed(glm::vec3(0.0f), glm::vec3(5.0f)), shape);
        run(graph, 2);
        const std::optional<np::NativeShape> native = native_shape(graph, made.collider);
        ASSERT_TRUE(native.has_value()) << c.what;
        const auto* trimesh = std::get_if<np::TrimeshShape>(&*native);
        ASSERT_NE(trimesh, nullptr) << c.what;
        EXPECT_EQ(trimesh->vertices.size(), c.positions) << c.what;
        EXPECT_EQ(trimesh->indices.size(), 3 * c.triangles) << c.what;
        for (glm::vec3 v : trimesh->vertices) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::abs(v[k]), c.extent, 1e-5f) << c.what;
        }
        EXPECT_TRUE(std::any_of(trimesh->vertices.begin(), trimesh->vertices.end(), [&](glm::vec3 v) {
            return glm::all(glm::greaterThan(v, glm::vec3(0.0f)));
        })) << c.what;
    }
}

TEST(TrimeshCollider, SourcesWithoutTrianglesFallBackToOneTriangleAndSayWhy) {
    struct Case {
        const char* what;
        bool light_source;  // else a dangling handle
        bool empty_list;
    };
    const Case cases[] = {
        {"a light node", true, false},
        {"a dangling handle", false, false},
        {"no sources", false, true},
    };
    for (const Case& c : cases) {
        Graph graph = Graph::create();
        const node::NodeHandle light =
            light::point::PointLightBuilder(light::BaseLightBuilder(base::BaseBuilder())).build(graph);
        collider::TrimeshShape shape;
        if (!c.empty_list) shape.sources.push_back({c.light_source ? light : node::NodeHandle{99, 1}});
        const Made made =
            add_body(graph, RigidBodyType::Static, placed(glm::vec3(0.0f)), placed(glm::vec3(0.0f)), shape);
        kelvane_core::testing::StdoutCapture capture;
        run(graph, 2);
        const std::string log = capture.take();
        const std::optional<np::NativeShape> native = native_shape(graph, made.collider);
        if (c.empty_list) {
            EXPECT_FALSE(native.has_value()) << c.what;
            EXPECT_FALSE(physics_testing::contains(log, "Failed to create")) << c.what << ": " << log;
            continue;
        }
        EXPECT_TRUE(physics_testing::contains(
            log, "Failed to create triangle mesh collider for Collider, it has no vertices!"))
            << c.what << ": " << log;
        ASSERT_TRUE(native.has_value()) << c.what;
        const auto* trimesh = std::get_if<np::TrimeshShape>(&*native);
        ASSERT_NE(trimesh, nullptr) << c.what;
        EXPECT_EQ(trimesh->vertices, std::vector<glm::vec3>{glm::vec3(0.0f)}) << c.what;
        EXPECT_EQ(trimesh->indices, (std::vector<std::uint32_t>{0, 0, 0})) << c.what;
    }
}

TEST(TrimeshCollider, ABallLandsOnAMeshFloor) {
    Graph graph = Graph::create();
    const glm::mat4 slab = glm::scale(glm::mat4(1.0f), glm::vec3(20.0f, 1.0f, 20.0f));
    std::vector<SurfaceData> floor;
    floor.push_back(SurfaceData::make_cube(slab));
    const node::NodeHandle mesh = add_mesh(graph, std::move(floor), placed(glm::vec3(0.0f)));
    add_body(graph, RigidBodyType::Static, placed(glm::vec3(0.0f)), placed(glm::vec3(0.0f)),
             collider::TrimeshShape{{{mesh}}});
    const Made ball = add_body(graph, RigidBodyType::Dynamic, placed(glm::vec3(0.0f, 3.0f, 0.0f)),
                               placed(glm::vec3(0.0f)), collider::BallShape{0.5f});
    run(graph, 180);
    // Floor top at 0.5, ball radius 0.5.
    EXPECT_NEAR(graph[ball.body].base().local_transform().local_position().get().y, 1.0f, 0.02f);
}

// Three boxes in a U, open upwards: the notch between the pillars is 2 m
// wide and 2 m deep.
std::vector<SurfaceData> u_shape() {
    auto box = [](glm::vec3 centre, glm::vec3 size) {
        return SurfaceData::make_cube(glm::scale(glm::translate(glm::mat4(1.0f), centre), size));
    };
    std::vector<SurfaceData> pieces;
    pieces.push_back(box(glm::vec3(-1.5f, 1.5f, 0.0f), glm::vec3(1.0f, 3.0f, 2.0f)));
    pieces.push_back(box(glm::vec3(1.5f, 1.5f, 0.0f), glm::vec3(1.0f, 3.0f, 2.0f)));
    pieces.push_back(box(glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(2.0f, 1.0f, 2.0f)));
    return pieces;
}

TEST(PolyhedronCollider, ADecomposedUKeepsItsNotch) {
    // Whatever drew from rand() before (another test, a library) leaves the
    // decomposition as it is: HACD draws from it.
    std::size_t first_parts = 0;
    for (unsigned seed : {1u, 7u, 12345u, 987654321u}) {
        std::srand(seed);
        for (unsigned i = 0; i < seed % 1000; ++i) static_cast<void>(std::rand());
        Graph shapes = Graph::create();
        const node::NodeHandle mesh = add_mesh(shapes, u_shape(), placed(glm::vec3(0.0f)));
        const Made u = add_body(shapes, RigidBodyType::Static, placed(glm::vec3(0.0f)),
                                placed(glm::vec3(0.0f)), collider::ConvexPolyhedronShape{{mesh}});
        run(shapes, 2);
        const std::optional<np::NativeShape> native = native_shape(shapes, u.collider);
        ASSERT_TRUE(native.has_value()) << seed;
        const auto* hulls = std::get_if<np::ConvexHullsShape>(&*native);
        ASSERT_NE(hulls, nullptr) << seed;
        EXPECT_GE(hulls->parts.size(), 2u) << seed;
        if (first_parts == 0) first_parts = hulls->parts.size();
        EXPECT_EQ(hulls->parts.size(), first_parts) << seed;
    }
    Graph graph = Graph::create();
    const node::NodeHandle mesh = add_mesh(graph, u_shape(), placed(glm::vec3(0.0f)));
    add_body(graph, RigidBodyType::Static, placed(glm::vec3(0.0f)), placed(glm::vec3(0.0f)),
             collider::ConvexPolyhedronShape{{mesh}});
    const Made ball = add_body(graph, RigidBodyType::Dynamic, placed(glm::vec3(0.0f, 5.0f, 0.0f)),
                               placed(glm::vec3(0.0f)), collider::BallShape{0.3f});
    run(graph, 2);
    run(graph, 240);
    // One hull around the U would hold the ball on top at 3.3; the notch's
    // floor is at 1.
    EXPECT_NEAR(graph[ball.body].base().local_transform().local_position().get().y, 1.3f, 0.05f);
}

TEST(PolyhedronCollider, ADecomposedBoxFallsWithTheMassOfItsVolume) {
    Graph graph = Graph::create();
    add_body(graph, RigidBodyType::Static, placed(glm::vec3(0.0f)), placed(glm::vec3(0.0f)),
             collider::CuboidShape{glm::vec3(10.0f, 0.5f, 10.0f)});
    std::vector<SurfaceData> crate;
    crate.push_back(SurfaceData::make_cube(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f))));
    const node::NodeHandle mesh = add_mesh(graph, std::move(crate), placed(glm::vec3(0.0f, 3.0f, 0.0f)));
    const Made box = add_body(graph, RigidBodyType::Dynamic, placed(glm::vec3(0.0f, 3.0f, 0.0f)),
                              placed(glm::vec3(0.0f)), collider::ConvexPolyhedronShape{{mesh}});
    run(graph, 300);
    const auto native = graph.physics.bodies().get(graph[box.body].cast<RigidBody>()->native);
    ASSERT_TRUE(native.has_value());
    // A 2 m cube at density 1 on the body's own 1 kg, where the mesh stood
    // when the collider was made; it rests on the ground's top at 0.5.
    EXPECT_NEAR(native->mass(), 9.0f, 0.05f);
    EXPECT_NEAR(graph[box.body].base().local_transform().local_position().get().y, 1.5f, 0.05f);
}

// The U as one welded triangle mesh: eight corners a box, a corner two boxes
// share held once.
struct WeldedMesh {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;

    std::uint32_t corner(glm::vec3 p) {
        for (std::uint32_t i = 0; i < vertices.size(); ++i)
            if (vertices[i] == p) return i;
        vertices.push_back(p);
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
    void add_box(glm::vec3 low, glm::vec3 high) {
        std::uint32_t c[8];
        for (std::uint32_t i = 0; i < 8; ++i)
            c[i] = corner(glm::vec3(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z));
        // Two triangles a face, wound outwards.
        const std::uint32_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
        for (const auto& f : faces)
            indices.insert(indices.end(), {c[f[0]], c[f[1]], c[f[2]], c[f[0]], c[f[2]], c[f[3]]});
    }
};

// Leaves `fill` in the stack beneath the caller, where the next call's
// locals will lie.
[[gnu::noinline]] void scribble_stack(unsigned char fill) {
    volatile unsigned char bytes[64 * 1024];
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = fill;
    static_cast<void>(bytes[fill]);
}

TEST(ConvexDecomposition, AUSplitsIntoTheSamePartsWhateverTheStackHeld) {
    WeldedMesh u;
    u.add_box(glm::vec3(-2.0f, 0.0f, -1.0f), glm::vec3(-1.0f, 3.0f, 1.0f));
    u.add_box(glm::vec3(1.0f, 0.0f, -1.0f), glm::vec3(2.0f, 3.0f, 1.0f));
    u.add_box(glm::vec3(-1.0f, 0.0f, -1.0f), glm::vec3(1.0f, 1.0f, 1.0f));
    std::optional<np::ConvexHullsShape> first;
    // Zeros, ones and a pattern where the decomposition's own locals go: a
    // setting left to chance would read them.
    for (const unsigned char fill : {0x00, 0xff, 0x5a, 0x00}) {
        scribble_stack(fill);
        const std::optional<np::ConvexHullsShape> shape = np::convex_decomposition(u.vertices, u.indices);
        ASSERT_TRUE(shape.has_value()) << int(fill);
        EXPECT_GE(shape->parts.size(), 2u) << "stack filled with " << int(fill);
        if (!first) {
            first = shape;
            continue;
        }
        ASSERT_EQ(shape->parts.size(), first->parts.size()) << int(fill);
        for (std::size_t p = 0; p < first->parts.size(); ++p)
            EXPECT_EQ(shape->parts[p], first->parts[p])
                << "part " << p << ", stack filled with " << int(fill);
    }
}

TEST(ConvexDecomposition, RefusesBrokenMeshesAndBoundsItsWork) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<glm::vec3> tetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<std::uint32_t> tetra_faces = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    // A strip of thin quads along X, more triangles than the bound allows.
    std::vector<glm::vec3> strip;
    std::vector<std::uint32_t> strip_faces;
    for (std::uint32_t i = 0; i <= np::max_decomposed_triangles / 2 + 1; ++i) {
        strip.emplace_back(static_cast<float>(i), 0.0f, static_cast<float>(i % 2));
        strip.emplace_back(static_cast<float>(i), 1.0f, static_cast<float>(i % 2));
        if (i == 0) continue;
        const std::uint32_t a = 2 * i - 2, b = 2 * i - 1, c = 2 * i, d = 2 * i + 1;
        strip_faces.insert(strip_faces.end(), {a, c, b, b, c, d});
    }
    struct Case {
        const char* what;
        std::vector<glm::vec3> vertices;
        std::vector<std::uint32_t> indices;
        std::optional<std::size_t> parts;  // none: no shape
        std::size_t points_in_first = 0;
    };
    const Case cases[] = {
        {"no triangle", tetra, {}, std::nullopt},
        {"an index past the vertices", tetra, {0, 1, 4}, std::nullopt},
        {"a vertex that is not a number",
         {{0, 0, 0}, {1, 0, 0}, {0, nan, 0}, {0, 0, 1}},
         tetra_faces,
         std::nullopt},
        {"a tetrahedron is too small to split", tetra, tetra_faces, 1, 4},
        {"too many triangles: one hull of every point", strip, strip_faces, 1, strip.size()},
    };
    for (const Case& c : cases) {
        const std::optional<np::ConvexHullsShape> shape = np::convex_decomposition(c.vertices, c.indices);
        ASSERT_EQ(shape.has_value(), c.parts.has_value()) << c.what;
        if (!shape) continue;
        ASSERT_EQ(shape->parts.size(), *c.parts) << c.what;
        EXPECT_EQ(shape->parts.front().size(), c.points_in_first) << c.what;
    }
}

}  // namespace
}  // namespace kelvane_impl::scene::mesh_collider_tests
