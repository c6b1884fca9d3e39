// The standalone room server. Logs go to standard error; SIGINT and SIGTERM
// stop the server as its --exit-after does: every driver is told the server
// is shutting down, and the process exits with status 0.

#include <csignal>
#include <cstdio>
#include <variant>

#include <mimalloc.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "server/config/options.hpp"
#include "server/server.hpp"

namespace {

server::RunControl control;

extern "C" void on_stop_signal(int) {
    control.stop.store(true);
}

}  // namespace

int main(int argc, char** argv) {
    common::log::init_from_env();
    common::install_panic_hook();

    server::ParsedOptions options = server::parse_options(argc, argv);
    if (auto* exit = std::get_if<server::ParsedOptions::Exit>(&options.result)) {
        std::fputs(exit->text.c_str(), exit->status == 0 ? stdout : stderr);
        return exit->status;
    }

    const auto& config = std::get<server::ServerConfig>(options.result);
    if (auto ready = server::check_start(config); !ready) {
        std::fputs((common::log::escaped(ready.error().message, common::log::LINE_CHARS) + "\n").c_str(),
                   stderr);
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    control.release_memory = [] { mi_collect(true); };
    server::run(std::move(std::get<server::ServerConfig>(options.result)), control);
    return 0;
}
