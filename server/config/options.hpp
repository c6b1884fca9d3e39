#pragma once
// The command line of `velarkin-server`: one option per ServerConfig field.

#include <string>
#include <variant>

#include "server/config/server_config.hpp"

namespace server {

// What the command line asks for: a configuration to run, or a text to print
// and an exit status (help, or a usage error).
struct ParsedOptions {
    struct Exit {
        std::string text;
        int status = 0;
    };
    std::variant<ServerConfig, Exit> result;
};

ParsedOptions parse_options(int argc, const char* const* argv);

}  // namespace server
