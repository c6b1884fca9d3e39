#pragma once
// What the account's tests share: a private settings folder, the site
// stand-in, every log line of the test, and a pump that runs until the
// account reaches what the test waits for or fails after ten seconds in
// which that did not happen.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "client/account/account.hpp"
#include "client/testing/site_stand_in.hpp"
#include "common/log.hpp"

namespace client::account::test_support {

// The token every account test signs in with; no log line may hold it.
inline constexpr std::string_view TOKEN = "tok-7f3a";

struct LogLines {
    std::mutex lock;
    std::vector<std::string> lines;

    static void sink(std::string_view, common::log::Level, std::string_view message, void* user) {
        auto* self = static_cast<LogLines*>(user);
        std::lock_guard guard(self->lock);
        self->lines.emplace_back(message);
    }
    bool has(std::string_view text) {
        std::lock_guard guard(lock);
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::size_t count(std::string_view text) {
        std::lock_guard guard(lock);
        std::size_t n = 0;
        for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("velarkin-account-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        common::log::set_test_sink(&LogLines::sink, &log);
    }
    void TearDown() override {
        common::log::set_test_sink(nullptr, nullptr);
        std::lock_guard guard(log.lock);
        for (const std::string& line : log.lines) EXPECT_EQ(line.find(TOKEN), std::string::npos) << line;
        // The browser stand-in is started and left to run, so it can still be
        // writing its line into the folder while the folder goes: try again
        // for up to two seconds before calling the folder stuck.
        std::error_code error;
        for (int attempt = 0; attempt < 100; ++attempt) {
            error.clear();
            std::filesystem::remove_all(folder, error);
            if (!error) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the test folder " << folder << " could not be removed: " << error.message();
    }

    Account make(std::optional<std::string> token = std::string(TOKEN)) {
        return Account(site.website().base(), site.records().base(), std::move(token), folder);
    }

    // Pumps at running time `now` until `done` holds.
    template <class Done>
    std::vector<Event> pump_until(Account& a, double now, Done done) {
        std::vector<Event> all;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            for (Event& e : a.pump(now)) all.push_back(std::move(e));
            if (done(a, all)) return all;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "the account did not get there within 10 s";
        return all;
    }

    // Until no call of the run queue is in flight.
    std::vector<Event> settle_runs(Account& a, double now) {
        return pump_until(a, now, [](const Account& acc, const std::vector<Event>&) {
            for (const Submission& s : acc.runs)
                if (s.call) return false;
            return true;
        });
    }

    std::string read_file(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder;
    testing::SiteStandIn site;
    LogLines log;
};

template <class E>
std::vector<E> of_kind(const std::vector<Event>& events) {
    std::vector<E> out;
    for (const Event& e : events)
        if (const E* x = std::get_if<E>(&e)) out.push_back(*x);
    return out;
}

}  // namespace client::account::test_support
