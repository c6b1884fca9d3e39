#pragma once
// The room server: one call, `run`, that binds the port, loads the track,
// builds the session and turns the server loop on the calling thread until
// the server stops. Start-up failures stop the whole process.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/error.hpp"
#include "server/config/server_config.hpp"
#include "server/loop/loop_stats.hpp"

namespace server {

// What the caller of `run` sees and steers from other threads.
struct RunControl {
    // Set (by a signal handler, a test) to stop the server at the end of the
    // current turn, as `exit_after` does.
    std::atomic<bool> stop{false};
    // The port the server bound, once it has; 0 before.
    std::atomic<std::uint16_t> port{0};
    // Called once after start-up and whenever much memory was let go: the
    // executable asks its allocator to return freed memory to the system.
    std::function<void()> release_memory;
    // The loop's turn times, written by the loop; read them once `run` has
    // returned.
    LoopStats stats;
};

// Runs until `exit_after` passes or `control.stop` is set; then every driver
// is removed with "server shutting down" and it returns.
void run(ServerConfig config, RunControl& control);
void run(ServerConfig config);

// What the standalone server looks at before it starts: an operator's data
// folder that cannot serve the configuration is one sentence for the
// operator, not a panic report. With the rotation on, every released
// campaign track's packed map must open and start a Zstandard frame
// ("campaign track coast cannot be read: cannot read
// data/maps/campaign/coast/map.glb.zst: No such file or directory").
common::Result<void> check_start(const ServerConfig& config);

// The key a served map file is announced by: its path as text, with forward
// slashes, which every client opens in its own game folder.
std::string track_key(const std::filesystem::path& map_path);

}  // namespace server
