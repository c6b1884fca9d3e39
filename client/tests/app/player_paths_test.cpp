// The player's own paths: every spelling of one file comes to the same path,
// relative below the working folder and absolute elsewhere, and host mode
// serves that path, which the game then takes as its own room's track
// wherever it lies while a remote room is held to data/maps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/app/start/host_mode.hpp"
#include "client/content/player_path.hpp"
#include "client/session/flow.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/panic.hpp"
#include "common/tests/support/source_dir.hpp"

namespace client::app {
namespace {

namespace fs = std::filesystem;

TEST(PlayerPath, EverySpellingOfAFileComesToOnePath) {
    struct Case {
        const char* what;
        fs::path given;
        fs::path normal;
    };
    const fs::path game = "/home/ana/velarkin";
    const std::vector<Case> cases = {
        {"absolute, outside", "/tmp/tracks/loop/map.glb", "/tmp/tracks/loop/map.glb"},
        {"absolute, with dots, outside", "/tmp/./tracks/x/../loop/map.glb", "/tmp/tracks/loop/map.glb"},
        {"relative, inside", "data/maps/loop/map.glb", "data/maps/loop/map.glb"},
        {"relative, with dots, inside", "./data/maps/../maps/loop/map.glb", "data/maps/loop/map.glb"},
        {"relative, outside", "../tracks/loop/map.glb", "/home/ana/tracks/loop/map.glb"},
        {"relative, in and out again", "data/../../tracks/loop/map.glb", "/home/ana/tracks/loop/map.glb"},
        {"through the game folder and out", "/home/ana/velarkin/data/../../tracks/loop/map.glb",
         "/home/ana/tracks/loop/map.glb"},
        {"absolute, inside the game folder outside data/maps", "/home/ana/velarkin/maps/sides/map.glb",
         "maps/sides/map.glb"},
        {"absolute, inside data/maps", "/home/ana/velarkin/data/maps/loop/map.glb", "data/maps/loop/map.glb"},
        {"a folder that only starts like the game's", "/home/ana/velarkin-old/map.glb",
         "/home/ana/velarkin-old/map.glb"},
        {"the game folder itself", "/home/ana/velarkin", "/home/ana/velarkin"},
        {"above the root", "/../../tmp/map.glb", "/tmp/map.glb"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client::content::normal_player_path(c.given, game), c.normal) << c.what;
        EXPECT_EQ(client::content::normal_player_path(c.given, "/home/ana/velarkin/"), c.normal)
            << c.what << ", the folder with a trailing slash";
    }
}

// A game folder of the test's own, the working folder while it lives: a
// track under data/maps, one beside it in maps/, one outside under tracks/, a
// link from the game folder to that one, and a file that is no map.
struct GameFolder {
    explicit GameFolder(const fs::path& root) : root(root), game(root / "game") {
        const fs::path source_map = fs::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb";
        for (const fs::path& folder : {game / "data/maps/loop", game / "maps/sides", root / "tracks/loop"}) {
            fs::create_directories(folder);
            fs::copy_file(source_map, folder / "map.glb");
        }
        fs::create_directory_symlink(root / "tracks/loop", game / "maps/linked");
        std::ofstream(root / "tracks/notamap.glb") << "not a map";
        fs::current_path(game);
    }
    ~GameFolder() { fs::current_path(before); }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    fs::path root;
    fs::path game;
    fs::path before = fs::current_path();
};

TEST(PlayerPath, HostModeServesTheNormalPathAndTheGameOpensItsOwnMapWhereverItLies) {
    client::testing::ScopedHome home;
    const GameFolder folder(home.root());
    const fs::path game = fs::current_path();  // as the system spells it
    const fs::path outside = game.parent_path() / "tracks/loop/map.glb";
    struct Case {
        const char* what;
        fs::path given;
        fs::path served;
        bool remote_room_may_name_it;  // a remote room naming the same path is opened too
    };
    const std::vector<Case> cases = {
        {"absolute, outside", outside, outside, false},
        {"relative, inside", "data/maps/loop/map.glb", "data/maps/loop/map.glb", true},
        {"relative, outside", "../tracks/loop/map.glb", outside, false},
        {"through the game folder and out", game / "data/../../tracks/loop/map.glb", outside, false},
        {"inside the game folder, outside data/maps", game / "maps/sides/map.glb", "maps/sides/map.glb",
         false},
        {"a link in the game folder to a track outside", "maps/linked/map.glb", "maps/linked/map.glb", false},
        {"the same link, absolute", game / "maps/linked/map.glb", "maps/linked/map.glb", false},
    };
    for (const Case& c : cases) {
        const fs::path served = host::host_map_path(client::content::normal_player_path(c.given));
        EXPECT_EQ(served, c.served) << c.what;
        EXPECT_TRUE(fs::is_regular_file(served)) << c.what;
        // The room announces the served path; the hosting game takes it as
        // its own, and only a path under data/maps from anyone else.
        EXPECT_TRUE(client::session::room_path_taken(served.string(), served)) << c.what;
        EXPECT_EQ(client::session::room_path_taken(served.string(), std::nullopt), c.remote_room_may_name_it)
            << c.what;
    }

    common::PanicCatcher catcher;
    struct Refusal {
        const char* what;
        fs::path given;
        std::string said;
    };
    const std::vector<Refusal> refusals = {
        {"a track that is not there", "../tracks/none/map.glb",
         "track file " + (game.parent_path() / "tracks/none/map.glb").string() + " does not exist"},
        {"a file that is not a map by its name", "../tracks/notamap.txt",
         "--host-map wants a .blend or .glb, got " + (game.parent_path() / "tracks/notamap.txt").string()},
    };
    for (const Refusal& r : refusals) {
        try {
            (void)host::host_map_path(client::content::normal_player_path(r.given));
            ADD_FAILURE() << r.what << " was taken";
        } catch (const common::PanicCaught& caught) {
            EXPECT_EQ(std::string(caught.what()), r.said) << r.what;
        }
    }
}

}  // namespace
}  // namespace client::app
