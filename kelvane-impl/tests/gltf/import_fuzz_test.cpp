// Mutated model files through the whole scene import: each is imported or
// refused with a message, and never crashes. Runs under the sanitizers in CI.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/tests/support/mutation.hpp"
#include "gltf/glb.hpp"
#include "gltf/tests/support/file_builder.hpp"
#include "kelvane-impl/tests/gltf/import_support.hpp"

namespace kelvane_impl::resource::gltf {
namespace {

using common::testing::Bytes;
using namespace model_testing;

std::vector<Bytes> seeds() {
    std::ifstream in(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb", std::ios::binary);
    Bytes map{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return {map, ::gltf::testing::rich_model().glb()};
}

// Imports or refuses; a refusal says why.
bool import_or_refuse(const Bytes& bytes) {
    auto context = context_for("maps/model.glb", std::make_shared<MemoryIo>());
    context.skip_images = true;  // the rich model's second image lies beside it, which is not there
    const auto imported = import_bytes(bytes, context);
    if (!imported.result) {
        EXPECT_FALSE(imported.result.error().to_string().empty());
    }
    return imported.result.has_value();
}

TEST(GltfImportFuzz, MutatedDocumentsImportOrAreRefused) {
    common::testing::FuzzOptions options;
    options.tokens = {"0",
                      "-1",
                      "2",
                      "4294967295",
                      "1e39",
                      "\"mesh\":",
                      "\"skin\":",
                      "\"joints\":",
                      "\"material\":",
                      "\"children\":",
                      "\"input\":",
                      "\"output\":",
                      "\"CUBICSPLINE\"",
                      "\"weights\"",
                      "\"targetNames\":",
                      "[",
                      "]",
                      "{",
                      "}"};
    std::uint64_t seed = 20261220;
    std::uint64_t accepted = 0;
    for (const Bytes& file : seeds()) {
        ASSERT_TRUE(import_or_refuse(file));
        const auto chunks = ::gltf::split_glb(file);
        ASSERT_TRUE(chunks) << chunks.error().message;
        const std::vector<std::string> text{std::string(chunks->json)};
        const Bytes bin(chunks->bin->begin(), chunks->bin->end());
        const auto report = common::testing::fuzz_text_reader(
            "glTF models", text, 150, seed++,
            [&](const std::string& mutant) {
                std::string padded = mutant;
                while (padded.size() % 4 != 0) padded.push_back(' ');
                return import_or_refuse(::gltf::testing::pack_glb(padded, bin));
            },
            options);
        accepted += report.accepted;
    }
    // Some mutants must get through the reader, or the import is never reached.
    EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace kelvane_impl::resource::gltf
