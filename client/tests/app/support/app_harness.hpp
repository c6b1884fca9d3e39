#pragma once
// Helpers of the client's start-up and app-state tests: a settings folder
// and home of the test's own, a monotonic clock that moves only when told,
// and the game executable run as a player runs it, with every wait bounded
// by how long it has shown no sign of life.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/game_fwd.hpp"
#include "client/menu/menu.hpp"
#include "client/net/settings_sync.hpp"
#include "common/log.hpp"
#include "game/wire/messages/client_message.hpp"

namespace client::testing {

// A fresh folder; RACING_CONFIG_DIR and HOME point into it until the end of
// the scope, then they are put back.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path settings() const { return root_ / "settings"; }
    std::filesystem::path home() const { return root_ / "home"; }

private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> previous_;
};

// The client's log lines while it lives, in the order they were logged.
struct LogLines {
    std::vector<std::string> lines;

    LogLines() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level, std::string_view message, void* user) {
                static_cast<LogLines*>(user)->lines.emplace_back(message);
            },
            this);
    }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    LogLines(const LogLines&) = delete;
    bool has(std::string_view line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    LogLines& operator=(const LogLines&) = delete;
};

struct ManualClock {
    std::chrono::steady_clock::time_point at =
        std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

    void advance(double seconds) {
        at += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds));
    }
    std::function<std::chrono::steady_clock::time_point()> reader() {
        return [this] { return at; };
    }
};

// build/velarkin beside the test program's folder.
std::filesystem::path game_executable();

// The game started in `folder` with `env` over the test's environment (a
// value of none removes the variable); its output in files of the folder.
// `program` is the build's game unless a test installs a copy of its own.
class GameProcess {
public:
    GameProcess(const std::vector<std::string>& args, const std::filesystem::path& folder,
                const std::map<std::string, std::optional<std::string>>& env,
                const std::filesystem::path& output,
                const std::filesystem::path& program = game_executable());
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    std::string out() const;
    std::string err() const;
    void signal(int number) const;
    // Until standard output holds `text`; false when the game showed no sign
    // of life (output growing, processor time used) for `stall`, or ended.
    bool wait_for_out(const std::string& text, std::chrono::milliseconds stall = std::chrono::seconds(20));
    // The same for standard error, where the game's log goes.
    bool wait_for_err(const std::string& text, std::chrono::milliseconds stall = std::chrono::seconds(20));
    // Its exit status (128 + the signal when a signal ended it); a game that
    // shows no sign of life for `stall`, or still runs after `outer` (a
    // processor kept busy without end), is killed.
    int wait(std::chrono::milliseconds stall = std::chrono::seconds(20),
             std::chrono::milliseconds outer = std::chrono::seconds(120));
    pid_t pid() const { return pid_; }

private:
    std::uint64_t progress() const;
    bool wait_for(const std::filesystem::path& file, const std::string& text,
                  std::chrono::milliseconds stall);

    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = 0;
    std::optional<int> status_;
};

// The Connect `game` would send the room now, as its room link makes it.
game::wire::messages::ClientMessage::Connect connect_of(const client::app::Game& game);

// The records a write of `game`'s settings reaches, for
// net/settings_sync.hpp's `save_settings` and `flush_settings`.
client::net::SettingsRecords settings_records(client::app::Game& game);

// The menu's view of `game` now, as the game gathers it for a page or key.
client::menu::MenuEnv menu_env(const client::app::Game& game);
// Whether the finish menu is up over `game`'s finished run.
bool finish_menu_up(const client::app::Game& game);

// What a shell command printed; none when it could not be run or failed.
std::optional<std::string> command_output(const std::string& command);

// The first X window of the process, found with xdotool; none when it has
// none after about ten seconds of asking.
std::optional<std::string> window_of(pid_t pid);

}  // namespace client::testing
