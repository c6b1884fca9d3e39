#include "client/content/config_dir.hpp"

#include <gtest/gtest.h>

#include "client/tests/settings/settings_fixture.hpp"

namespace {

using namespace client::content;
using client::settings::testing::LogLines;
using client::settings::testing::ScratchFolder;
namespace fs = std::filesystem;

// What a home folder holds before the call.
enum class Entry { none, folder, file };

void make_entry(const fs::path& path, Entry entry) {
    if (entry == Entry::folder) {
        fs::create_directories(path);
        client::settings::testing::write_text(path / "settings.json", "{}");
    }
    if (entry == Entry::file) client::settings::testing::write_text(path, "not a folder");
}

TEST(SettingsFolder, FoundMovedAndMadeByTable) {
    const struct {
        const char* what;
        bool config_dir_set;    // RACING_CONFIG_DIR names a nested folder in the scratch
        bool config_dir_empty;  // RACING_CONFIG_DIR set to ""
        bool home_set;
        bool userprofile_set;
        Entry racing;    // the old `.racing` beside where `.velarkin` goes
        Entry velarkin;  // `.velarkin` itself
        // After the call:
        const char* folder;  // relative to the scratch; "" for a failure
        bool racing_left;
        bool moved_line;
        const char* failure;  // start of the message
    } cases[] = {
        {"fresh home", false, false, true, false, Entry::none, Entry::none, "home/.velarkin", false, false,
         ""},
        {"empty RACING_CONFIG_DIR is unset", false, true, true, false, Entry::none, Entry::none,
         "home/.velarkin", false, false, ""},
        {"RACING_CONFIG_DIR wins, nothing moved", true, false, true, false, Entry::folder, Entry::none,
         "cfg/a/b", true, false, ""},
        {"an old folder is moved", false, false, true, false, Entry::folder, Entry::none, "home/.velarkin",
         false, true, ""},
        {"both kept", false, false, true, false, Entry::folder, Entry::folder, "home/.velarkin", true, false,
         ""},
        {"old name a plain file", false, false, true, false, Entry::file, Entry::none, "home/.velarkin", true,
         false, ""},
        {"the folder a plain file", false, false, true, false, Entry::folder, Entry::file, "", true, false,
         "cannot create settings folder "},
        {"USERPROFILE when HOME is unset", false, false, false, true, Entry::none, Entry::none,
         "profile/.velarkin", false, false, ""},
        {"no home at all", false, false, false, false, Entry::none, Entry::none, "", false, false,
         "neither HOME nor USERPROFILE is set, cannot locate the settings folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const fs::path home = c.home_set ? scratch / "home" : scratch / "profile";
        fs::create_directories(home);
        make_entry(home / ".racing", c.racing);
        make_entry(home / ".velarkin", c.velarkin);

        ConfigEnv env;
        if (c.config_dir_set) env.racing_config_dir = (scratch / "cfg/a/b").string();
        if (c.config_dir_empty) env.racing_config_dir = "";
        if (c.home_set) env.home = home.string();
        if (c.userprofile_set) env.userprofile = home.string();

        LogLines log;
        const auto folder = locate_config_dir(env);
        if (*c.failure != '\0') {
            ASSERT_FALSE(folder);
            EXPECT_TRUE(folder.error().message.starts_with(c.failure)) << folder.error().message;
        } else {
            ASSERT_TRUE(folder) << folder.error().message;
            EXPECT_EQ(*folder, scratch / c.folder);
            EXPECT_TRUE(fs::is_directory(*folder));
        }
        EXPECT_EQ(fs::exists(home / ".racing"), c.racing_left);
        const std::string moved = "INFO moved the settings folder " + (home / ".racing").string() + " to " +
                                  (home / ".velarkin").string();
        EXPECT_EQ(log.lines(), c.moved_line ? std::vector<std::string>{moved} : std::vector<std::string>{});
        if (c.moved_line) {
            EXPECT_TRUE(fs::exists(home / ".velarkin/settings.json")) << "the contents moved with it";
            // A second call finds the folder and logs nothing more.
            const auto again = locate_config_dir(env);
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *folder);
            EXPECT_EQ(log.lines().size(), 1u);
        }
    }
}

TEST(SettingsFolder, AHomeThatIsNotUtf8CountsAsUnset) {
    ScratchFolder scratch;
    ConfigEnv env;
    env.home = std::string("/tmp/\xff\xfe");
    env.userprofile = (scratch / "p").string();
    const auto folder = locate_config_dir(env);
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, scratch / "p/.velarkin");

    env.userprofile.reset();
    const auto none = locate_config_dir(env);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "neither HOME nor USERPROFILE is set, cannot locate the settings folder");
}

TEST(SettingsFolder, TheOldFolderThatCannotMoveIsNamed) {
    // A home so deep that `.racing` still fits the system's path limit and
    // `.velarkin`, two bytes longer, does not: the rename is refused.
    ScratchFolder scratch;
    const std::size_t racing_length = 4094;  // PATH_MAX is 4096 with the final zero
    fs::path home = scratch.path();
    const std::size_t wanted = racing_length - std::string("/.racing").size();
    while (home.native().size() + 201 < wanted) home /= std::string(200, 'd');
    home /= std::string(wanted - home.native().size() - 1, 'e');
    ASSERT_EQ((home / ".racing").native().size(), racing_length);
    fs::create_directories(home / ".racing");

    ConfigEnv env;
    env.home = home.string();
    const auto folder = locate_config_dir(env);
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().message.starts_with("cannot move the settings folder " +
                                                   (home / ".racing").string() + " to " +
                                                   (home / ".velarkin").string() + ": "))
        << folder.error().message.substr(folder.error().message.size() - 60);
    EXPECT_TRUE(fs::is_directory(home / ".racing"));
}

}  // namespace
