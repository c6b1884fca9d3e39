#include "kelvane-resource/watcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace kelvane_resource {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t watched_events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

struct Watches {
    int inotify;
    std::unordered_map<int, fs::path> folders;

    void add_tree(const fs::path& root) {
        add_one(root);
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) add_one(it->path());
    }
    void add_one(const fs::path& folder) {
        const int wd = ::inotify_add_watch(inotify, folder.c_str(), watched_events | IN_ONLYDIR);
        if (wd >= 0) folders[wd] = folder;
    }
};

}  // namespace

struct WatcherThread {
    static void run(int inotify, int stop, Watches watches, kelvane_core::sync::Sender<fs::path> sender) {
        common::set_thread_name("kelvane-fs-watch");
        alignas(inotify_event) std::array<char, 16384> buffer{};
        for (;;) {
            std::array<pollfd, 2> fds{pollfd{inotify, POLLIN, 0}, pollfd{stop, POLLIN, 0}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            const ssize_t got = ::read(inotify, buffer.data(), buffer.size());
            if (got <= 0) continue;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                auto folder = watches.folders.find(event->wd);
                if (folder == watches.folders.end() || event->len == 0) continue;
                const fs::path path = folder->second / event->name;
                if ((event->mask & IN_ISDIR) != 0) {
                    if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) watches.add_tree(path);
                    continue;
                }
                if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) (void)sender.send(path);
            }
        }
    }
};

common::Result<std::unique_ptr<FileSystemWatcher>> FileSystemWatcher::create(fs::path root) {
    const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify < 0)
        return common::fail(fmt::format("Unable to watch {}: {}", root.string(), std::strerror(errno)));
    std::array<int, 2> stop{};
    if (::pipe2(stop.data(), O_CLOEXEC) != 0) {
        ::close(inotify);
        return common::fail(fmt::format("Unable to watch {}: {}", root.string(), std::strerror(errno)));
    }
    Watches watches{inotify, {}};
    watches.add_tree(root);
    if (watches.folders.empty()) {
        ::close(inotify);
        ::close(stop[0]);
        ::close(stop[1]);
        return common::fail(fmt::format("Unable to watch {}: not a readable folder", root.string()));
    }
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<fs::path>();
    std::unique_ptr<FileSystemWatcher> watcher(
        new FileSystemWatcher(inotify, stop[0], stop[1], std::move(receiver)));
    watcher->thread_ =
        std::thread(WatcherThread::run, inotify, stop[0], std::move(watches), std::move(sender));
    return watcher;
}

FileSystemWatcher::FileSystemWatcher(int inotify, int stop_read, int stop_write,
                                     kelvane_core::sync::Receiver<fs::path> receiver)
    : inotify_(inotify), stop_read_(stop_read), stop_write_(stop_write), receiver_(std::move(receiver)) {}

FileSystemWatcher::~FileSystemWatcher() {
    const char byte = 1;
    (void)!::write(stop_write_, &byte, 1);
    if (thread_.joinable()) thread_.join();
    ::close(inotify_);
    ::close(stop_read_);
    ::close(stop_write_);
}

}  // namespace kelvane_resource
