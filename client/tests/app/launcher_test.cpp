// The desktop entry and icon in a temporary share folder: the ten lines and
// the quoted Exec value, where the share folder is, writing only what
// changed (with the two "wrote" lines once), and the reasons that leave
// the desktop without its entry.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/app/start/launcher.hpp"
#include "client/tests/app/support/start_support.hpp"

namespace client::app::launcher {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

struct LauncherLog : testing::TargetLog {
    LauncherLog() : TargetLog("velarkin_client::launcher") {}
};

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::vector<std::byte>& icon() {
    static const std::vector<std::byte> bytes{std::byte{0x89}, std::byte{'P'}, std::byte{'N'},
                                              std::byte{'G'}};
    return bytes;
}

TEST(Launcher, TheEntryHasItsTenLinesAndAQuotedExec) {
    const auto entry = desktop_entry("/home/ana/Games/Velarkin 2/velarkin");
    ASSERT_TRUE(entry.has_value()) << entry.error();
    EXPECT_EQ(*entry,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Velarkin\n"
              "Comment=Time-trial racing on tracks full of jumps, boosters and cannons\n"
              "Exec=\"/home/ana/Games/Velarkin 2/velarkin\"\n"
              "Path=/home/ana/Games/Velarkin 2\n"
              "Icon=velarkin\n"
              "Terminal=false\n"
              "Categories=Game;\n"
              "StartupWMClass=velarkin\n");

    const struct {
        std::string path;
        std::string exec;
    } quoted[] = {
        {"/opt/a b/$HOME/100%/velarkin", R"("/opt/a b/\\$HOME/100%%/velarkin")"},
        {R"(/opt/say "hi"/`x`\y)", R"("/opt/say \\"hi\\"/\\`x\\`\\\y")"},
        {"/plain", "\"/plain\""},
    };
    for (const auto& q : quoted) EXPECT_EQ(quoted_exec(q.path), q.exec) << q.path;

    // The folder is a string value of the entry, whose backslashes escape.
    const auto slashed = desktop_entry(R"(/opt/a\s b/velarkin)");
    ASSERT_TRUE(slashed.has_value());
    EXPECT_NE(slashed->find("\nPath=/opt/a\\\\s b\n"), std::string::npos) << *slashed;

    for (const std::string& bad :
         std::vector<std::string>{"/opt/a\nExec=rm/velarkin", "/opt/tab\there", "/opt/\x7f"}) {
        const auto refused = desktop_entry(bad);
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error(), "the game's path holds a control character");
    }
}

TEST(Launcher, TheShareFolderByTable) {
    const struct {
        const char* what;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<std::string> folder;  // none: "HOME is not set"
    } cases[] = {
        {"XDG_DATA_HOME", "/x/share", "/home/ana", "/x/share"},
        {"an empty XDG_DATA_HOME", "", "/home/ana", "/home/ana/.local/share"},
        {"HOME alone", std::nullopt, "/home/ana", "/home/ana/.local/share"},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"an empty one and no HOME", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto folder = share_folder({"/opt/velarkin/velarkin", c.xdg, c.home});
        if (c.folder) {
            ASSERT_TRUE(folder.has_value()) << c.what;
            EXPECT_EQ(*folder, fs::path(*c.folder)) << c.what;
        } else {
            ASSERT_FALSE(folder.has_value()) << c.what;
            EXPECT_EQ(folder.error(), "HOME is not set") << c.what;
        }
    }
}

TEST(Launcher, AFirstStartWritesBothFilesAndASecondNothing) {
    TempFolder share("velarkin-launcher");
    const Place place{"/opt/velarkin/velarkin", share.path().string(), "/nowhere"};
    const fs::path icon_file = share.path() / "icons/hicolor/256x256/apps/velarkin.png";
    const fs::path entry_file = share.path() / "applications/velarkin.desktop";
    {
        LauncherLog log;
        ASSERT_TRUE(install(place, icon()).has_value());
        EXPECT_EQ(log.lines, (std::vector<std::string>{
                                 "wrote " + icon_file.string() + " for the desktop's app search",
                                 "wrote " + entry_file.string() + " for the desktop's app search"}));
    }
    EXPECT_EQ(read(icon_file).size(), icon().size());
    EXPECT_EQ(read(entry_file), *desktop_entry("/opt/velarkin/velarkin"));
    const auto written_at = fs::last_write_time(entry_file);
    {
        LauncherLog log;
        ASSERT_TRUE(install(place, icon()).has_value());
        EXPECT_TRUE(log.lines.empty()) << "nothing changed, nothing written";
    }
    EXPECT_EQ(fs::last_write_time(entry_file), written_at);
    {
        // A copy of the game in another folder rewrites only the entry.
        LauncherLog log;
        ASSERT_TRUE(install({"/srv/copy/velarkin", share.path().string(), std::nullopt}, icon()).has_value());
        EXPECT_EQ(log.lines, (std::vector<std::string>{"wrote " + entry_file.string() +
                                                       " for the desktop's app search"}));
        EXPECT_NE(read(entry_file).find("Path=/srv/copy\n"), std::string::npos);
    }
}

TEST(Launcher, ReasonsLeaveTheDesktopWithoutItsEntry) {
    {
        TempFolder share("velarkin-launcher");
        LauncherLog log;
        const auto refused = install({"/opt/a\nb/velarkin", share.path().string(), std::nullopt}, icon());
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "the game's path holds a control character");
        EXPECT_TRUE(fs::is_empty(share.path())) << "nothing written, the icon neither";
    }
    {
        const auto refused = install({"/opt/velarkin/velarkin", std::nullopt, std::nullopt}, icon());
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "HOME is not set");
    }
    if (::geteuid() != 0) {
        // A share folder the game may not write in: the icon's folder cannot
        // be made, and the entry is not tried.
        TempFolder share("velarkin-launcher");
        fs::permissions(share.path(), fs::perms::owner_read | fs::perms::owner_exec);
        const auto refused = install({"/opt/velarkin/velarkin", share.path().string(), std::nullopt}, icon());
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().starts_with("cannot make " + (share.path() / "icons").string()))
            << refused.error();
        EXPECT_FALSE(fs::exists(share.path() / "applications"));
    }
    {
        // The icon's path taken by a folder: it cannot be written.
        TempFolder share("velarkin-launcher");
        fs::create_directories(share.path() / "icons/hicolor/256x256/apps/velarkin.png");
        const auto refused = install({"/opt/velarkin/velarkin", share.path().string(), std::nullopt}, icon());
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().starts_with("cannot write ")) << refused.error();
        EXPECT_FALSE(fs::exists(share.path() / "applications/velarkin.desktop"));
    }
}

}  // namespace
}  // namespace client::app::launcher
