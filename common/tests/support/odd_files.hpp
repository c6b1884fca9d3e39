#pragma once
// What a player or an operator may leave where a file is read: a named pipe
// nobody writes, a link to /dev/zero, a folder, a sparse file larger than
// any real one. Each comes with the words the one reader's refusal says of
// it (common/whole_file.hpp). `said_within` runs a reader off the test's
// thread and waits a bounded time: a reader stuck opening the pipe is set
// free by a writer's open, so that a test that fails still ends.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace common::testing {

enum class OddKind { pipe, zero, folder, too_big };

struct OddFile {
    OddKind kind;
    const char* name;
    const char* reason;  // what the refusal says of it
};

inline constexpr OddFile ODD_FILES[] = {
    {OddKind::pipe, "a named pipe nobody writes", "it is a named pipe, not a regular file"},
    {OddKind::zero, "a link to /dev/zero", "it is a character device, not a regular file"},
    {OddKind::folder, "a folder", "Is a directory"},
    {OddKind::too_big, "a sparse file of 1 GiB", "it holds more than"},
};

// Makes the thing at `at`, its folder first.
inline void place_odd_file(OddKind kind, const std::filesystem::path& at) {
    std::filesystem::create_directories(at.parent_path());
    switch (kind) {
        case OddKind::pipe:
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at;
            break;
        case OddKind::zero:
            std::filesystem::create_symlink("/dev/zero", at);
            break;
        case OddKind::folder:
            std::filesystem::create_directory(at);
            break;
        case OddKind::too_big: {
            const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0) << at;
            EXPECT_EQ(::ftruncate(fd, (off_t{1} << 30) + 1), 0);
            ::close(fd);
            break;
        }
    }
}

struct Said {
    std::string text;
    bool in_time = false;  // back within the wait
    double secs = 0;
};

// The call's answer, given within `wait` or not; `pipe` is the path a
// stuck reader may be opening.
inline Said said_within(const std::function<std::string()>& call, const std::filesystem::path& pipe,
                        std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    auto task = std::make_shared<std::packaged_task<std::string()>>(call);
    std::future<std::string> answer = task->get_future();
    const auto started = std::chrono::steady_clock::now();
    std::thread([task] { (*task)(); }).detach();
    Said said;
    said.in_time = answer.wait_for(wait) == std::future_status::ready;
    if (!said.in_time) {
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            said.text = "(still reading)";
            return said;
        }
    }
    said.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    said.text = answer.get();
    return said;
}

}  // namespace common::testing
