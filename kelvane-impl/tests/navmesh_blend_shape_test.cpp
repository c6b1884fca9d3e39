// Navigation meshes (graph by winding, centroids, saved form, the checked
// load, reflection of the shared holder) and blend-shape storage layouts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kelvane-impl/scene/mesh/surface/blend_shape.hpp"
#include "kelvane-impl/utils/navmesh.hpp"

namespace kelvane_impl::utils::navmesh {
namespace {

namespace kv = kelvane_core::visitor;
namespace kr = kelvane_core::reflect;

std::vector<glm::vec3> four_corners() {
    return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
}

std::vector<std::vector<std::uint32_t>> neighbours_of(const Navmesh& navmesh) {
    std::vector<std::vector<std::uint32_t>> out;
    for (const Vertex& v : navmesh.graph().vertices) out.push_back(v.data.neighbours);
    return out;
}

TEST(NavmeshGraph, NeighboursFollowOppositeWinding) {
    struct Case {
        std::string name;
        std::vector<TriangleDefinition> triangles;
        std::vector<std::vector<std::uint32_t>> neighbours;
    };
    const std::vector<Case> cases = {
        {"shared edge walked both ways", {{{0, 1, 2}}, {{2, 1, 3}}}, {{1}, {0}}},
        {"shared edge walked one way", {{{0, 1, 2}}, {{1, 2, 3}}}, {{}, {}}},
        {"closed fan", {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 1}}}, {{2, 1}, {0, 2}, {0, 1}}},
        {"no triangles", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto navmesh = Navmesh::make(c.triangles, four_corners());
        ASSERT_TRUE(navmesh.has_value());
        EXPECT_EQ(neighbours_of(*navmesh), c.neighbours);
        EXPECT_EQ(navmesh->graph().max_search_iterations, 1000);
    }
    const Navmesh empty;
    ASSERT_EQ(empty.octree().nodes.size(), 1u);
    EXPECT_TRUE(std::get<kelvane_math::OctreeLeaf>(empty.octree().nodes[0]).indices.empty());

    auto one = Navmesh::make({{{0, 1, 2}}}, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
    EXPECT_EQ(one->graph().vertices[0].data.position, glm::vec3(1, 1, 0));
    EXPECT_EQ(one->graph().vertices[0].data.g_penalty, 1.0f);

    auto refused = Navmesh::make({{{0, 1, 2}}, {{0, 7, 1}}}, four_corners());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "Triangle 1 of the navigation mesh names vertex 7, but the mesh has 4 vertices.");
}

TEST(NavmeshForm, SavesTheListsAndRebuildsTheRest) {
    Navmesh navmesh = *Navmesh::make({{{0, 1, 2}}, {{2, 1, 3}}}, four_corners());
    kv::Visitor writer;
    ASSERT_TRUE(navmesh.visit("Navmesh", writer).has_value());
    EXPECT_EQ(writer.node(writer.node(writer.root_handle()).children[0]).children.size(), 2u);
    EXPECT_EQ(writer.save_ascii_to_string()->find("Graph"), std::string::npos);

    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    Navmesh read;
    ASSERT_TRUE(read.visit("Navmesh", *reader).has_value());
    EXPECT_EQ(read.graph(), navmesh.graph());
    EXPECT_EQ(read.octree().nodes, navmesh.octree().nodes);
    EXPECT_EQ(read.triangles(), navmesh.triangles());

    // A triangle past the vertices: refused, the navmesh kept.
    kv::Visitor bad;
    {
        auto region = bad.enter_region("Navmesh");
        std::vector<glm::vec3> vertices = four_corners();
        std::vector<TriangleDefinition> triangles = {{{0, 1, 2}}, {{0, 7, 1}}};
        ASSERT_TRUE(kv::visit(vertices, "Vertices", bad));
        ASSERT_TRUE(kv::visit(triangles, "Triangles", bad));
    }
    auto bad_reader = kv::Visitor::load_from_memory(*bad.save_binary_to_memory());
    auto r = read.visit("Navmesh", *bad_reader);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error().to_string(),
        "user defined error: Triangle 1 of the navigation mesh names vertex 7, but the mesh has 4 vertices.");
    EXPECT_EQ(read.graph(), navmesh.graph());
}

TEST(NavmeshReflection, OpaqueValueAndLockedHolder) {
    Navmesh navmesh = *Navmesh::make({{{0, 1, 2}}}, four_corners());
    const kr::Ref view = kr::Ref::of(navmesh);
    EXPECT_EQ(view.type_name(), "kelvane_impl::utils::navmesh::Navmesh");
    EXPECT_EQ(view.doc(), " See module docs.");
    EXPECT_EQ(view.assembly_name(), "kelvane-impl");

    SharedNavmesh holder = std::make_shared<kelvane_core::sync::RwLock<Navmesh>>(navmesh);
    const kr::Ref held = kr::Ref::of(holder);
    EXPECT_EQ(held.type_name(), "kelvane_impl::utils::navmesh::Navmesh");
    EXPECT_EQ(held.assembly_name(), "kelvane-core");
    auto copy = held.try_clone_box();
    ASSERT_TRUE(copy.has_value());
    auto plain = kr::take<Navmesh>(std::move(*copy));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->triangles(), navmesh.triangles());

    // A reflected read waits while another holder has the lock.
    std::atomic<bool> read_done = false;
    std::thread reader;
    {
        auto guard = holder->read();
        reader = std::thread([&] {
            kr::Ref::of(holder).as_reflect([](kr::Ref inner) { (void)inner; });
            read_done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(read_done.load());
    }
    reader.join();
    EXPECT_TRUE(read_done.load());
}

}  // namespace
}  // namespace kelvane_impl::utils::navmesh

namespace kelvane_impl::scene::mesh::surface {
namespace {

TEST(BlendShapeStorage, LayoutsByVertexCount) {
    struct Case {
        std::uint32_t vertices;
        std::size_t shapes;
        std::uint32_t width, height;
        std::uint64_t records;
    };
    for (const Case& c : std::vector<Case>{{1000, 2, 512, 2, 2048}, {300, 1, 300, 1, 300}, {0, 3, 0, 0, 0}}) {
        SCOPED_TRACE(c.vertices);
        const auto layout = BlendShapeStorageLayout::of(c.vertices, c.shapes);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.records, c.records);
    }
}

TEST(BlendShapeStorage, PacksOffsetsByShapeAndVertex) {
    InputBlendShapeData first{"first", 10.0f, {}, {}, {}};
    InputBlendShapeData second{"second", 20.0f, {}, {}, {}};
    second.positions[700] = to_half({1.0f, 2.0f, 3.0f});
    second.tangents[700] = to_half({-1.0f, 0.0f, 0.5f});
    first.normals[999] = to_half({0.25f, 0.0f, 0.0f});
    first.positions[5000] = to_half({9.0f, 9.0f, 9.0f});  // past the texture: dropped
    auto container = BlendShapesContainer::from_lists(1000, {first, second});
    ASSERT_TRUE(container.has_value()) << container.error();
    ASSERT_EQ(container->blend_shapes.size(), 2u);
    EXPECT_EQ(container->blend_shapes[1], (BlendShape{"second", 20.0f}));
    ASSERT_TRUE(container->blend_shape_storage.has_value());

    const auto texture = container->blend_shape_storage->data_ref();
    EXPECT_EQ(texture->kind(),
              kelvane_texture::TextureKind(kelvane_texture::texture_kind::Volume{1536, 2, 2}));
    const std::vector<std::uint8_t>& bytes = texture->bytes();
    ASSERT_EQ(bytes.size(), 36864u);
    // Vertex 700 of shape 1: layer 1, row 1, texels 564 to 566.
    const std::size_t row_bytes = 1536 * 6;
    const std::size_t at = 1 * (2 * row_bytes) + 1 * row_bytes + 564 * 6;
    const HalfVector3 position = to_half({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(std::memcmp(bytes.data() + at, position.data(), 6), 0);
    const HalfVector3 tangent = to_half({-1.0f, 0.0f, 0.5f});
    EXPECT_EQ(std::memcmp(bytes.data() + at + 12, tangent.data(), 6), 0);
    std::size_t nonzero = 0;
    for (std::uint8_t b : bytes) nonzero += b != 0 ? 1 : 0;
    // Only the three offsets written: the padding past vertex 999 stays zero.
    std::size_t written = 0;
    for (const HalfVector3& h : {position, tangent, to_half({0.25f, 0.0f, 0.0f})})
        for (std::uint16_t half : h) written += (half & 0xff ? 1 : 0) + (half >> 8 ? 1 : 0);
    EXPECT_EQ(nonzero, written);

    auto no_shapes = BlendShapesContainer::from_lists(1000, {});
    ASSERT_TRUE(no_shapes.has_value());
    EXPECT_FALSE(no_shapes->blend_shape_storage.has_value());

    auto too_many = BlendShapesContainer::from_lists(4000000000u, {first, second});
    ASSERT_FALSE(too_many.has_value());
}

}  // namespace
}  // namespace kelvane_impl::scene::mesh::surface
