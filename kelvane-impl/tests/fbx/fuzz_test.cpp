// Hostile bytes: every truncation and seeded mutations of the test files,
// binary and text, end in a document (and a graph or an error) or in an
// error, within the memory cap, never a crash.

#include <gtest/gtest.h>

#include "common/tests/support/mutation.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/resource/fbx/document/document.hpp"
#include "kelvane-impl/resource/fbx/scene/scene.hpp"
#include "kelvane-impl/tests/fbx/describe.hpp"
#include "kelvane-impl/tests/fbx/fbx_writer.hpp"

namespace kelvane_impl::resource::fbx {
namespace {

using common::testing::Bytes;

std::vector<Bytes> binary_seeds() {
    return {testing::write_binary(testing::cube_scene(), 7400),
            testing::write_binary(testing::cube_scene(), 7500)};
}

// Broken layers are logged as warnings; thousands of them tell nothing here.
class QuietWarnings {
public:
    QuietWarnings() { kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Warning, false); }
    ~QuietWarnings() { kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Warning, true); }
};

bool read(const Bytes& bytes) {
    auto document = document::FbxDocument::from_bytes(bytes);
    if (!document) {
        EXPECT_FALSE(document.error().to_string().empty());
        return false;
    }
    // The graph may fail; it must not crash.
    (void)scene::FbxScene::build(document->nodes());
    return true;
}

TEST(FbxFuzz, MutatedBinaryFilesGiveATreeOrAnError) {
    QuietWarnings quiet;
    common::testing::FuzzOptions options;
    options.tokens = {
        "Kaydara FBX Binary", std::string("\xff\xff\xff\xff", 4), std::string("\0\0\0\0", 4), "S", "i", "x"};
    const auto report =
        common::testing::fuzz_reader("binary FBX", binary_seeds(), 1500, 20261217, read, options);
    EXPECT_GT(report.accepted, 2u);
}

TEST(FbxFuzz, MutatedTextFilesGiveATreeOrAnError) {
    QuietWarnings quiet;
    const std::vector<std::string> seeds = {testing::write_text(testing::cube_scene())};
    common::testing::FuzzOptions options;
    options.tokens = {"{", "}", ":", ",", "\"", "\n", ";", "-1", "a: *3 {"};
    const auto report = common::testing::fuzz_text_reader(
        "text FBX", seeds, 1000, 20261217,
        [](const std::string& text) { return read(Bytes(text.begin(), text.end())); }, options);
    EXPECT_GT(report.accepted, 1u);
}

TEST(FbxFuzz, EveryTruncationOfABinaryFileIsAnErrorOrAShorterTree) {
    for (const Bytes& seed : binary_seeds()) {
        const auto whole = document::FbxDocument::from_bytes(seed);
        ASSERT_TRUE(whole.has_value());
        const std::string whole_tree = testing::describe(whole->nodes());
        // Shorter than the signature, a file is text.
        for (std::size_t size = 18; size < seed.size(); ++size) {
            const Bytes cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(size));
            auto document = document::FbxDocument::from_bytes(cut);
            if (!document) {
                EXPECT_EQ(document.error().to_string(), "FBX: Io error: failed to fill whole buffer") << size;
                continue;
            }
            // A cut between top-level records reads the records before it.
            const std::string tree = testing::describe(document->nodes());
            EXPECT_EQ(whole_tree.substr(0, tree.size()), tree) << size;
        }
    }
}

}  // namespace
}  // namespace kelvane_impl::resource::fbx
