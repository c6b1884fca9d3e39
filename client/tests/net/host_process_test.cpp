// Host mode as a player starts it: what stops the game before any window.
#include <gtest/gtest.h>

#include "client/tests/app/support/app_harness.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/wire/network_socket.hpp"

namespace client::app {
namespace {

TEST(HostProcess, BadMapsAndABusyPortStopWithOne) {
    client::testing::ScopedHome home;
    // Something else holds this port on every interface.
    const game::wire::NetworkSocket holder = *game::wire::NetworkSocket::bind("0.0.0.0:0");
    const std::uint16_t busy = holder.local_address()->port;
    const std::map<std::string, std::optional<std::string>> env{
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"RACING_CONFIG_DIR", home.settings().string()},
        {"HOME", home.home().string()}};
    // A case without a thread stops with one plain line, no panic.
    struct Case {
        std::vector<std::string> args;
        std::string thread;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {{"--host-map", "x/map.GLB"}, "main", "--host-map wants a .blend or .glb, got x/map.GLB"},
             {{"--host-map", "x.glb"}, "main", "track file x.glb does not exist"},
             {{"--host-map", "data/maps/test_loop/map.glb", "--host-port", std::to_string(busy)},
              "",
              fmt::format("UDP port {} is in use by another program", busy)},
         }) {
        client::testing::GameProcess game(c.args, common::testing::source_dir(), env, home.root());
        EXPECT_EQ(game.wait(), 1) << game.err();
        const std::string err = game.err();
        if (c.thread.empty()) {
            EXPECT_EQ(err.find("[PANIC]"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find(fmt::format("[PANIC] thread=\"{}\"", c.thread)), std::string::npos) << err;
        }
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace client::app
