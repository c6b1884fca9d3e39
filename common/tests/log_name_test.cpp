// Names and paths from outside as the sentences about them show them.
#include "common/log_name.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

namespace {

using common::log::NAME_CHARS;
using common::log::PATH_CHARS;

TEST(LogName, ANameOrAPathIsEscapedAndCutToItsBound) {
    const std::string long_name(3000, 'a');
    const std::string long_path = "/tmp/" + std::string(3000, 'p');
    struct Case {
        const char* what;
        std::string shown;
        std::string said;
    };
    const Case cases[] = {
        {"a plain name", fmt::format("mesh '{}'", common::log::name("Sail")), "mesh 'Sail'"},
        {"an escape", fmt::format("mesh '{}'", common::log::name("Sail\x1b[2J")), "mesh 'Sail\\u{1b}[2J'"},
        {"a forged line",
         fmt::format("mesh '{}'", common::log::name("a\r\n[2027-01-04T00:00:00.000Z error X]")),
         "mesh 'a\\r\\n[2027-01-04T00:00:00.000Z error X]'"},
        {"a tab and a separator", fmt::format("{}", common::log::name("a\tb\u2028c")), "a\\tb\\u{2028}c"},
        {"a byte that is not UTF-8", fmt::format("{}", common::log::name("a\xff")), "a\\x{ff}"},
        {"letters of other scripts count as one each", fmt::format("{}", common::log::name("Bo\u00f0var")),
         "Bo\u00f0var"},
        {"3,000 letters of a name", fmt::format("{}", common::log::name(long_name)),
         std::string(NAME_CHARS - 1, 'a') + "\u2026"},
        {"a name of exactly its bound", fmt::format("{}", common::log::name(std::string(NAME_CHARS, 'a'))),
         std::string(NAME_CHARS, 'a')},
        {"a long path", common::log::path(std::filesystem::path(long_path)),
         "/tmp/" + std::string(PATH_CHARS - 6, 'p') + "\u2026"},
        {"a path with a line break", common::log::path(std::filesystem::path("/tmp/x\ny.glb")),
         "/tmp/x\\ny.glb"},
        {"a path made text", fmt::format("{}", common::log::path_text("maps/\x1b.glb")), "maps/\\u{1b}.glb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.shown, c.said);
        EXPECT_EQ(c.shown.find('\n'), std::string::npos);
        EXPECT_EQ(c.shown.find('\r'), std::string::npos);
        EXPECT_EQ(c.shown.find('\x1b'), std::string::npos);
        // The sink's escape of a sentence that holds it changes nothing.
        EXPECT_EQ(common::log::escaped(c.shown, common::log::LINE_CHARS), c.shown);
    }
}

TEST(LogName, ShortenedKeepsWholeCharactersAndEscapesNothing) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t chars;
        std::string said;
    };
    const Case cases[] = {
        {"short enough", "Sail", 4, "Sail"},
        {"one too long", "Sails", 4, "Sai\u2026"},
        {"controls stay for the quoting form",
         "a\x1b"
         "b",
         8,
         "a\x1b"
         "b"},
        {"a letter of two bytes is never split", "\u00f0\u00f0\u00f0\u00f0", 3, "\u00f0\u00f0\u2026"},
        {"a byte that is not UTF-8 is one character", "\xff\xff\xff", 2, "\xff\u2026"},
        {"nothing", "", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(common::log::shortened(c.text, c.chars), c.said);
    }
}

}  // namespace
