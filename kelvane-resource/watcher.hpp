#pragma once
// Watches a folder tree for files that were written or moved into place
// (inotify, on a thread of its own named "kelvane-fs-watch"). New folders are
// watched as they appear. Paths arrive as the root joined with the path
// below it; the owner drains them with try_recv. Dropping the watcher stops
// and joins its thread.

#include <filesystem>
#include <optional>
#include <thread>

#include "common/error.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace kelvane_resource {

class FileSystemWatcher {
public:
    static common::Result<std::unique_ptr<FileSystemWatcher>> create(std::filesystem::path root);
    ~FileSystemWatcher();
    FileSystemWatcher(const FileSystemWatcher&) = delete;
    FileSystemWatcher& operator=(const FileSystemWatcher&) = delete;

    std::optional<std::filesystem::path> try_recv() { return receiver_.try_recv(); }
    std::optional<std::filesystem::path> recv_timeout(std::chrono::nanoseconds limit) {
        return receiver_.recv_timeout(limit);
    }

private:
    FileSystemWatcher(int inotify, int stop_pipe_read, int stop_pipe_write,
                      kelvane_core::sync::Receiver<std::filesystem::path> receiver);
    int inotify_;
    int stop_read_;
    int stop_write_;
    kelvane_core::sync::Receiver<std::filesystem::path> receiver_;
    std::thread thread_;

    friend struct WatcherThread;
};

}  // namespace kelvane_resource
