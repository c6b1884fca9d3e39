#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "client/settings/game_settings.hpp"
#include "client/tests/settings/settings_fixture.hpp"
#include "common/atomic_file.hpp"
#include "common/tests/support/source_dir.hpp"

namespace {

using namespace client::settings;
using client::settings::testing::LogLines;
using client::settings::testing::read_text;
using client::settings::testing::ScratchFolder;
using client::settings::testing::write_text;
namespace fs = std::filesystem;

fs::path golden_default_file() {
    return fs::path(VELARKIN_SOURCE_DIR) / "client/tests/golden/settings_default.json";
}

bool regenerating_settings_golden() {
    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    return regenerate != nullptr && std::string(regenerate) == "1";
}

TEST(SettingsFile, AFreshFolderGetsTheDefaultsInTheirLayout) {
    ScratchFolder folder;
    LogLines log;
    const GameSettings loaded = GameSettings::load_from(folder.path());
    EXPECT_EQ(loaded, GameSettings::defaults());
    const std::string written = read_text(folder / "settings.json");
    if (regenerating_settings_golden()) write_text(golden_default_file(), written);
    EXPECT_EQ(written, read_text(golden_default_file()));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(fs::exists(folder / "settings.json.bad"));

    // The layout: 120 keys in declared order, maps of 34, no final line break.
    EXPECT_TRUE(
        written.starts_with("{\n  \"player_name\": \"Driver\",\n  \"updated_at\": 0,\n  \"binds\": {\n"));
    EXPECT_TRUE(written.ends_with("\n  \"muted\": []\n}"));
    EXPECT_NE(written.find("\n  \"steer_wind_up_secs\": 0.2,\n"), std::string::npos);
    EXPECT_NE(written.find("\n  \"resolution\": [\n    1600,\n    900\n  ],\n"), std::string::npos);
    EXPECT_NE(written.find("\n  \"tach_colors\": [\n    null,\n    null,\n    null\n  ],\n"),
              std::string::npos);
    EXPECT_NE(written.find("\n    \"Throttle\": [\n      \"KeyW\",\n      \"ArrowUp\"\n    ],\n"),
              std::string::npos);
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(written);
    ASSERT_EQ(parsed.size(), 120u);
    EXPECT_EQ(parsed.begin().key(), "player_name");
    EXPECT_EQ((--parsed.end()).key(), "muted");
    for (const char* map : {"binds", "pad_binds", "wheel_binds"}) {
        ASSERT_EQ(parsed[map].size(), 34u) << map;
        EXPECT_EQ(parsed[map].begin().key(), "Throttle");
        EXPECT_EQ((--parsed[map].end()).key(), "Mute");
    }

    // Loading it again changes nothing, byte for byte.
    EXPECT_EQ(GameSettings::load_from(folder.path()), loaded);
    EXPECT_EQ(read_text(folder / "settings.json"), written);
}

TEST(SettingsFile, AGoodFileIsReadAndRewrittenInTheCurrentLayout) {
    ScratchFolder folder;
    LogLines log;
    write_text(folder / "settings.json",
               R"({"player_name": "Ann", "horn_volume": [1, {"x": 2}], "fov_degrees": 90})");
    const GameSettings loaded = GameSettings::load_from(folder.path());
    GameSettings expected;
    expected.player_name = "Ann";
    expected.fov_degrees = 90.0f;
    EXPECT_EQ(loaded, expected);
    EXPECT_TRUE(log.lines().empty());
    const std::string written = read_text(folder / "settings.json");
    EXPECT_EQ(written, expected.to_text());
    EXPECT_EQ(written.find("horn_volume"), std::string::npos);

    // An edit saved and read back is the same record.
    expected.decals.push_back(
        {3, 1, -20, 40, 0, 300, 100, 100, 45, game::wire::style::Rgb{1, 2, 3}, 0, 2, 1, {}, 100});
    expected.muted = {"Bob \"the\" \\ Builder\n"};
    expected.race_number = 7;
    expected.body_color = game::wire::style::Rgb{200, 16, 46};
    expected.tach_colors[1] = game::wire::style::Rgb{0, 255, 0};
    ASSERT_TRUE(expected.save_to(folder.path()));
    EXPECT_EQ(GameSettings::load_from(folder.path()), expected);
}

TEST(SettingsFile, UnusableFilesAreKeptAsideAndTheDefaultsTakeOver) {
    const struct {
        const char* what;
        std::string bytes;  // "" with `directory` set: a folder of that name
        bool directory;
        const char* logged;  // what the error line says after the path
    } cases[] = {
        {"not UTF-8", "{\"player_name\": \"\xff\xfe\"}", false,
         " is not UTF-8 text, using defaults; it is kept as "},
        {"cut off", "{\"player_name\": \"Ann\", \"fov_deg", false, " does not parse ("},
        {"a wrong type", R"({"player_name": "Ann", "cars_shown": 12.0})", false,
         " does not parse (cars_shown: "},
        {"a directory", "", true, " cannot be read ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const fs::path file = folder / "settings.json";
        if (c.directory) {
            fs::create_directories(file / "inner");
        } else {
            write_text(file, c.bytes);
        }
        LogLines log;
        EXPECT_EQ(GameSettings::load_from(folder.path()), GameSettings::defaults());
        EXPECT_EQ(read_text(file), GameSettings::defaults().to_text());
        if (c.directory) {
            EXPECT_TRUE(fs::is_directory(folder / "settings.json.bad/inner"));
        } else {
            EXPECT_EQ(read_text(folder / "settings.json.bad"), c.bytes) << "the player's bytes are kept";
        }
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("ERROR settings file " + file.string() + c.logged)) << lines[0];
        EXPECT_TRUE(lines[0].ends_with("using defaults; it is kept as " + file.string() + ".bad"))
            << lines[0];
    }
}

TEST(SettingsFile, AFileThatCannotBeKeptAsideIsNeverOverwritten) {
    ScratchFolder folder;
    const fs::path file = folder / "settings.json";
    write_text(file, "{ broken");
    // A folder with something in it stands where the kept copy would go.
    fs::create_directories(folder / "settings.json.bad/full");
    LogLines log;
    EXPECT_EQ(GameSettings::load_from(folder.path()), GameSettings::defaults());
    EXPECT_EQ(read_text(file), "{ broken");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].find("does not parse (") != std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].find("using defaults; it could not be kept aside (") != std::string::npos)
        << lines[0];
    EXPECT_TRUE(
        lines[1].starts_with("ERROR settings are not saved: " + file.string() + " could not be kept aside ("))
        << lines[1];

    // Every later save says so too, and writes nothing.
    const auto saved = GameSettings::defaults().save_to(folder.path());
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message.starts_with("settings are not saved: ")) << saved.error().message;
    EXPECT_EQ(read_text(file), "{ broken");
}

TEST(SettingsFile, AFailedWriteKeepsTheOldFileAndTheGameGoesOn) {
    ScratchFolder folder;
    GameSettings first;
    first.player_name = "Ann";
    ASSERT_TRUE(first.save_to(folder.path()));
    const std::string before = read_text(folder / "settings.json");

    common::set_atomic_write_fault(
        [](common::AtomicWriteStep step) { return step == common::AtomicWriteStep::rename; });
    GameSettings second = first;
    second.player_name = "Bob";
    const auto saved = second.save_to(folder.path());
    LogLines log;
    const GameSettings loaded = GameSettings::load_from(folder.path());
    common::set_atomic_write_fault(nullptr);

    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message.starts_with("cannot write settings " +
                                                  (folder / "settings.json").string() + ": "))
        << saved.error().message;
    EXPECT_EQ(read_text(folder / "settings.json"), before);
    EXPECT_EQ(loaded, first) << "the load goes on with what it read";
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("ERROR cannot write settings ")) << lines[0];
}

TEST(SettingsFile, LoadAndSaveFollowTheSettingsFolder) {
    ScratchFolder folder;
    const char* old = std::getenv("RACING_CONFIG_DIR");
    const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("RACING_CONFIG_DIR", (folder / "nested/cfg").c_str(), 1);
    GameSettings s = GameSettings::load();
    s.player_name = "Cy";
    const auto saved = s.save();
    const GameSettings again = GameSettings::load();
    if (kept) {
        ::setenv("RACING_CONFIG_DIR", kept->c_str(), 1);
    } else {
        ::unsetenv("RACING_CONFIG_DIR");
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(again.player_name, "Cy");
    EXPECT_TRUE(fs::exists(folder / "nested/cfg/settings.json"));
}

TEST(SettingsFile, TheAccountCopy) {
    GameSettings s;
    s.flag = "FR";
    s.paint_spacing = 0.35f;
    const nlohmann::json copy = nlohmann::json::parse(s.account_json());
    const std::string text = s.account_json();
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << "compact";
    for (const char* local : {"player_name", "resolution", "borderless", "vsync", "fps_cap", "graphics_card",
                              "graphics_tier", "graphics_gpu"})
        EXPECT_FALSE(copy.contains(local)) << local;
    EXPECT_EQ(copy.size(), 120u - 8u + 1u);
    ASSERT_TRUE(copy.contains("car_style"));
    EXPECT_EQ(copy["car_style"]["paint_spacing_percent"], 35);
    EXPECT_EQ(copy["car_style"].size(), 56u);
    EXPECT_EQ(copy.begin().key(), "ambience_volume");
    EXPECT_EQ((--copy.end()).key(), "wheel_speed_steer");
    EXPECT_TRUE(text.starts_with(
        "{\"ambience_volume\":1.0,\"auto_clutch\":true,\"binds\":{\"AssistsPanel\":[\"KeyI\"],"))
        << text.substr(0, 120);
    EXPECT_NE(text.find("\"steer_wind_up_secs\":0.20000000298023224,"), std::string::npos);
    EXPECT_NE(text.find("\"flag\":\"FR\""), std::string::npos);
    // The copy reads back into the same record but for the keys it leaves out.
    auto back = GameSettings::from_json(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->flag, "FR");
    EXPECT_EQ(back->paint_spacing, 0.35f);
}

}  // namespace
