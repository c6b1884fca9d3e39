// The JSON readers against broken and hostile text: every truncation of a
// style, nesting far past the bound at every place a reader reads or reads
// over, and a bounded run of mutated documents. Whatever comes, nothing may
// read out of bounds or run out of stack (the sanitizer build watches);
// the parser must agree with nlohmann on what is well-formed; a style that
// reads must write back and read again equal; and the decal reader must give
// from text what it gives from the same text parsed as a tree.
//
// A normal run is a bounded number of rounds. VELARKIN_FUZZ_SECONDS=<n> runs
// for n seconds instead (and VELARKIN_FUZZ_SEED picks another sequence):
//
//   VELARKIN_FUZZ_SECONDS=600 build-san/game/game_tests --gtest_filter='JsonFuzz.*'

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/tests/support/mutation.hpp"
#include "game/json/pull_parser.hpp"
#include "game/tests/support/json_tokens.hpp"
#include "game/tests/support/style_samples.hpp"
#include "game/wire/board/board_json.hpp"
#include "game/wire/likes/vote.hpp"
#include "game/wire/style/car_decal_json.hpp"
#include "game/wire/style/car_style_json.hpp"

namespace {

using game::json::PullParser;
using namespace game::wire::style;
using Json = nlohmann::json;

const std::string too_deep = "the JSON nests deeper than 128 levels";

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Reads a whole document with `read`; the error message, or "" on success.
template <class Read>
std::string whole(const std::string& text, Read read) {
    PullParser p(text);
    const auto value = read(p);
    if (value) p.finish();
    return p.ok() ? "" : p.error().message;
}

std::string style_array_text(const CarStyle& style) {
    const Json object = car_style_to_json(style);
    Json values = Json::array();
    for (const std::string_view key : game::tests::STYLE_KEYS) values.push_back(object[std::string(key)]);
    return values.dump();
}

std::vector<std::string> seed_documents() {
    const CarStyle rich = game::tests::rich_style();
    return {
        car_style_to_json(rich).dump(),
        car_style_to_json(rich).dump(1),
        car_style_to_json(CarStyle{}).dump(),
        style_array_text(rich),
        decals_to_json(game::tests::sample_decals()).dump(),
        R"({"rows": [{"driver": "Ada", "flag": "FI", "time": 754321, "replay": true}, ["Bo", "", 1]], "x": {}})",
        R"({"Dune Loop": "up", "Alpine": {"down": null}, "Alpine": "up"})",
        R"({"fender_reach_cm": 40, "livery": [{"a": "\u00e9\ud83c\udfc1"}, -1.5e-3, true, null]})",
    };
}

// The reference tree of a text, discarded when it is not well-formed.
// nlohmann takes a NUL byte for the end of its input and so reads only the
// text before one; a raw NUL is never JSON (between tokens it is no white
// space, inside a string no unescaped control may stand), so such a text is
// not well-formed, whatever precedes it.
Json reference_tree(const std::string& text) {
    if (text.find('\0') != std::string::npos) return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, false);
}

// Whether nlohmann finds the text well-formed; nothing when it refuses a
// number too large for a double, which the grammar allows (our integer
// readers refuse such numbers themselves).
std::optional<bool> nlohmann_accepts(const std::string& text) {
    if (text.find('\0') != std::string::npos) return false;
    try {
        const Json parsed = Json::parse(text);
        return !parsed.is_discarded();
    } catch (const Json::out_of_range&) {
        return std::nullopt;
    } catch (const Json::parse_error&) {
        return false;
    }
}

// Whether some object of a well-formed text holds a key twice: a tree keeps
// one of them, so only text shows it.
bool repeats_a_key(const std::string& text) {
    struct Keys : nlohmann::json_sax<Json> {
        std::vector<std::set<std::string>> open;
        bool repeated = false;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override {
            open.emplace_back();
            return true;
        }
        bool key(string_t& key) override {
            repeated = repeated || !open.back().insert(key).second;
            return true;
        }
        bool end_object() override {
            open.pop_back();
            return true;
        }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
            return false;
        }
    } keys;
    Json::sax_parse(text, &keys);
    return keys.repeated;
}

struct Tally {
    std::uint64_t documents = 0;
    std::uint64_t well_formed = 0;
    std::uint64_t styles = 0;
    std::uint64_t decal_lists = 0;
    std::uint64_t other_reads = 0;
};

void run_document(const std::string& text, Tally& tally) {
    ++tally.documents;
    // Well-formedness: ours and nlohmann's agree, up to our nesting bound.
    const std::string ours = whole(text, [](PullParser& p) {
        p.skip();
        return p.ok();
    });
    if (const auto theirs = nlohmann_accepts(text); theirs && !starts_with(ours, too_deep)) {
        ASSERT_EQ(ours.empty(), *theirs) << ours << "\n" << text;
    }
    if (ours.empty()) ++tally.well_formed;

    // A style that reads writes back and reads again equal.
    {
        PullParser p(text);
        const auto style = car_style_from_json(p);
        if (style) {
            ++tally.styles;
            const std::string written = car_style_to_json(*style).dump();
            PullParser again(written);
            const auto reread = car_style_from_json(again);
            ASSERT_TRUE(reread) << reread.error().message << "\n" << written;
            ASSERT_EQ(*reread, *style) << text;
        }
    }

    // Decals read from text and from the tree nlohmann parses agree, unless
    // the text repeats a key (a tree keeps only one, and the text reader may
    // stop at the first) or nests where the reader reads over a value.
    {
        const std::string from_text_error = whole(text, [](PullParser& p) { return decals_from_json(p); });
        std::optional<std::vector<CarDecal>> from_text;
        if (from_text_error.empty()) {
            PullParser p(text);
            from_text = *decals_from_json(p);
            ++tally.decal_lists;
        }
        const Json tree = reference_tree(text);
        if (!tree.is_discarded()) {
            const auto from_tree = decals_from_json(tree);
            if (from_text) {
                ASSERT_TRUE(from_tree) << from_tree.error().message << "\n" << text;
                ASSERT_EQ(*from_tree, *from_text) << text;
            } else if (from_tree) {
                ASSERT_TRUE(repeats_a_key(text) || starts_with(from_text_error, too_deep))
                    << from_text_error << "\n"
                    << text;
            }
        }
    }

    // The other readers only have to stay sound.
    tally.other_reads += game::wire::board::board_reply_from_json(text).has_value();
    tally.other_reads += game::wire::board::board_rows_from_json(text).has_value();
    tally.other_reads += whole(text, game::wire::likes::votes_from_json).empty();
    tally.other_reads += whole(text, optional_car_style_from_json).empty();
}

TEST(JsonFuzz, EveryTruncationOfAStyleIsRefusedWithAPosition) {
    const std::string text = car_style_to_json(game::tests::rich_style()).dump(1);
    for (std::size_t n = 0; n < text.size(); ++n) {
        PullParser p(std::string_view(text).substr(0, n));
        const auto style = car_style_from_json(p);
        ASSERT_FALSE(style) << n;
        ASSERT_NE(style.error().message.find(" at line "), std::string::npos) << style.error().message;
    }
    PullParser whole_text(text);
    EXPECT_TRUE(car_style_from_json(whole_text));
}

TEST(JsonFuzz, NestingFarPastTheBoundIsRefusedWhereverItStands) {
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    // Where a reader reads over a value, the bound refuses it.
    const std::string unknown = "\"livery\":" + deep + ",";
    const std::string style = car_style_to_json(CarStyle{}).dump().insert(1, unknown);
    const std::string decal = decals_to_json(game::tests::sample_decals()).dump().insert(2, unknown);
    const std::pair<const char*, std::string> read_over[] = {
        {"style", whole(style, car_style_from_json)},
        {"decal", whole(decal, [](PullParser& p) { return decals_from_json(p); })},
        {"board row",
         game::wire::board::board_rows_from_json("[{" + unknown + "\"driver\":\"Ada\",\"time\":1}]")
             .error()
             .message},
        {"board reply",
         game::wire::board::board_reply_from_json("{" + unknown + "\"rows\":[]}").error().message},
    };
    for (const auto& [what, message] : read_over)
        EXPECT_TRUE(starts_with(message, too_deep)) << what << ": " << message;

    // Where it expects something else, it refuses at the first bracket.
    const std::pair<const char*, std::string> mismatched[] = {
        {"style", whole(deep, car_style_from_json)},
        {"decals", whole(deep, [](PullParser& p) { return decals_from_json(p); })},
        {"board", game::wire::board::board_rows_from_json(deep).error().message},
        {"votes", whole("{\"a\":" + deep + "}", game::wire::likes::votes_from_json)},
    };
    for (const auto& [what, message] : mismatched)
        EXPECT_TRUE(starts_with(message, "invalid type: array")) << what << ": " << message;

    // A tree as deep is refused as soon as the reader meets it.
    Json tree = Json::array();
    for (int i = 0; i < 10'000; ++i) tree = Json::array({std::move(tree)});
    EXPECT_TRUE(
        starts_with(decals_from_json(tree).error().message, "invalid type: array, expected an integer"));
}

TEST(JsonFuzz, MutatedDocumentsAreRefusedOrReadFaithfully) {
    const std::vector<std::string> seeds = seed_documents();
    Tally seeded;
    for (const std::string& s : seeds) run_document(s, seeded);
    ASSERT_EQ(seeded.well_formed, seeds.size());
    ASSERT_GE(seeded.styles, 3u);
    // Text after a NUL is no part of a well-formed document, though the
    // reference parser stops reading at the NUL.
    Tally after_nul;
    run_document(std::string("{\"\": null}\0{\"a\": 1}", 19), after_nul);
    ASSERT_EQ(after_nul.well_formed, 0u);

    common::testing::FuzzBudget budget(3000, 20240612);
    common::testing::Mutator mutator(budget.seed(), game::tests::json_tokens);

    Tally tally;
    while (budget.another()) {
        run_document(mutator.mutate(seeds[mutator.below(seeds.size())], seeds), tally);
        if (::testing::Test::HasFatalFailure()) return;
    }
    const double elapsed = budget.elapsed_seconds();
    std::printf(
        "fuzz: %.1f s, %llu documents, %llu well-formed, %llu styles, %llu decal lists, %llu other reads\n",
        elapsed, static_cast<unsigned long long>(tally.documents),
        static_cast<unsigned long long>(tally.well_formed), static_cast<unsigned long long>(tally.styles),
        static_cast<unsigned long long>(tally.decal_lists),
        static_cast<unsigned long long>(tally.other_reads));
    EXPECT_GT(tally.well_formed, 0u);
    EXPECT_GT(tally.styles, 0u);
    EXPECT_GT(tally.decal_lists, 0u);
}

}  // namespace
