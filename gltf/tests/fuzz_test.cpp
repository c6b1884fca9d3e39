// Truncated and mutated glTF files: the reader refuses them with a message or
// hands back a document whose every index holds and whose accessors read or
// refuse, and never crashes. Runs under the sanitizers in CI.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/tests/support/mutation.hpp"
#include "gltf/accessor.hpp"
#include "gltf/glb.hpp"
#include "gltf/tests/support/file_builder.hpp"

namespace {

using common::testing::Bytes;
using namespace gltf;
namespace testing = gltf::testing;

std::vector<Bytes> seeds() {
    std::ifstream in(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb", std::ios::binary);
    Bytes map{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return {map, testing::rich_model().glb()};
}

// Everything a document points at lies in its lists, and every accessor and
// image view either reads or is refused.
bool read_all(const Bytes& bytes) {
    const auto glb = read_glb(bytes);
    if (!glb) {
        EXPECT_FALSE(glb.error().message.empty());
        return false;
    }
    const Document& d = glb->document;
    const BufferSource source = BufferSource::glb_chunk(glb->bin.value_or(Bytes()));
    for (const Node& n : d.nodes) {
        for (const auto c : n.children) EXPECT_LT(c, d.nodes.size());
        if (n.mesh) {
            EXPECT_LT(*n.mesh, d.meshes.size());
        }
        if (n.skin) {
            EXPECT_LT(*n.skin, d.skins.size());
        }
    }
    for (const Skin& s : d.skins) {
        for (const auto j : s.joints) EXPECT_LT(j, d.nodes.size());
    }
    for (const Animation& a : d.animations) {
        for (const AnimationChannel& c : a.channels) EXPECT_LT(c.sampler, a.samplers.size());
    }
    for (std::uint32_t a = 0; a < d.accessors.size(); ++a) {
        const auto floats = read_floats(d, source, a, Finite::Allowed);
        if (floats) {
            EXPECT_EQ(floats->size(), d.accessors[a].count * component_count(d.accessors[a].type));
        }
        (void)read_unsigned(d, source, a);
    }
    return true;
}

TEST(GltfFuzz, MutatedFilesGiveADocumentOrAnError) {
    common::testing::FuzzOptions options;
    options.tokens = {"glTF",
                      "JSON",
                      std::string("BIN\0", 4),
                      "\"count\":",
                      "\"bufferView\":",
                      "4294967295",
                      "\"sparse\":",
                      "\"extensionsRequired\":",
                      "[",
                      "]",
                      "{",
                      "}"};
    const auto report =
        common::testing::fuzz_reader("glTF files", seeds(), 1000, 20261218, read_all, options);
    EXPECT_GT(report.accepted, 10u);
}

// The JSON chunks of the same files mutated as text and put back with their
// binary chunks, so that the mutations reach the document's numbers.
TEST(GltfFuzz, MutatedDocumentsGiveADocumentOrAnError) {
    common::testing::FuzzOptions options;
    options.tokens = {"0",
                      "-1",
                      "4294967295",
                      "18446744073709551616",
                      "1e39",
                      "\"count\":",
                      "\"bufferView\":",
                      "\"byteStride\":",
                      "\"sparse\":",
                      "\"children\":",
                      "\"joints\":",
                      "[",
                      "]",
                      "{",
                      "}"};
    std::uint64_t seed = 20261219;
    for (const Bytes& file : seeds()) {
        const auto chunks = split_glb(file);
        ASSERT_TRUE(chunks) << chunks.error().message;
        const std::vector<std::string> text{std::string(chunks->json)};
        const Bytes bin(chunks->bin->begin(), chunks->bin->end());
        const auto report = common::testing::fuzz_text_reader(
            "glTF documents", text, 500, seed++,
            [&](const std::string& mutant) {
                std::string padded = mutant;
                while (padded.size() % 4 != 0) padded.push_back(' ');
                return read_all(testing::pack_glb(padded, bin));
            },
            options);
        EXPECT_GT(report.accepted, 3u);
    }
}

TEST(GltfFuzz, TruncatedFilesAreRefused) {
    for (const Bytes& seed : seeds()) {
        ASSERT_TRUE(read_all(seed));
        for (std::size_t size = 0; size < seed.size(); size += 1 + size / 64) {
            Bytes cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_FALSE(read_glb(cut)) << size;
            // The header's length mended, so that the chunks are read too.
            if (size >= 12) {
                for (int i = 0; i < 4; ++i)
                    cut[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
                read_all(cut);
            }
        }
    }
}

}  // namespace
