#pragma once
// What the updater's tests share: a private folder holding a fake install
// root and a place "outside" it, zip archives written at run time with
// libzip's own writer, snapshots of folders to prove what did not change,
// every log line of the test, and a way to run a piece of the updater in a
// child process whose end (status and standard error) the test reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/account/updater/manifest.hpp"
#include "client/account/updater/msg.hpp"
#include "common/log.hpp"

namespace client::account::updater::test_support {

// One entry of an archive made for a test.
struct ZipEntry {
    std::string name;
    std::string content = {};
    std::optional<std::uint32_t> mode = std::nullopt;  // Unix mode, with its file type bits
    bool folder = false;
    bool store = false;  // stored, not deflated
};

// The archive's bytes as libzip writes them.
std::string make_zip(const std::vector<ZipEntry>& entries);
// An archive without a single entry (libzip writes none).
std::string empty_zip();
// Sets the general-purpose "encrypted" bit of every entry.
std::string with_encryption_bit(std::string zip);
// Changes one byte of the first place `content` is found.
std::string with_byte_changed(std::string zip, std::string_view content);

// A link entry, a file with a mode, a folder.
ZipEntry link(std::string name, std::string target);
ZipEntry file(std::string name, std::string content, std::optional<std::uint32_t> mode = std::nullopt);
ZipEntry folder(std::string name);

// The manifest that describes these archive bytes.
Manifest manifest_for(const std::string& bytes, std::string version = "1.4");

// Every entry under a folder by relative path: a file's content, a link's
// "-> target", a folder's "/"; `skip` names top entries left out.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::filesystem::path& folder, const std::vector<std::string>& skip = {});

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view text);

struct LogLines {
    std::mutex lock;
    std::vector<std::string> lines;

    static void sink(std::string_view, common::log::Level, std::string_view message, void* user);
    bool has(std::string_view line);
    std::string all();
};

// How a child process ended.
struct ChildEnd {
    int status = -1;    // its exit status; -1 when it did not exit normally
    std::string error;  // all it wrote to standard error
};
// Runs `body` in a forked child, whose exit status is what it returns. The
// child is killed, and the test fails, when it writes nothing to standard
// error for `quiet_limit_s` seconds and has not ended.
ChildEnd in_child(const std::function<int()>& body, int quiet_limit_s = 30);

// All waiting messages of a receiver until `done` holds for the last one,
// or until nothing arrived for ten seconds (the test then fails).
std::vector<desktop::Msg> messages_until(desktop::MsgReceiver& receiver,
                                         const std::function<bool(const desktop::Msg&)>& done);

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path base;     // the test's own folder
    std::filesystem::path root;     // base/install: the install root
    std::filesystem::path outside;  // base/outside: what no update may touch
    LogLines log;
};

}  // namespace client::account::updater::test_support
