#include "kelvane-core/log/log.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/log_text.hpp"
#include "common/utf8.hpp"
#include "kelvane-core/io/file.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_core::testing::StdoutCapture;

// Switches a kind off for one test and back on after it.
struct KindOff {
    MessageKind kind;
    explicit KindOff(MessageKind k) : kind(k) { Log::set_enabled(kind, false); }
    ~KindOff() { Log::set_enabled(kind, true); }
};

TEST(Log, WritesEachLineWithItsPrefixAndNothingElse) {
    StdoutCapture capture;
    Log::writeln(MessageKind::Warning, "abc");
    Log::writeln(MessageKind::Information, "");
    Log::writeln(MessageKind::Error, "broken \"quote\"");
    std::expected<int, std::string> failed = std::unexpected(std::string("abc"));
    const auto handed_back = Log::verify(failed);
    Log::verify(std::expected<int, std::string>(5));
    Log::verify(kelvane_core::io::load_file("/nonexistent/kelvane/file"));
    EXPECT_EQ(capture.take(),
              "[WARNING]: abc\n"
              "[INFO]: \n"
              "[ERROR]: broken \"quote\"\n"
              "[ERROR]: Operation failed! Reason: abc\n"
              "[ERROR]: Operation failed! Reason: Io error: No such file or directory\n");
    EXPECT_EQ(handed_back, failed);
}

TEST(Log, WritesOnceTheLastTextPerId) {
    StdoutCapture capture;
    for (const char* text : {"A", "A", "B", "A"}) Log::writeln_once(7, MessageKind::Error, text);
    Log::writeln_once(1007, MessageKind::Error, "A");        // another id prints again
    Log::writeln_once(1007, MessageKind::Information, "A");  // the kind is not compared
    EXPECT_EQ(capture.take(), "[ERROR]: A\n[ERROR]: B\n[ERROR]: A\n[ERROR]: A\n");
}

TEST(Log, ADisabledKindPrintsAndRecordsNothing) {
    StdoutCapture capture;
    {
        KindOff off(MessageKind::Warning);
        EXPECT_FALSE(Log::is_enabled(MessageKind::Warning));
        Log::writeln(MessageKind::Warning, "dropped");
        Log::writeln_once(2007, MessageKind::Warning, "later");
        Log::writeln(MessageKind::Error, "still shown");
    }
    Log::writeln_once(2007, MessageKind::Warning, "later");
    EXPECT_EQ(capture.take(), "[ERROR]: still shown\n[WARNING]: later\n");
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
    constexpr int thread_count = 8;
    constexpr int line_count = 200;
    StdoutCapture capture;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back([t] {
                const std::string body(3000, static_cast<char>('a' + t));
                for (int i = 0; i < line_count; ++i) Log::writeln(MessageKind::Warning, body);
            });
        }
    }
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(thread_count * line_count));
    std::vector<int> per_thread(thread_count, 0);
    for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), 11u + 3000u);
        ASSERT_EQ(line.substr(0, 11), "[WARNING]: ");
        const char c = line[11];
        ASSERT_EQ(line.find_first_not_of(c, 11), std::string::npos);
        ++per_thread[c - 'a'];
    }
    EXPECT_THAT(per_thread, testing::Each(line_count));
}

// A message is one line whatever it holds: a model's node name, a texture's
// path or a failure's words with line breaks, separators or escapes in them
// cannot split it or forge a line of their own.
TEST(Log, EveryMessageIsOneEscapedBoundedLine) {
    struct Case {
        const char* name;
        std::string hostile;
        std::string shown;  // empty: not compared
    };
    std::string mebibyte;
    while (mebibyte.size() < (1u << 20)) mebibyte += "mesh\r\n[ERROR]: \u2028";
    const Case cases[] = {
        {"a forged line", "wheel\n[ERROR]: Operation failed! Reason: none",
         "wheel\\n[ERROR]: Operation failed! Reason: none"},
        {"CR and terminal escapes", "a\r\x1b[2Jb", "a\\r\\u{1b}[2Jb"},
        {"the separators and NEL",
         "a\u2028b\u2029c\xc2\x85"
         "d",
         "a\\u{2028}b\\u{2029}c\\u{85}d"},
        {"broken UTF-8", "a\xff\xe2\x82", "a\\x{ff}\\x{e2}\\x{82}"},
        {"a mebibyte of it", mebibyte, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StdoutCapture capture;
        Log::writeln(MessageKind::Warning, "cannot load model " + c.hostile);
        Log::writeln_once(3007, MessageKind::Error, "texture " + c.hostile);
        Log::verify(std::expected<int, std::string>(std::unexpected("bad " + c.hostile)));
        Log::writeln_lines(MessageKind::Error, {"Failed to compile Sky shader:", c.hostile});
        const std::string written = capture.take();
        const auto lines = kelvane_core::testing::lines_of(written);
        ASSERT_EQ(lines.size(), 5u) << written.substr(0, 1000);
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find_first_of("\r\x1b"), std::string::npos) << line.substr(0, 200);
            EXPECT_EQ(line.find("\u2028"), std::string::npos);
            EXPECT_EQ(line.find("\xc2\x85"), std::string::npos);
            EXPECT_LE(line.size(), 11u + 4 * common::log::LINE_CHARS);
        }
        EXPECT_TRUE(lines[0].starts_with("[WARNING]: cannot load model "));
        EXPECT_TRUE(lines[1].starts_with("[ERROR]: texture "));
        EXPECT_TRUE(lines[2].starts_with("[ERROR]: Operation failed! Reason: bad "));
        EXPECT_EQ(lines[3], "[ERROR]: Failed to compile Sky shader:") << "the engine's own break stays";
        if (!c.shown.empty()) {
            EXPECT_EQ(lines[0], "[WARNING]: cannot load model " + c.shown);
            EXPECT_EQ(lines[4], c.shown);
        } else {
            EXPECT_EQ(common::char_count(lines[0]), 11u + common::log::LINE_CHARS);
            EXPECT_TRUE(lines[0].ends_with("\u2026"));
        }
    }
}

// What a fresh process prints after the client's start-up rule, with
// KELVANE_LOG_INFO set to `value` (unset when absent).
std::string child_output(std::optional<std::string> value) {
    int out[2];
    if (::pipe(out) != 0) return "<pipe failed>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        if (value) {
            ::setenv("KELVANE_LOG_INFO", value->c_str(), 1);
        } else {
            ::unsetenv("KELVANE_LOG_INFO");
        }
        kelvane_core::log::apply_kelvane_log_info();
        Log::writeln(MessageKind::Information, "info");
        Log::writeln(MessageKind::Warning, "warning");
        std::_Exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

TEST(Log, OnlyExactlyOneInKelvaneLogInfoKeepsInformationLines) {
    EXPECT_EQ(child_output("1"), "[INFO]: info\n[WARNING]: warning\n");
    for (const std::optional<std::string>& value :
         {std::optional<std::string>("0"), std::optional<std::string>("01"), std::optional<std::string>(" 1"),
          std::optional<std::string>("true"), std::optional<std::string>(""), std::optional<std::string>()}) {
        SCOPED_TRACE(value.value_or("<unset>"));
        EXPECT_EQ(child_output(value), "[WARNING]: warning\n");
    }
}

}  // namespace
