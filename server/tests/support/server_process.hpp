#pragma once
// velarkin-server as an operator starts it, for the tests of the executable:
// its standard error in a log file, started in a folder of the test's own
// and with the environment the test gives; killed on the way out if still
// running. Every wait on it goes on while the server shows progress (its
// log grows or it uses processor time) and gives up once it has shown none
// for the stated time.
//
//     ServerProcess server({"--port", "0", ...}, folder / "server.log");
//     const auto port = server.port();
//     ... server.signal(SIGTERM); const int status = server.wait();

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "server/tests/support/progress.hpp"

namespace server::testing {

class ServerProcess {
public:
    // Its standard error goes to `log`; it starts in `folder` (empty: the
    // test's own) with `env` set over the test's environment.
    ServerProcess(const std::vector<std::string>& args, std::filesystem::path log,
                  const std::filesystem::path& folder = {},
                  const std::map<std::string, std::string>& env = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    std::string log() const;
    void signal(int number) const;
    // Started and not yet ended.
    bool running() const;

    // A sign of life: the log's length plus the processor time used; it
    // stops changing when the server is stopped, blocked or gone.
    std::uint64_t progress() const;

    // Waits until the log satisfies `enough`; false when the server showed
    // no progress for `stall` first (or ended).
    bool wait_for_log(const std::function<bool(const std::string&)>& enough,
                      std::chrono::milliseconds stall = NO_PROGRESS) const;
    // Waits for a line matching the pattern; its first group (or the whole
    // match).
    std::optional<std::string> wait_for(const std::regex& pattern,
                                        std::chrono::milliseconds stall = NO_PROGRESS) const;
    // The port from the start-up line, once written.
    std::optional<std::uint16_t> port(std::chrono::milliseconds stall = NO_PROGRESS) const;
    // The wait status once it has ended; when it shows no progress for
    // `stall` first, it is killed (and the status says so).
    int wait(std::chrono::milliseconds stall = NO_PROGRESS);

private:
    std::filesystem::path log_;
    pid_t pid_ = 0;
};

}  // namespace server::testing
