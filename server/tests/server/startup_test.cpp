// Start-up: the command line, the official options, and the executable
// stopping on a signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "common/panic.hpp"
#include "common/tests/support/temp_folder.hpp"
#include "game/track/track.hpp"
#include "game/wire/most_drivers.hpp"
#include "server/config/options.hpp"
#include "server/official/official.hpp"
#include "server/server.hpp"
#include "server/tests/support/server_process.hpp"
#include "server/tests/support/test_driver.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;

server::ServerConfig parsed(std::vector<const char*> args) {
    args.insert(args.begin(), "velarkin-server");
    auto options = server::parse_options(static_cast<int>(args.size()), args.data());
    return std::get<server::ServerConfig>(options.result);
}

TEST(Options, EveryConfigFieldHasItsOption) {
    const auto config = parsed({"--map",
                                "maps/a.glb",
                                "--name",
                                "Lan",
                                "--port",
                                "4000",
                                "--bind",
                                "127.0.0.1",
                                "--max-clients",
                                "12",
                                "--clock-start",
                                "1000",
                                "--clock-rate",
                                "60",
                                "--clock-anchor",
                                "5000",
                                "--net-sim",
                                "bad",
                                "--net-drop",
                                "0.5",
                                "--net-latency-ms",
                                "20",
                                "--net-sim-seed",
                                "9",
                                "--exit-after",
                                "1.5",
                                "--rotation",
                                "--records-url",
                                "http://r",
                                "--secret-file",
                                "s",
                                "--public-addr",
                                "a:1"});
    EXPECT_EQ(config.map_path, "maps/a.glb");
    EXPECT_EQ(config.name, "Lan");
    EXPECT_EQ(config.port, 4000);
    EXPECT_EQ(config.bind, "127.0.0.1");
    EXPECT_EQ(config.max_clients, 12u);
    EXPECT_EQ(config.clock, (game::race::Clock{5000, 1'000'000, 60}));
    EXPECT_EQ(config.net_sim, "bad");
    EXPECT_EQ(config.net_drop, 0.5f);
    EXPECT_EQ(config.net_latency_ms, 20.0f);
    EXPECT_EQ(config.net_sim_seed, 9u);
    EXPECT_EQ(config.exit_after, 1.5f);
    EXPECT_TRUE(config.rotation);
    EXPECT_EQ(config.records_url, "http://r");
    EXPECT_EQ(config.secret_file, std::filesystem::path("s"));
    EXPECT_EQ(config.public_addr, "a:1");

    const auto defaults = parsed({});
    EXPECT_EQ(defaults.port, 27030);
    EXPECT_EQ(defaults.bind, "0.0.0.0");
    EXPECT_EQ(defaults.max_clients, 256u);
    EXPECT_EQ(defaults.name, "Racing server");
    EXPECT_FALSE(defaults.records_url.has_value());

    const char* bad[] = {"velarkin-server", "--port", "70000"};
    const auto refused = server::parse_options(3, bad);
    EXPECT_EQ(std::get<server::ParsedOptions::Exit>(refused.result).status, 2);
}

// Clients open a room's track only under data/maps, by a relative path: a
// server on any other path starts no room a driver could stay in, so it does
// not start.
TEST(Options, AMapNoClientWouldOpenStopsTheStartWithOneLine) {
    struct Case {
        const char* map;
        bool taken;
    };
    const Case cases[] = {
        {"data/maps/test_loop/map.glb", true},
        {"data/maps/campaign/a/map.glb", true},
        {"/srv/velarkin/data/maps/test_loop/map.glb", false},
        {"/tmp/loop/map.glb", false},
        {"../tracks/loop/map.glb", false},
        {"maps/sides/map.glb", false},
        {"./data/maps/test_loop/map.glb", false},
        {"data/maps/../../tracks/map.glb", false},
        {"data/maps/", false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> args{"velarkin-server", "--map", c.map};
        const auto options = server::parse_options(static_cast<int>(args.size()), args.data());
        const auto* exit = std::get_if<server::ParsedOptions::Exit>(&options.result);
        EXPECT_EQ(exit == nullptr, c.taken) << c.map;
        if (!exit) continue;
        EXPECT_EQ(exit->status, 2) << c.map;
        EXPECT_EQ(exit->text,
                  std::string("--map ") + c.map +
                      " is a track no client will open: a room's track lies under data/maps of the "
                      "server's working folder, named by a relative path such as "
                      "data/maps/test_loop/map.glb\n")
            << c.map;
    }
    // The rotation serves the campaign's own tracks: its --map is not read.
    std::vector<const char*> rotation{"velarkin-server", "--rotation", "--map", "/tmp/loop/map.glb"};
    EXPECT_TRUE(std::holds_alternative<server::ServerConfig>(
        server::parse_options(static_cast<int>(rotation.size()), rotation.data()).result));
}

// A client lists at most MOST_DRIVERS drivers in its room, and one room may
// seat every driver of its server: a server does not start holding more.
TEST(Options, MaxClientsIsBoundByTheDriversAClientLists) {
    struct Case {
        const char* max;
        bool taken;
    };
    const Case cases[] = {
        {"1", true}, {"40", true}, {"256", true}, {"257", false}, {"1000000", false}, {"0", false},
    };
    ASSERT_EQ(game::wire::MOST_DRIVERS, 256u);
    for (const Case& c : cases) {
        std::vector<const char*> args{"velarkin-server", "--max-clients", c.max};
        const auto options = server::parse_options(static_cast<int>(args.size()), args.data());
        const auto* exit = std::get_if<server::ParsedOptions::Exit>(&options.result);
        EXPECT_EQ(exit == nullptr, c.taken) << c.max;
        if (!exit) {
            EXPECT_EQ(std::get<server::ServerConfig>(options.result).max_clients, std::stoul(c.max));
            continue;
        }
        EXPECT_EQ(exit->status, 2) << c.max;
        EXPECT_EQ(exit->text, std::string("--max-clients ") + c.max +
                                  " is refused: a server holds 1 to 256 drivers at once, as many as a client "
                                  "lists in its room\n");
    }
    // A configuration built in code is held to the same bound.
    server::ServerConfig config;
    config.max_clients = 257;
    common::PanicCatcher catcher;
    try {
        server::run(config);
        FAIL() << "no stop";
    } catch (const common::PanicCaught& stop) {
        EXPECT_STREQ(stop.what(), "a server holds 1 to 256 drivers at once, not 257");
    }
}

TEST(Official, TheThreeOptionsGoTogether) {
    LogCapture log;
    server::ServerConfig config;
    config.records_url = "http://127.0.0.1:9";
    config.public_addr = "a:1";
    common::PanicCatcher catcher;
    try {
        server::official::Official::load(config);
        FAIL() << "no stop";
    } catch (const common::PanicCaught& stop) {
        EXPECT_STREQ(
            stop.what(),
            "--records-url, --secret-file and --public-addr make a server official together: give all "
            "three or none");
    }
    EXPECT_FALSE(server::official::Official::load(server::ServerConfig{}).has_value());
    EXPECT_TRUE(log.has(
        "not an official server: drivers' names are taken on trust, and the circuit is the neutral draw"));
}

TEST(Official, PublicAddressesAreSplitAtCommas) {
    EXPECT_EQ(server::official::split_public_addrs(" ,a:1,, b:2 "), (std::vector<std::string>{"a:1", "b:2"}));
    EXPECT_TRUE(server::official::split_public_addrs(",, ,").empty());
}

TEST(Executable, SigtermRemovesEveryDriverAndExitsWithStatusZero) {
    const std::filesystem::path log_path =
        std::filesystem::temp_directory_path() / ("velarkin-server-" + std::to_string(::getpid()) + ".log");
    // Every wait on the server (its start, the connect, its exit) gives up
    // once it has shown no progress for NO_PROGRESS.
    ServerProcess server({"--port", "0", "--bind", "127.0.0.1", "--map", TEST_MAP_KEY, "--exit-after", "20"},
                         log_path, game_folder());
    ASSERT_TRUE(server.started());
    const auto port = server.port();
    ASSERT_TRUE(port.has_value()) << server.log();

    TestDriver ana;
    ASSERT_TRUE(ana.connect(*port, "Ana").has_value());
    server.signal(SIGTERM);
    const int status = server.wait();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = server.log();
    EXPECT_NE(text.find("#1 'Ana' left RoomKey { kind: TimeAttack, copy: 0 }: server shutting down"),
              std::string::npos)
        << text;
    // Told first, in one plain rejection.
    const auto* told = ana.wait_for<ServerMessage::ConnectRejected>(nullptr, 2s);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->reason, "server shutting down");
    std::filesystem::remove(log_path);
}

// A map that is no regular file, or is larger than any map, stops the start
// at once with the one line of the panic path naming it: a pipe nobody
// writes does not hold the server, a device is not read without end. A map
// path no client would open is refused by the command line before any read.
TEST(Executable, AMapThatIsNoRegularFileStopsTheStartAtOnce) {
    const common::testing::TempFolder folder("velarkin-server-map");
    const std::filesystem::path maps = folder / "data/maps";
    for (const char* track : {"pipe", "zero", "big", "test_loop"})
        std::filesystem::create_directories(maps / track);
    ASSERT_EQ(::mkfifo((maps / "pipe/map.glb").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", maps / "zero/map.glb");
    std::filesystem::create_directories(maps / "folder/map.glb");
    { std::ofstream big(maps / "big/map.glb", std::ios::binary); }
    std::filesystem::resize_file(maps / "big/map.glb", game::track::max_map_file_size + 1);
    std::filesystem::copy_file(game_folder() / TEST_MAP_KEY, maps / "test_loop/map.glb");
    struct Case {
        std::string map;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"data/maps/pipe/map.glb", 1,
         "msg=cannot read track data/maps/pipe/map.glb: it is a named pipe, not a regular file\n"},
        {"data/maps/zero/map.glb", 1,
         "msg=cannot read track data/maps/zero/map.glb: it is a character device, not a regular file\n"},
        {"data/maps/folder/map.glb", 1, "msg=cannot read track data/maps/folder/map.glb: Is a directory\n"},
        {"data/maps/big/map.glb", 1,
         "msg=cannot read track data/maps/big/map.glb: it holds more than 256 MiB, the most a track may "
         "hold\n"},
        {"data/maps/test_loop/map.glb/", 2,
         "--map data/maps/test_loop/map.glb/ is a track no client will open"},
        {"/dev/zero", 2, "--map /dev/zero is a track no client will open"},
    };
    for (const Case& c : cases) {
        ServerProcess server({"--port", "0", "--bind", "127.0.0.1", "--map", c.map}, folder / "server.log",
                             folder.path());
        ASSERT_TRUE(server.started());
        const int status = server.wait();
        EXPECT_TRUE(WIFEXITED(status)) << c.map;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.map << "\n" << server.log();
        EXPECT_NE(server.log().find(c.said), std::string::npos) << c.map << "\n" << server.log();
    }
    // The good map beside them is served.
    ServerProcess served({"--port", "0", "--bind", "127.0.0.1", "--map", TEST_MAP_KEY, "--exit-after", "0"},
                         folder / "server.log", folder.path());
    const int status = served.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << served.log();
    EXPECT_NE(served.log().find("with track 'test_loop' ("), std::string::npos) << served.log();
}

}  // namespace

namespace {

TEST(Official, EachBadOptionStopsWithItsSentence) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("velarkin-official-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    };
    const auto short_secret = write("short", "  " + std::string(31, 's') + "\n");
    const auto good_secret = write("good", std::string(32, 's'));
    const auto missing = dir / "missing";

    struct Case {
        std::string url;
        std::filesystem::path secret;
        std::string addrs;
        std::string stop;  // empty: it loads
        std::string base = "http://127.0.0.1:9";
    };
    const std::string plain_only =
        " must be a plain http:// address of the records service on this machine or a private network";
    const Case cases[] = {
        // The secret travels in clear text: a plain address must stay local;
        // a secure one may go anywhere.
        {"http://8.8.8.8", good_secret, "a:1", "--records-url http://8.8.8.8" + plain_only},
        {"HTTP://127.0.0.1:9", good_secret, "a:1", "--records-url HTTP://127.0.0.1:9" + plain_only},
        {"ftp://127.0.0.1:9", good_secret, "a:1", "--records-url ftp://127.0.0.1:9" + plain_only},
        {"https://records.example/", good_secret, "a:1,b:2", "", "https://records.example"},
        {"http://[::1]:9///", good_secret, "a:1, b:2", "", "http://[::1]:9"},
        {"http://192.168.1.20:9", good_secret, "a:1,b:2", "", "http://192.168.1.20:9"},
        {"http://127.0.0.1:9", missing, "a:1", "cannot read the server secret " + missing.string() + ": "},
        {"http://127.0.0.1:9", short_secret, "a:1",
         "the server secret in " + short_secret.string() + " is 31 characters, and must be at least 32"},
        {"http://127.0.0.1:9", good_secret, ",, ,",
         "--public-addr names no address: give every host:port players dial this server by, separated by "
         "commas"},
        {"http://127.0.0.1:9///", good_secret, " ,a:1,, b:2 ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.addrs);
        server::ServerConfig config;
        config.records_url = c.url;
        config.secret_file = c.secret;
        config.public_addr = c.addrs;
        common::PanicCatcher catcher;
        try {
            const auto link = server::official::Official::load(config);
            ASSERT_TRUE(c.stop.empty()) << "no stop";
            ASSERT_TRUE(link.has_value());
            EXPECT_EQ((*link)->base_url, c.base);
            EXPECT_EQ((*link)->redeem_url, c.base + "/api/game/ticket/redeem");
            EXPECT_EQ((*link)->public_addrs, (std::vector<std::string>{"a:1", "b:2"}));
            EXPECT_TRUE(static_cast<bool>((*link)->request));
        } catch (const common::PanicCaught& stop) {
            EXPECT_TRUE(std::string(stop.what()).starts_with(c.stop)) << stop.what();
            EXPECT_FALSE(c.stop.empty());
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
