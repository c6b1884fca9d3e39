#include "common/panic.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

namespace {

TEST(Panic, ReportHeadHasTheExactFormat) {
    auto where = std::source_location::current();
    std::string head = common::panic_report_head("host-server", where, "the room broke");
    EXPECT_EQ(head, fmt::format("[PANIC] thread=\"host-server\" loc={}:{}:{} msg=the room broke", where.file_name(),
                                where.line(), where.column()));
    EXPECT_EQ(common::panic_report_head("a\"b", where, "m").substr(0, 22), "[PANIC] thread=\"a\\\"b\" ");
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
