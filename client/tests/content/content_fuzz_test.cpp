// Outside files of the content readers, mutated: each read gives a value,
// nothing or an error sentence, and never stops the program.

#include <gtest/gtest.h>

#include "client/content/campaign.hpp"
#include "client/content/map_title.hpp"
#include "client/content/records.hpp"
#include "client/tests/content/content_support.hpp"
#include "common/tests/support/mutation.hpp"
#include "common/tests/support/panic_text.hpp"
#include "game/tests/support/json_tokens.hpp"

namespace client::content {
namespace {

using content_tests::InFolder;
using content_tests::TempFolder;
using content_tests::write_file;

TEST(ContentFuzz, MutatedMedalsFilesGiveMedalsOrNone) {
    TempFolder work;
    InFolder in(work.path());
    const std::vector<std::string> seeds = {
        R"({"author_ms": 30000, "gold_ms": 31000})",
        R"({"author_ms": 30001, "gold_ms": null, "silver_ms": 40000, "bronze_ms": 50000, "note": "x"})",
    };
    common::testing::FuzzOptions options;
    options.tokens = game::tests::json_tokens;
    common::testing::fuzz_text_reader(
        "medals.json", seeds, 500, 20261228,
        [](const std::string& text) {
            write_file("data/maps/rooms/loop/medals.json", text);
            std::optional<Medals> medals;
            EXPECT_EQ(
                common::testing::panic_text([&] { medals = Medals::load("data/maps/rooms/loop/map.glb"); }),
                "");
            return medals.has_value();
        },
        options);
}

TEST(ContentFuzz, MutatedCampaignJsonGivesATitleOrAnError) {
    TempFolder work;
    InFolder in(work.path());
    const std::vector<std::string> seeds = {
        R"({"maps": [{"folder": "pack/harbour_loop", "name": "Harbour Loop"}]})",
        R"({"version": 3, "maps": [{"name": "A", "folder": "a"}, {"folder": "pack/harbour_loop", "name": "B"}]})",
    };
    common::testing::FuzzOptions options;
    options.tokens = game::tests::json_tokens;
    common::testing::fuzz_text_reader(
        "campaign.json", seeds, 500, 20261229,
        [](const std::string& text) {
            write_file("data/maps/pack/campaign.json", text);
            common::Result<std::string> title = common::fail("not read");
            EXPECT_EQ(common::testing::panic_text(
                          [&] { title = content::map_title("data/maps/pack/harbour_loop/map.glb"); }),
                      "");
            if (!title) {
                EXPECT_FALSE(title.error().message.empty());
            }
            return title.has_value();
        },
        options);
}

TEST(ContentFuzz, MutatedKeptBestsAreReadOrSetAside) {
    TempFolder settings;
    const auto hash = content_tests::hash_starting({0xab, 1});
    const std::vector<common::testing::Bytes> seeds = {
        content_tests::run_on("0002", hash, 300000).to_bytes(),
        content_tests::run_on("0002", hash, std::nullopt).to_bytes(),
    };
    const auto path = *content::records::record_path(settings.path(), "0002", hash);
    const auto faster = content_tests::run_on("0002", hash, 1);
    std::uint64_t round = 0;
    common::testing::fuzz_reader(
        "kept personal bests", seeds, 500, 20261230, [&](const common::testing::Bytes& bytes) {
            std::filesystem::remove(path.string() + ".bad");
            write_file(path, std::string(bytes.begin(), bytes.end()));
            bool kept = false;
            EXPECT_EQ(common::testing::panic_text([&] {
                          kept =
                              content::records::load_personal_best(settings.path(), "0002", hash).has_value();
                          (void)content::records::saved_bests(settings.path());
                          if (++round % 2 == 0)
                              (void)content::records::offer_personal_best(settings.path(), faster);
                      }),
                      "");
            // Taken: a replay that serves, or one set aside without a stop.
            return kept || std::filesystem::exists(path.string() + ".bad");
        });
}

}  // namespace
}  // namespace client::content
