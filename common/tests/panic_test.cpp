#include "common/panic.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "common/log_text.hpp"

namespace {

TEST(Panic, ReportHeadHasTheExactFormat) {
    auto where = std::source_location::current();
    std::string head = common::panic_report_head("host-server", where, "the room broke");
    EXPECT_EQ(head, fmt::format("[PANIC] thread=\"host-server\" loc={}:{}:{} msg=the room broke", where.file_name(),
                                where.line(), where.column()));
    EXPECT_EQ(common::panic_report_head("a\"b", where, "m").substr(0, 22), "[PANIC] thread=\"a\\\"b\" ");
}

// The report's message is one line as every log line is: a path or a name
// it carries cannot split it or forge a line after it, and it is bounded.
TEST(Panic, ReportHeadEscapesAndBoundsItsMessage) {
    const auto where = std::source_location::current();
    const std::string prefix = fmt::format("[PANIC] thread=\"main\" loc={}:{}:{} msg=", where.file_name(),
                                           where.line(), where.column());
    struct Case {
        const char* name;
        std::string message;
        std::string shown;
    };
    const std::string long_path = "cannot read track /tmp/" + std::string(20'000, 'a');
    const Case cases[] = {
        {"escape", "cannot read track /tmp/\x1b[2Jx.glb", "cannot read track /tmp/\\u{1b}[2Jx.glb"},
        {"carriage return and line feed", "no\r\n[2027-01-01T00:00:00.000Z error FORGED]",
         "no\\r\\n[2027-01-01T00:00:00.000Z error FORGED]"},
        {"tab and a line separator", "a\tb\u2028c", "a\\tb\\u{2028}c"},
        {"a byte that is not UTF-8", "bad \xff byte", "bad \\x{ff} byte"},
        {"already escaped", "a\\nb", "a\\nb"},
        {"long", long_path, long_path.substr(0, common::log::LINE_CHARS - 1) + "\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head = common::panic_report_head("main", where, c.message);
        EXPECT_EQ(head, prefix + c.shown);
        EXPECT_EQ(head.find('\n'), std::string::npos);
        EXPECT_EQ(head.find('\r'), std::string::npos);
        EXPECT_EQ(head.find('\x1b'), std::string::npos);
    }
}

TEST(Panic, CatcherTurnsAPanicIntoAnExceptionOnItsThreadOnly) {
    common::PanicCatcher catcher;
    try {
        common::panic("constraint row has more than 6 terms");
        FAIL() << "panic returned";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "constraint row has more than 6 terms");
    }
}

TEST(PanicDeathTest, UnnamedWorkerThreadEndsTheProcessWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            common::install_panic_hook();
            std::thread worker([] { common::panic("a worker gave up"); });
            worker.join();
        },
        testing::ExitedWithCode(1),
        testing::ContainsRegex(R"(^\[PANIC\] thread="unnamed" loc=[^ ]+panic_test\.cpp:[0-9]+:[0-9]+ msg=a worker gave up)"));
}

TEST(PanicDeathTest, NamedThreadAndMainThreadAreNamedInTheReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            common::install_panic_hook();
            std::thread worker([] {
                common::set_thread_name("host-server");
                common::panic("no track");
            });
            worker.join();
        },
        testing::ExitedWithCode(1), testing::HasSubstr("[PANIC] thread=\"host-server\" loc="));
    EXPECT_EXIT(
        {
            common::install_panic_hook();
            common::panic("from main");
        },
        testing::ExitedWithCode(1), testing::HasSubstr("[PANIC] thread=\"main\" loc="));
}

TEST(PanicDeathTest, EscapedExceptionIsReportedAsAPanic) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            common::install_panic_hook();
            std::thread worker([] { throw 42; });
            worker.join();
        },
        testing::ExitedWithCode(1), testing::HasSubstr("msg=<non-string panic payload>\n"));
}

}  // namespace
