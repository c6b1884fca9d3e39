// The voice tables: the built-in ones load with every line, chunk and
// graphic; broken texts stop with the sentence that names the table and row.
#include <gtest/gtest.h>

#include <string>

#include "client/audio/voice_table/csv.hpp"
#include "client/audio/voice_table/tables.hpp"
#include "client/audio/voice_table/texts.hpp"

namespace client::audio::voice_table {
namespace {

using voice::Line;

// The built-in takes text with the row of `file` replaced by `row`.
std::string takes_with(std::string_view file, std::string_view row) {
    std::string text(voice_takes_csv());
    const std::string start = "\n" + std::string(file) + ",";
    const std::size_t at = text.find(start);
    EXPECT_NE(at, std::string::npos) << file;
    const std::size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, row);
    return text;
}

std::string moments_with(std::string_view key, std::string_view row) {
    std::string text(voice_moments_csv());
    const std::string start = "\n" + std::string(key) + ",";
    const std::size_t at = text.find(start);
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, row);
    return text;
}

TEST(VoiceTables, TheBuiltInTablesHoldEveryLineAndMoment) {
    const Tables& t = tables();
    EXPECT_EQ(t.moments.size(), 39u);
    std::size_t takes = 0;
    for (const auto& [meaning, lines] : t.takes) takes += lines.size();
    EXPECT_EQ(takes, 90u);
    for (Line line : voice::ALL) {
        EXPECT_FALSE(t.chunks[voice::index(line)].empty()) << voice::file(line);
        EXPECT_TRUE(t.graphics.contains(t.meanings[voice::index(line)])) << voice::file(line);
    }
    EXPECT_EQ(t.words_of(Line::BronzeMedal), "Bronze medal");
    EXPECT_EQ(t.words_of(Line::TopFive), "Top 5");
    EXPECT_EQ(t.words_of(Line::Three), "3");
    EXPECT_EQ(t.words_of(Line::SlowestKnockedOut), "The slowest drivers will be knocked out of the round");
    EXPECT_EQ(t.words_of(Line::WarmUpRound), "Warm-up round");
    EXPECT_EQ(t.graphic(Line::HeadToHead), Graphic::Words);
    EXPECT_EQ(t.graphic(Line::OneMinuteToGo), Graphic::Clock);
    EXPECT_EQ(t.graphic(Line::Finish), Graphic::Award);
    EXPECT_EQ(t.graphic(Line::Go), Graphic::None);
    EXPECT_EQ(t.moments.at("two_left").lines, (std::vector<Line>{Line::TwoDriversLeft, Line::DownToTheLastTwo,
                                                                 Line::OneVersusOne, Line::HeadToHead}));
    EXPECT_EQ(t.moments.at("place").lines.size(), 8u);
    EXPECT_EQ(t.takes.at("personal_best"), (std::vector<Line>{Line::PersonalBest, Line::NewPersonalBest}));
}

TEST(VoiceTables, AChunkFollowsTheBytesHeard) {
    const Tables& t = tables();
    const struct {
        float progress;
        std::string_view chunk;
    } cases[] = {{0.0f, "Welcome back"}, {0.5f, "Welcome back"},  {0.53f, "to Velarkin"},
                 {1.0f, "to Velarkin"},  {-1.0f, "Welcome back"}, {2.0f, "to Velarkin"}};
    for (const auto& c : cases) EXPECT_EQ(t.chunk(Line::WelcomeBack, c.progress), c.chunk) << c.progress;
    EXPECT_EQ(t.chunk(Line::Go, 0.7f), "Go");
    EXPECT_EQ(t.chunk(Line::EachRaceScores, 0.99f), "highest total wins");
}

TEST(VoiceTables, BrokenTextsStopWithTheirSentence) {
    const std::string takes(voice_takes_csv());
    const std::string moments(voice_moments_csv());
    const struct {
        std::string name, takes, moments, message;
    } cases[] = {
        {"unknown file", takes_with("go", "gone,Go,count_go"), moments,
         "voice_takes.csv: gone is no recorded line in data/voice"},
        {"an empty chunk", takes_with("new_personal_best", "new_personal_best,New /  / best,personal_best"),
         moments, "voice_takes.csv: new_personal_best has no words or an empty chunk: \"New /  / best\""},
        {"no words", takes_with("go", "go,,count_go"), moments,
         "voice_takes.csv: go has no words or an empty chunk: \"\""},
        {"no meaning", takes_with("go", "go,Go,"), moments, "voice_takes.csv: go needs its meaning"},
        {"a meaning with a blank",
         takes_with("new_personal_best", "new_personal_best,New personal best,personal_best "), moments,
         "voice_takes.csv: no moment in voice_moments.csv uses the meaning personal_best "},
        {"a graphic in capitals", takes, moments_with("count_go", "count_go,count_go,Words,all,x"),
         "voice_moments.csv: count_go has the graphic \"Words\", not none, award, words or clock"},
        {"a short row", takes, moments_with("count_go", "count_go,count_go,none"),
         "voice_moments.csv: the row \"count_go,count_go,none\" has 3 cells, the header 5"},
        {"a moment without meanings", takes, moments_with("count_go", "count_go, ,none,all,x"),
         "voice_moments.csv: count_go names no meaning"},
        {"an unknown meaning", takes, moments_with("count_go", "count_go,count_go launch,none,all,x"),
         "voice_moments.csv: count_go names the meaning launch, which no take has"},
        {"a moment twice", takes, moments + "finish,finish,award,all,again\n",
         "voice_moments.csv: finish has two rows"},
        {"a take twice", takes + "go,Go,count_go\n", moments, "voice_takes.csv: go has two rows"},
        {"a missing take", takes_with("time", ""), moments,
         "voice_takes.csv has no row for the recorded line time"},
        {"no header", "\n  \n", moments, "voice_takes.csv is empty"},
    };
    for (const auto& c : cases) {
        const auto built = build(c.takes, c.moments);
        ASSERT_FALSE(built) << c.name;
        EXPECT_EQ(built.error().message, c.message) << c.name;
    }
    EXPECT_TRUE(build(takes, moments)) << "the built-in texts pass";
}

TEST(VoiceTables, ASlashWithoutBlanksStaysInItsChunk) {
    const auto built = build(takes_with("go", "go,a/b,count_go"), voice_moments_csv());
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(built->chunks[voice::index(Line::Go)], (std::vector<std::string>{"a/b"}));
    EXPECT_EQ(built->words_of(Line::Go), "a/b");
}

TEST(VoiceCsv, CellsAndRowsFollowTheDialect) {
    EXPECT_EQ(cells("a,\"b,c\",\"say \"\"hi\"\"\", d "),
              (std::vector<std::string>{"a", "b,c", "say \"hi\"", " d "}));
    EXPECT_EQ(cells(",,"), (std::vector<std::string>{"", "", ""}));
    const auto read = rows("x,y\r\n\n   \n1,2\r\n,\n", "t.csv");
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].cells.at("x"), "1");
    EXPECT_EQ((*read)[0].cells.at("y"), "2");
    EXPECT_EQ((*read)[1].cells.at("x"), "");
    EXPECT_EQ((*read)[1].cells.at("y"), "");
    EXPECT_EQ(rows("", "t.csv").error().message, "t.csv is empty");
}

}  // namespace
}  // namespace client::audio::voice_table
