// The client's command line: the record it reads, the four value parsers'
// sentences, and how a bad line ends the process.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/app/start/config.hpp"

namespace client::app {
namespace {

using game::race::modes::Mode;

std::expected<ClientConfig, CommandLineExit> read(std::vector<std::string> args) {
    args.insert(args.begin(), "/opt/velarkin/velarkin");
    return read_command_line(args);
}

TEST(ClientCommandLine, NoArgumentsGiveTheDefaults) {
    auto config = read({});
    ASSERT_TRUE(config.has_value());
    ClientConfig expected;
    EXPECT_EQ(*config, expected);
    EXPECT_EQ(config->site, OFFICIAL_SITE);
    EXPECT_EQ(config->room, Mode::TimeAttack);
    EXPECT_EQ(config->car, "gt_v10");
    EXPECT_EQ(config->screenshot_interval, 0.0f);
    EXPECT_EQ(config->debug_output_dir, "debug_output");
    EXPECT_FALSE(config->background_window);
    EXPECT_FALSE(config->server.has_value());
}

TEST(ClientCommandLine, ValuesReachTheirFields) {
    auto config = read({"--bg",
                        "--no-sound",
                        "--no-update",
                        "--server",
                        "127.0.0.1:27030",
                        "--room",
                        "ranked",
                        "--pretty-mode",
                        "off",
                        "--resolution",
                        "+1280x720",
                        "--host-port",
                        "0",
                        "--clock-rate",
                        "0",
                        "--exit-after",
                        "2.5",
                        "--campaign",
                        "0001",
                        "--replay",
                        "runs/a.replay",
                        "--site",
                        "https://x.test/",
                        "--orbit-around",
                        "0, 1, 0, 25, 1.2, 90"});
    ASSERT_TRUE(config.has_value()) << config.error().err;
    EXPECT_TRUE(config->background_window);
    EXPECT_TRUE(config->no_sound);
    EXPECT_TRUE(config->no_update);
    EXPECT_EQ(config->server, "127.0.0.1:27030");
    EXPECT_EQ(config->room, Mode::Ranked);
    EXPECT_EQ(config->pretty_mode, false);
    EXPECT_EQ(config->resolution, (Resolution{1280, 720}));
    EXPECT_EQ(config->host_port, 0);
    EXPECT_EQ(config->clock_rate, 0u);
    EXPECT_EQ(config->exit_after, 2.5f);
    EXPECT_EQ(config->campaign, "0001");
    EXPECT_EQ(config->replay, std::filesystem::path("runs/a.replay"));
    EXPECT_EQ(config->site, "https://x.test/");
    ASSERT_TRUE(config->orbit_around.has_value());
    EXPECT_EQ(config->orbit_around->height_share, 1.2f);
    EXPECT_EQ(config->orbit_around->hold_angle_deg, 90.0f);
    EXPECT_EQ(read({"--background-window"})->background_window, true);
}

TEST(ClientCommandLine, BadLinesEndWithStatusTwoAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--version"}, "--version"},
        {{"--pretty-mode", "On"}, "expected on or off, got 'On'"},
        {{"--pretty-mode", "On"}, "--pretty-mode <PRETTY_MODE>"},
        {{"--room", "Ranked"}, "Ranked is not a room: time_attack, rounds, teams, cup or ranked"},
        {{"--resolution", "x1080"}, "bad width: cannot parse integer from empty string"},
        {{"--resolution", "1920x1080x2"}, "bad height: invalid digit found in string"},
        {{"--resolution", "4294967296x1"}, "bad width: number too large to fit in target type"},
        {{"--resolution", "1920X1080"}, "expected WIDTHxHEIGHT, got '1920X1080'"},
        {{"--orbit-around", "1, x ,3,4"}, "' x ' in '1, x ,3,4' is not a number"},
        {{"--host-port", "70000"}, "--host-port <HOST_PORT>"},
        {{"--clock-start", "-1"}, "invalid digit found in string"},
        {{"--name", "\xff\xfe"}, "invalid UTF-8"},
        {{"--server"}, "--server"},
        {{"loose"}, "loose"},
    };
    for (const Case& c : cases) {
        auto result = read(c.args);
        ASSERT_FALSE(result.has_value()) << c.args.front();
        EXPECT_EQ(result.error().status, 2) << c.args.front();
        EXPECT_NE(result.error().err.find(c.said), std::string::npos) << result.error().err;
        EXPECT_NE(result.error().err.find("--help"), std::string::npos) << result.error().err;
    }
}

TEST(ClientCommandLine, HelpGoesToStandardOutputWithStatusZero) {
    for (const char* asked : {"--help", "-h"}) {
        auto result = read({asked});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().status, 0);
        EXPECT_TRUE(result.error().err.empty());
        const std::string& help = result.error().out;
        EXPECT_NE(help.find("Racing game client"), std::string::npos);
        EXPECT_NE(help.find("velarkin"), std::string::npos) << "the usage names the program";
        EXPECT_NE(help.find("--bg"), std::string::npos);
        EXPECT_NE(help.find("TUNING_FILE"), std::string::npos);
        EXPECT_NE(help.find("time_attack"), std::string::npos) << "defaults are shown";
    }
}

TEST(ClientCommandLine, PathsTakeAnyBytes) {
    auto config = read({"--replay", "runs/\xff.replay"});
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->replay->string(), "runs/\xff.replay");
}

TEST(ValueParsers, OnOffAndRooms) {
    EXPECT_EQ(parse_on_off("on"), true);
    EXPECT_EQ(parse_on_off("off"), false);
    EXPECT_EQ(parse_on_off(" on").error(), "expected on or off, got ' on'");
    EXPECT_EQ(parse_mode("cup"), Mode::Cup);
    EXPECT_EQ(parse_mode("").error(), " is not a room: time_attack, rounds, teams, cup or ranked");
}

TEST(ValueParsers, Resolutions) {
    EXPECT_EQ(parse_resolution("0x0"), (Resolution{0, 0}));
    EXPECT_EQ(parse_resolution("4294967295x1"), (Resolution{4294967295u, 1}));
    EXPECT_EQ(parse_resolution("1920x").error(), "bad height: cannot parse integer from empty string");
    EXPECT_EQ(parse_resolution("+x1").error(), "bad width: invalid digit found in string");
    EXPECT_EQ(parse_resolution("-1x1").error(), "bad width: invalid digit found in string");
    EXPECT_EQ(parse_resolution(" 1x1").error(), "bad width: invalid digit found in string");
}

TEST(ValueParsers, OrbitAround) {
    const auto plain = parse_orbit_around("0,1,0,25");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->centre, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(plain->radius, 25.0f);
    EXPECT_EQ(plain->height_share, 0.35f);
    EXPECT_FALSE(plain->hold_angle_deg.has_value());
    EXPECT_TRUE(std::isinf(parse_orbit_around("1,2,3,inf")->radius));
    EXPECT_EQ(parse_orbit_around("1,,3,4").error(), "'' in '1,,3,4' is not a number");
    EXPECT_EQ(parse_orbit_around("a,b").error(), "'a' in 'a,b' is not a number");
    EXPECT_EQ(parse_orbit_around("").error(), "'' in '' is not a number");
    for (const char* refused : {"1,2,3", "1,2,3,4,5,6,7", "1,2,3,0", "1,2,3,-1", "1,2,3,nan"})
        EXPECT_EQ(parse_orbit_around(refused).error(),
                  std::string("expected x,y,z,radius[,height[,angle]] with a radius over 0, got '") +
                      refused + "'");
    // Unicode white space is stripped too, as a no-break space.
    EXPECT_EQ(parse_orbit_around("1,\xc2\xa0"
                                 "2,3,4")
                  ->centre[1],
              2.0f);
    // Only whole white space characters go: a stray byte after one is kept,
    // and refused with the number it follows.
    EXPECT_EQ(parse_orbit_around("1,2\u3000\x80,3,4").error(),
              "'2\u3000\x80' in '1,2\u3000\x80,3,4' is not a number");
}

}  // namespace
}  // namespace client::app
