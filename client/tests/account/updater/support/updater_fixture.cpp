#include "client/tests/account/updater/support/updater_fixture.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>

#include <zip.h>

#include "client/content/track_files.hpp"
#include "game/track/sha256.hpp"

namespace client::account::updater::test_support {

namespace fs = std::filesystem;

std::string make_zip(const std::vector<ZipEntry>& entries) {
    const fs::path path =
        fs::temp_directory_path() /
        ("velarkin-zip-" + std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".zip");
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(zip, nullptr) << "libzip cannot write " << path;
    if (!zip) return {};
    std::deque<std::string> kept;  // libzip reads the contents at zip_close
    for (const ZipEntry& e : entries) {
        zip_int64_t index = -1;
        if (e.folder) {
            index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            const std::string& content = kept.emplace_back(e.content);
            zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
            index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
            if (index < 0) zip_source_free(source);
        }
        EXPECT_GE(index, 0) << e.name << ": " << zip_strerror(zip);
        if (index < 0) continue;
        const auto i = static_cast<zip_uint64_t>(index);
        zip_set_file_compression(zip, i, e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        if (e.mode) zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, *e.mode << 16);
    }
    EXPECT_EQ(zip_close(zip), 0) << zip_strerror(zip);
    std::string bytes = read_file(path);
    fs::remove(path);
    return bytes;
}

std::string empty_zip() {
    std::string bytes = "PK\x05\x06";
    bytes.append(18, '\0');
    return bytes;
}

std::string with_encryption_bit(std::string zip) {
    // The flags sit 6 bytes into a local header, 8 into a central one.
    for (const auto& [signature, offset] :
         {std::pair<std::string_view, std::size_t>{"PK\x03\x04", 6}, {"PK\x01\x02", 8}}) {
        for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4))
            zip[at + offset] = static_cast<char>(zip[at + offset] | 1);
    }
    return zip;
}

std::string with_byte_changed(std::string zip, std::string_view content) {
    const std::size_t at = zip.find(content);
    EXPECT_NE(at, std::string::npos) << "the archive does not hold " << content;
    if (at != std::string::npos) zip[at] = static_cast<char>(zip[at] ^ 0x20);
    return zip;
}

ZipEntry link(std::string name, std::string target) {
    return {.name = std::move(name), .content = std::move(target), .mode = S_IFLNK | 0777};
}
ZipEntry file(std::string name, std::string content, std::optional<std::uint32_t> mode) {
    return {.name = std::move(name),
            .content = std::move(content),
            .mode = mode ? std::optional(S_IFREG | *mode) : std::nullopt};
}
ZipEntry folder(std::string name) {
    return {.name = std::move(name), .folder = true};
}

Manifest manifest_for(const std::string& bytes, std::string version) {
    const auto digest =
        game::track::sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return Manifest{.version = std::move(version),
                    .hash = "fedcba987654",
                    .sha256 = content::sha_hex(digest),
                    .bytes = bytes.size(),
                    .built_unix = 200};
}

Snapshot snapshot(const fs::path& folder, const std::vector<std::string>& skip) {
    Snapshot out;
    std::error_code error;
    if (!fs::exists(folder, error)) return out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), folder);
        if (std::find(skip.begin(), skip.end(), relative.begin()->string()) != skip.end()) {
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        const auto status = it->symlink_status();
        if (fs::is_symlink(status)) {
            out[relative.string()] = "-> " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(status)) {
            out[relative.string()] = "/";
        } else {
            out[relative.string()] = read_file(it->path());
        }
    }
    return out;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void LogLines::sink(std::string_view, common::log::Level, std::string_view message, void* user) {
    auto* self = static_cast<LogLines*>(user);
    std::lock_guard guard(self->lock);
    self->lines.emplace_back(message);
}

bool LogLines::has(std::string_view line) {
    std::lock_guard guard(lock);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string LogLines::all() {
    std::lock_guard guard(lock);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

namespace {

// Whether a check or install thread of the updater, started by this test or
// an earlier one and left to end by itself, is still alive.
bool updater_thread_alive() {
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/self/task", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with("update-")) return true;
    }
    return false;
}

}  // namespace

ChildEnd in_child(const std::function<int()>& body, int quiet_limit_s) {
    // A forked child holds only the forking thread, and every lock another
    // thread held at that moment (the allocator's, the log's) stays held in
    // it for good. The updater's own threads are the ones that may be busy
    // then, so the fork waits for them to end.
    const auto waited_since = std::chrono::steady_clock::now();
    while (updater_thread_alive()) {
        if (std::chrono::steady_clock::now() - waited_since > std::chrono::seconds(20)) {
            ADD_FAILURE() << "an updater thread was still running 20 s before the fork";
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "no pipe for the child";
        return {};
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        ::dup2(pipe_ends[1], 2);
        ::close(pipe_ends[1]);
        common::log::set_test_sink(nullptr, nullptr);
        int status = 3;
        try {
            status = body();
        } catch (...) {
            status = 4;
        }
        std::fflush(stderr);
        ::_exit(status);
    }
    ::close(pipe_ends[1]);
    ChildEnd end;
    char piece[4096];
    for (;;) {
        pollfd p{pipe_ends[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, quiet_limit_s * 1000);
        if (ready == 0) {
            ADD_FAILURE() << "the child wrote nothing for " << quiet_limit_s << " s; so far:\n" << end.error;
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t got = ::read(pipe_ends[0], piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        end.error.append(piece, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

std::vector<desktop::Msg> messages_until(desktop::MsgReceiver& receiver,
                                         const std::function<bool(const desktop::Msg&)>& done) {
    std::vector<desktop::Msg> got;
    for (;;) {
        auto m = receiver.recv_timeout(std::chrono::seconds(10));
        if (!m) {
            ADD_FAILURE() << "no message for ten seconds";
            return got;
        }
        got.push_back(std::move(*m));
        if (done(got.back())) return got;
    }
}

void UpdaterTest::SetUp() {
    base = fs::temp_directory_path() / ("velarkin-updater-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base);
    root = base / "install";
    outside = base / "outside";
    fs::create_directories(root);
    fs::create_directories(outside);
    write_file(outside / "home.txt", "the player's own file");
    common::log::set_test_sink(&LogLines::sink, &log);
}

void UpdaterTest::TearDown() {
    common::log::set_test_sink(nullptr, nullptr);
    // Read-only folders a test made must not keep its folder on disk.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(base, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(base, error);
}

}  // namespace client::account::updater::test_support
