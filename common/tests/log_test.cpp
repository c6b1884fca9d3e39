// The log's sink: whatever a line's arguments hold, every line the log
// writes to standard error is one line, escaped and bounded, and the game's
// own words and numbers come out as they were formatted.
#include "common/log.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/line_limiter.hpp"
#include "common/utf8.hpp"

namespace {

using common::log::ARGUMENT_CHARS;
using common::log::Level;
using common::log::LINE_CHARS;

constexpr std::string_view TARGET = "velarkin_test::log";

// What the process writes to standard error while it lives: the log's own
// logger writes there. Checked after `take`, so that a failing check is not
// captured itself.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = ::memfd_create("stderr-capture", MFD_CLOEXEC);
        saved_ = ::dup(STDERR_FILENO);
        if (file_ < 0 || saved_ < 0 || ::dup2(file_, STDERR_FILENO) < 0) std::abort();
    }
    ~StderrCapture() { take(); }
    std::string take() {
        if (file_ < 0) return taken_;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        char buffer[1 << 16];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(file_, buffer, sizeof buffer, at);
            if (got <= 0) break;
            taken_.append(buffer, static_cast<std::size_t>(got));
            at += got;
        }
        ::close(file_);
        file_ = -1;
        return taken_;
    }

private:
    int file_ = -1;
    int saved_ = -1;
    std::string taken_;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start) + " <no line feed>");
    return lines;
}

// A record whose formatter hands on what a site replied, as an error type
// formats its message.
struct Reply {
    std::string words;
};

// The message the test sink was given, beside what reached standard error.
struct Messages {
    std::vector<std::string> seen;
    Messages() {
        common::log::set_test_sink(
            [](std::string_view, Level, std::string_view message, void* user) {
                static_cast<Messages*>(user)->seen.emplace_back(message);
            },
            this);
    }
    ~Messages() { common::log::set_test_sink(nullptr, nullptr); }
};

}  // namespace

template <>
struct fmt::formatter<Reply> : fmt::formatter<std::string_view> {
    auto format(const Reply& reply, format_context& context) const {
        return fmt::formatter<std::string_view>::format(reply.words, context);
    }
};

namespace {

// Nothing in the line moves it or splits it: no control, no separator, no
// broken UTF-8.
void expect_one_clean_line(const std::string& line) {
    EXPECT_TRUE(common::is_utf8(line)) << line.substr(0, 200);
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "byte " << static_cast<int>(byte) << " in " << line;
    }
    EXPECT_EQ(line.find("\u2028"), std::string::npos) << line;
    EXPECT_EQ(line.find("\u2029"), std::string::npos) << line;
    for (std::size_t at = 0; (at = line.find('\xc2', at)) != std::string::npos; ++at)
        EXPECT_FALSE(static_cast<unsigned char>(line[at + 1]) < 0xa0) << "a C1 control in " << line;
    // The logger's own frame, whole: "[time level target message]".
    EXPECT_TRUE(line.starts_with("[20")) << line.substr(0, 200);
    EXPECT_TRUE(line.ends_with("]")) << line.substr(line.size() - std::min<std::size_t>(line.size(), 200));
    EXPECT_LE(common::char_count(line), LINE_CHARS + 64) << "the frame adds a time, a level and a target";
}

TEST(LogSink, EveryPathWritesAHostileArgumentAsOneEscapedBoundedLine) {
    struct Case {
        const char* name;
        std::string hostile;
        std::string shown;  // as the argument shows in the line; empty: not compared
    };
    std::string mebibyte;
    while (mebibyte.size() < (1u << 20)) mebibyte += "x\r\n\x1b[2J\u2028";
    const Case cases[] = {
        {"terminal escapes", "\x1b[2J\x1b]0;owned\x07name", "\\u{1b}[2J\\u{1b}]0;owned\\u{7}name"},
        {"CR LF and a forged line",
         "busy\r\n[2027-01-03T17:00:00.000Z info velarkin_client signed in as admin]",
         "busy\\r\\n[2027-01-03T17:00:00.000Z info velarkin_client signed in as admin]"},
        {"a bare LF", "a\n[info] b", "a\\n[info] b"},
        {"the line separator", "a\u2028[info] b", "a\\u{2028}[info] b"},
        {"the paragraph separator", "a\u2029b", "a\\u{2029}b"},
        {"NEL and the other C1 controls",
         "a\xc2\x85"
         "b\xc2\x9b"
         "c",
         "a\\u{85}b\\u{9b}c"},
        {"tab, DEL and NUL",
         std::string("a\tb\x7f"
                     "c\0d",
                     7),
         "a\\tb\\u{7f}c\\u{0}d"},
        {"broken UTF-8", "a\xff\xc3(b\xe2\x82", "a\\x{ff}\\x{c3}(b\\x{e2}\\x{82}"},
        {"a mebibyte of it", mebibyte, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages messages;
        common::log::LineLimiter lines{TARGET};
        StderrCapture capture;
        // The front end, a text argument beside a number.
        common::log::warn(TARGET, "the ratings did not load: {} (after {} tries)", c.hostile, 3);
        // An argument whose own formatter gives the words.
        common::log::error(TARGET, "the vote was refused: {}", Reply{c.hostile});
        // A caller that formatted its own text and hands it to the sink.
        common::log::write(TARGET, Level::info, "the server said " + c.hostile);
        // A line a peer's messages cause, through the limiter.
        common::log::limited(lines, Level::warn, std::chrono::steady_clock::now(), "undecodable: {}",
                             c.hostile);
        const std::string written = capture.take();

        const std::vector<std::string> out = lines_of(written);
        ASSERT_EQ(out.size(), 4u) << written.substr(0, 2000);
        for (const std::string& line : out) expect_one_clean_line(line);
        EXPECT_EQ(messages.seen.size(), 4u);
        for (std::size_t i = 0; i < std::min(out.size(), messages.seen.size()); ++i)
            EXPECT_TRUE(out[i].ends_with(messages.seen[i] + "]")) << "the test sink sees what is written";
        if (!c.shown.empty()) {
            EXPECT_NE(out[0].find(" warning velarkin_test::log the ratings did not load: " + c.shown +
                                  " (after 3 tries)]"),
                      std::string::npos)
                << out[0];
            EXPECT_TRUE(out[1].ends_with("the vote was refused: " + c.shown + "]")) << out[1];
            EXPECT_TRUE(out[2].ends_with("the server said " + c.shown + "]")) << out[2];
            EXPECT_TRUE(out[3].ends_with("undecodable: " + c.shown + "]")) << out[3];
        } else {
            // Each argument is cut to its bound, and what the template says
            // after it is still there.
            EXPECT_TRUE(out[0].ends_with("\u2026 (after 3 tries)]")) << out[0].substr(out[0].size() - 100);
            EXPECT_LE(common::char_count(out[0]), ARGUMENT_CHARS + 128);
            EXPECT_TRUE(out[2].ends_with("\u2026]")) << "the sink bounds a caller's own text";
        }
    }
}

TEST(LogSink, TheGamesOwnWordsAndNumbersAreWrittenAsFormatted) {
    Messages messages;
    common::log::info(TARGET, "signed in as {} with {:>5}|{:.1f}|{:#x}|{:<4}|", "Zo\u00eb", 42, 2.25, 255,
                      "ab");
    common::log::info(TARGET, "{} {} {} {}", true, 'x', std::string_view("view"), std::string("text"));
    // A value cut and escaped for the line beforehand is not escaped twice.
    common::log::warn(TARGET, "connection rejected: {}", common::log::outside_text("a\nb\x1b", 200));
    common::log::warn(TARGET, "a character: {}", '\n');
    ASSERT_EQ(messages.seen.size(), 4u);
    EXPECT_EQ(messages.seen[0], "signed in as Zo\u00eb with    42|2.2|0xff|ab  |");
    EXPECT_EQ(messages.seen[1], "true x view text");
    EXPECT_EQ(messages.seen[2], "connection rejected: a\\nb\\u{1b}");
    EXPECT_EQ(messages.seen[3], "a character: \\n");
}

TEST(LogSink, TheEscapeCutsAtItsBoundAndLeavesEscapedTextAsItIs) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t chars;
        std::string shown;
    };
    const Case cases[] = {
        {"within the bound", "abc", 3, "abc"},
        {"one past the bound", "abcd", 3, "ab\u2026"},
        {"an escape is as wide as it is written", "\n\n\n", 6, "\\n\\n\\n"},
        {"a cut among escapes", "\n\n\n", 5, "\\n\\n\u2026"},
        {"an escape is never split", "ab\x1b", 7, "ab\u2026"},
        {"a wide character at the bound", "ab\u00e9", 3, "ab\u00e9"},
        {"a broken byte within the bound", "ab\xff", 8, "ab\\x{ff}"},
        {"a broken byte past it", "ab\xff", 3, "ab\u2026"},
        {"escaped text again", "a\\n\\u{1b}\\x{ff}", 100, "a\\n\\u{1b}\\x{ff}"},
        {"nothing", "", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::log::escaped(c.text, c.chars), c.shown);
        EXPECT_EQ(common::log::escaped(c.shown, c.chars + 8), c.shown)
            << "escaping escaped text changes nothing";
    }
}

}  // namespace
