// Truncated and mutated map files: the reader must refuse them with a message
// or hand back a document whose every index holds, and never crash. Runs
// under the sanitizers in CI; the loops are bounded to stay quick there.

#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "game/tests/support/glb_builder.hpp"
#include "game/track/map_glb.hpp"
#include "game/track/mesh.hpp"
#include "gltf/accessor.hpp"

namespace {

using game::tests::GlbBuilder;
using namespace ::gltf;
using game::track::read_map_glb;

GlbBuilder& rich_map(GlbBuilder& b) {
    const std::uint32_t road = b.add_material("road.001");
    const std::uint32_t plane = b.add_plane_mesh(10.0f, road);
    const std::uint32_t box = b.add_box_mesh({1, 2, 3}, b.add_material("Wall"));
    const std::uint32_t sparse = b.add_positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    b.make_sparse(sparse, {1, 3}, ComponentType::UnsignedByte, {5, 5, 5, 6, 6, 6});
    b.add_primitive(box, sparse, std::nullopt, road);
    const std::uint32_t sun = b.add_directional_light({1, 1, 1}, 2);
    const std::uint32_t root =
        b.add_node({.name = "track", .mesh = plane, .extras = R"({"a": [1, 2, {"b": null}]})"});
    const std::uint32_t child = b.add_node({.name = "wall_material_ice",
                                            .translation = game::tests::Vec3f{1, 2, 3},
                                            .rotation = std::array<float, 4>{0, 0.7071068f, 0, 0.7071068f},
                                            .mesh = box});
    const std::uint32_t grandchild = b.add_node({.name = "sun", .light = sun});
    b.add_child(root, child);
    b.add_child(child, grandchild);
    b.add_node(
        {.name = "start", .matrix = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}});
    return b;
}

// What a successful read promises: every index points into its list, and
// every byte range and accessor read stays within the chunk.
void expect_sound(const Glb& glb) {
    const Document& d = glb.document;
    for (const Scene& s : d.scenes) {
        for (const auto n : s.nodes) ASSERT_LT(n, d.nodes.size());
    }
    for (const Node& n : d.nodes) {
        for (const auto c : n.children) ASSERT_LT(c, d.nodes.size());
        if (n.mesh) {
            ASSERT_LT(*n.mesh, d.meshes.size());
        }
        if (n.light) {
            ASSERT_LT(*n.light, d.lights.size());
        }
    }
    for (const BufferView& v : d.buffer_views) {
        ASSERT_LT(v.buffer, d.buffers.size());
        ASSERT_LE(v.byte_offset + v.byte_length, d.buffers[v.buffer].byte_length);
    }
    const auto bin = glb.bin.value_or(std::span<const std::uint8_t>());
    for (const Mesh& m : d.meshes) {
        for (const Primitive& p : m.primitives) {
            if (p.material) {
                ASSERT_LT(*p.material, d.materials.size());
            }
            for (const auto& [name, accessor] : p.attributes) {
                ASSERT_LT(accessor, d.accessors.size());
                const auto values = read_floats(d, bin, accessor);
                if (!values) {
                    ASSERT_FALSE(values.error().message.empty());
                }
            }
            if (p.indices) {
                const auto indices = read_indices(d, bin, *p.indices);
                if (!indices) {
                    ASSERT_FALSE(indices.error().message.empty());
                }
            }
        }
    }
    // The mesh side of the map reader on whatever the document now says.
    for (const Node& n : d.nodes) {
        if (!n.mesh) continue;
        const auto mesh = game::track::read_mesh(d, *n.mesh, bin);
        if (mesh && !mesh->positions.empty()) {
            (void)game::track::mesh_obb(mesh->positions, game::track::local_matrix(n));
        }
    }
    for (const Scene& s : d.scenes) {
        for (const auto root : s.nodes) {
            std::vector<game::track::SurfacedTriangle> out;
            (void)game::track::collect_mover_triangles(d, root, game::track::local_matrix(d.nodes[root]), bin,
                                                       out);
        }
    }
}

// True when the bytes were accepted.
bool expect_handled(std::span<const std::uint8_t> bytes) {
    const auto glb = read_map_glb(bytes);
    if (glb) {
        expect_sound(*glb);
    } else {
        EXPECT_FALSE(glb.error().message.empty());
    }
    return glb.has_value();
}

TEST(GlbRobustness, EveryTruncationIsRefused) {
    GlbBuilder b;
    const auto bytes = rich_map(b).build();
    ASSERT_TRUE(read_map_glb(bytes));
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(read_map_glb(cut));
        // The same cut with the header's length mended, so the chunks are read too;
        // a cut right after the JSON chunk leaves a file without a binary chunk.
        if (size >= 12) {
            cut[8] = static_cast<std::uint8_t>(size);
            cut[9] = static_cast<std::uint8_t>(size >> 8);
            cut[10] = cut[11] = 0;
            expect_handled(cut);
        }
    }
}

TEST(GlbRobustness, RandomByteMutationsNeverCrash) {
    GlbBuilder b;
    const auto bytes = rich_map(b).build();
    std::mt19937 random(20240611);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        auto mutant = bytes;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = random() % mutant.size();
            switch (random() % 3) {
                case 0:
                    mutant[at] = static_cast<std::uint8_t>(random());
                    break;
                case 1:
                    mutant[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                    break;
                default:
                    mutant[at] = static_cast<std::uint8_t>("0123456789[]{}\",:-.e"[random() % 20]);
                    break;
            }
        }
        SCOPED_TRACE(round);
        if (expect_handled(mutant)) ++accepted;
    }
    // Some mutants touch only padding or names and must still read.
    EXPECT_GT(accepted, 0);
}

// Numbers anywhere in the document replaced with hostile ones: indices past
// their lists, negative counts, lengths near 2^32, floats past single precision.
TEST(GlbRobustness, HostileNumbersInTheDocumentAreRefusedOrHarmless) {
    GlbBuilder b;
    rich_map(b);
    const nlohmann::json original = nlohmann::json::parse(b.json_text());
    std::vector<nlohmann::json::json_pointer> numbers;
    const nlohmann::json flat = original.flatten();
    for (const auto& [path, value] : flat.items()) {
        if (value.is_number()) numbers.emplace_back(path);
    }
    ASSERT_GT(numbers.size(), 50u);
    const nlohmann::json hostile[] = {
        -1,   0,   1,    2,    3,   7, 255, 65536, 4294967295ull, 4294967296ull, 18446744073709551615ull,
        1e39, 0.5, -0.0, 5126, 5121};
    std::mt19937 random(77);
    for (int round = 0; round < 1500; ++round) {
        nlohmann::json doc = original;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            doc[numbers[random() % numbers.size()]] = hostile[random() % std::size(hostile)];
        }
        const std::string text = doc.dump();
        SCOPED_TRACE(text);
        expect_handled(game::tests::pack_glb(text, std::span<const std::uint8_t>(b.bin())));
    }
}

}  // namespace
