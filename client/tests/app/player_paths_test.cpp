// The player's own paths: every spelling of one file comes to the same path,
// taken where the player typed it (an installed game changes into its own
// folder first), its ".." parts walked as the system walks them, relative
// below the working folder and absolute elsewhere; host mode serves that
// path, which the game then takes as its own room's track wherever it lies
// while a remote room is held to data/maps, and the host is told when other
// machines' players cannot race it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/app/start/host_mode.hpp"
#include "client/app/start/player_paths.hpp"
#include "client/content/player_path.hpp"
#include "client/session/flow.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/panic.hpp"
#include "common/tests/support/source_dir.hpp"
#include "common/tests/support/temp_folder.hpp"
#include "game/race/replay/replay.hpp"

namespace client::app {
namespace {

namespace fs = std::filesystem;

// The folders the two tables below walk, as the system has them: the walk
// asks the system at every "." and "..", so they are real folders under a
// root of the test's own, which stands for "/" in the tables.
struct AnasFolders {
    common::testing::TempFolder made{"velarkin-player-path"};
    fs::path root = fs::canonical(made.path());
    AnasFolders() {
        for (const char* folder :
             {"home/ana/velarkin/data/maps/loop", "home/ana/velarkin/maps/sides", "home/ana/velarkin-old",
              "home/ana/tracks/loop", "tmp/tracks/x", "tmp/tracks/loop"})
            fs::create_directories(root / folder);
        std::ofstream(root / "home/ana/velarkin/data/maps/loop/map.glb") << "map";
    }
    // An absolute path of the tables under the root; a relative one as it is.
    fs::path at(const fs::path& path) const {
        return path.is_absolute() ? root / path.relative_path() : path;
    }
};

TEST(PlayerPath, EverySpellingOfAFileComesToOnePath) {
    struct Case {
        const char* what;
        fs::path given;
        fs::path normal;
    };
    const AnasFolders folders;
    const fs::path game = folders.at("/home/ana/velarkin");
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
        {"nothing", "", ""},
        // What the system refuses stays as the system refuses it: a trailing
        // slash after a file or where nothing is ("Not a directory", "No such
        // file or directory"), and a "." or ".." after a missing folder or a
        // file.
        {"a file with a trailing slash", "data/maps/loop/map.glb/", "data/maps/loop/map.glb/"},
        {"a missing file with a trailing slash", "/tmp/tracks/loop/map.glb/", "/tmp/tracks/loop/map.glb/"},
        {"a folder with a trailing slash", "/tmp/tracks/loop/", "/tmp/tracks/loop/"},
        {"a missing folder before ..", "data/none/../maps/loop/map.glb", "data/none/../maps/loop/map.glb"},
        {"a missing folder before .. outside", "/tmp/none/../tracks/loop/map.glb",
         "/tmp/none/../tracks/loop/map.glb"},
        {"a file before ..", "data/maps/loop/map.glb/../map.glb", "data/maps/loop/map.glb/../map.glb"},
        {"a file before .", "data/maps/loop/map.glb/.", "data/maps/loop/map.glb/."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client::content::normal_player_path(folders.at(c.given), game), folders.at(c.normal))
            << c.what;
        EXPECT_EQ(client::content::normal_player_path(folders.at(c.given), game.string() + "/"),
                  folders.at(c.normal))
            << c.what << ", the folder with a trailing slash";
    }
    EXPECT_EQ(client::content::normal_player_path("/../../tmp/map.glb", game), "/tmp/map.glb")
        << "above the root";
}

TEST(PlayerPath, APathTypedInAnotherFolderIsTakenThere) {
    struct Case {
        const char* what;
        fs::path given;
        fs::path normal;
    };
    const AnasFolders folders;
    const fs::path game = folders.at("/home/ana/velarkin");
    const fs::path typed_in = folders.at("/home/ana/tracks");
    const std::vector<Case> cases = {
        {"relative, beside the start", "loop/map.glb", "/home/ana/tracks/loop/map.glb"},
        {"relative, with dots", "./loop/../loop/author.replay", "/home/ana/tracks/loop/author.replay"},
        {"relative, into the game folder", "../velarkin/data/maps/loop/map.glb", "data/maps/loop/map.glb"},
        {"absolute", "/tmp/loop/map.glb", "/tmp/loop/map.glb"},
        {"the start folder itself", ".", "/home/ana/tracks"},
        {"nothing", "", ""},
        {"a trailing slash", "loop/author.replay/", "/home/ana/tracks/loop/author.replay/"},
        {"a missing folder before ..", "none/../loop/map.glb", "/home/ana/tracks/none/../loop/map.glb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client::content::normal_player_path(folders.at(c.given), typed_in, game),
                  folders.at(c.normal))
            << c.what;
}

// A game folder of the test's own, the working folder while it lives: a
// track under data/maps, one beside it in maps/, tracks outside under
// tracks/ (loop with a replay, other beside it), a link from the game folder
// to tracks/loop, links in tracks/ to ../loop and into the game's data/maps,
// the game folder again through a link, and a file that is no map.
struct GameFolder {
    explicit GameFolder(const fs::path& root) : root(root), game(root / "game"), tracks(root / "tracks") {
        const fs::path source = fs::path(common::testing::source_dir()) / "data/maps/test_loop";
        for (const fs::path& folder :
             {game / "data/maps/loop", game / "maps/sides", tracks / "loop", tracks / "other"}) {
            fs::create_directories(folder);
            fs::copy_file(source / "map.glb", folder / "map.glb");
        }
        fs::copy_file(source / "author.replay", tracks / "loop/author.replay");
        fs::create_directory_symlink(tracks / "loop", game / "maps/linked");
        fs::create_directories(tracks / "links");
        fs::create_directory_symlink("../loop", tracks / "links/linked");
        fs::create_directory_symlink(game / "data/maps", tracks / "into-game");
        fs::create_directory_symlink(game, root / "game-link");
        std::ofstream(tracks / "notamap.glb") << "not a map";
        fs::current_path(game);
    }
    ~GameFolder() { fs::current_path(before); }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    fs::path root;
    fs::path game;
    fs::path tracks;
    fs::path before = fs::current_path();
};

// `given` as the command line hands it over, typed in `typed_in`.
fs::path taken(const fs::path& given, const fs::path& typed_in) {
    ClientConfig config;
    config.host_map = given;
    start::take_player_paths(config, typed_in);
    return *config.host_map;
}

TEST(PlayerPath, HostModeServesTheNormalPathAndTheGameOpensItsOwnMapWhereverItLies) {
    client::testing::ScopedHome home;
    const GameFolder folder(home.root());
    const fs::path game = fs::current_path();  // as the system spells it
    const fs::path tracks = game.parent_path() / "tracks";
    const fs::path outside = tracks / "loop/map.glb";
    const fs::path beside = tracks / "other/map.glb";
    struct Case {
        const char* what;
        fs::path typed_in;
        fs::path given;
        fs::path served;
        bool remote_room_may_name_it;  // a remote room naming the same path is opened too
    };
    const std::vector<Case> cases = {
        {"absolute, outside", game, outside, outside, false},
        {"relative, inside", game, "data/maps/loop/map.glb", "data/maps/loop/map.glb", true},
        {"relative, outside", game, "../tracks/loop/map.glb", outside, false},
        {"through the game folder and out", game, game / "data/../../tracks/loop/map.glb", outside, false},
        {"inside the game folder, outside data/maps", game, game / "maps/sides/map.glb", "maps/sides/map.glb",
         false},
        {"a link in the game folder to a track outside", game, "maps/linked/map.glb", "maps/linked/map.glb",
         false},
        {"the same link, absolute", game, game / "maps/linked/map.glb", "maps/linked/map.glb", false},
        {"a link, then out of the folder it leads to", game, "../tracks/links/linked/../other/map.glb",
         beside, false},
        {"the game folder through a link", game, game.parent_path() / "game-link/data/maps/loop/map.glb",
         "data/maps/loop/map.glb", true},
        {"started elsewhere, a link into the game, then up in it", tracks,
         "into-game/../../maps/sides/map.glb", "maps/sides/map.glb", false},
        {"an installed game started elsewhere, relative", tracks, "loop/map.glb", outside, false},
        {"started elsewhere, a link, then out of its folder", tracks, "links/linked/../other/map.glb", beside,
         false},
        {"started elsewhere, a link into data/maps", tracks, "into-game/loop/map.glb",
         "data/maps/loop/map.glb", true},
        {"started elsewhere, into the game folder", tracks, "../game/data/maps/loop/map.glb",
         "data/maps/loop/map.glb", true},
    };
    for (const Case& c : cases) {
        const fs::path served = host::host_map_path(taken(c.given, c.typed_in));
        EXPECT_EQ(served, c.served) << c.what;
        EXPECT_TRUE(fs::is_regular_file(served)) << c.what;
        // The room announces the served path; the hosting game takes it as
        // its own, and only a path under data/maps from anyone else, which
        // is what the host is told.
        EXPECT_TRUE(client::session::room_path_taken(served.string(), served)) << c.what;
        EXPECT_EQ(client::session::room_path_taken(served.string(), std::nullopt), c.remote_room_may_name_it)
            << c.what;
        const std::optional<std::string> note = host::remote_players_note(served);
        EXPECT_EQ(note.has_value(), !c.remote_room_may_name_it) << c.what;
        if (note) {
            EXPECT_EQ(*note, served.string() +
                                 " lies outside data/maps: players on other machines cannot race it, as a "
                                 "game opens a room's track only from its own data/maps; put the track's "
                                 "folder under data/maps to race it with them")
                << c.what;
        }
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
        {"a link, then a track not beside the folder it leads to", "../tracks/links/linked/../loop/other.glb",
         "track file " + (tracks / "loop/other.glb").string() + " does not exist"},
    };
    for (const Refusal& r : refusals) {
        try {
            (void)host::host_map_path(taken(r.given, game));
            ADD_FAILURE() << r.what << " was taken";
        } catch (const common::PanicCaught& caught) {
            EXPECT_EQ(std::string(caught.what()), r.said) << r.what;
        }
    }
}

// Every option that names a file or a folder is taken where the player typed
// it; the debug pictures' folder, unnamed, stays the game's own.
TEST(PlayerPath, EveryPathOfTheCommandLineIsTakenWhereItWasTyped) {
    client::testing::ScopedHome home;
    const GameFolder folder(home.root());
    const fs::path tracks = fs::current_path().parent_path() / "tracks";
    ClientConfig config;
    config.room_runs = "runs";
    config.host_map = "loop/map.glb";
    config.replay = "loop/author.replay";
    config.ghost = "links/linked/author.replay";
    config.render_audio = "sound/run.wav";
    config.render_bumpers = "other/map.glb";
    config.export_car = "car";
    config.tuning_file = "tuning.json";
    config.debug_output_dir = "shots";
    config.debug_output_dir_given = true;
    start::take_player_paths(config, tracks);
    EXPECT_EQ(config.room_runs, tracks / "runs");
    EXPECT_EQ(config.host_map, tracks / "loop/map.glb");
    EXPECT_EQ(config.replay, tracks / "loop/author.replay");
    EXPECT_EQ(config.ghost, tracks / "links/linked/author.replay");
    EXPECT_EQ(config.render_audio, tracks / "sound/run.wav");
    EXPECT_EQ(config.render_bumpers, tracks / "other/map.glb");
    EXPECT_EQ(config.export_car, tracks / "car");
    EXPECT_EQ(config.tuning_file, tracks / "tuning.json");
    EXPECT_EQ(config.debug_output_dir, (tracks / "shots").string());

    // The files named are the ones the readers open.
    common::PanicCatcher catcher;
    for (const fs::path& replay : {*config.replay, *config.ghost}) {
        try {
            EXPECT_EQ(game::race::Replay::load(replay).track, "test_loop") << replay;
        } catch (const common::PanicCaught& caught) {
            ADD_FAILURE() << replay << ": " << caught.what();
        }
    }

    ClientConfig unnamed;
    start::take_player_paths(unnamed, tracks);
    EXPECT_EQ(unnamed, ClientConfig{});

    // Typed in the game folder, the files only the game itself opens keep
    // the player's spelling, as scripts and messages have them.
    ClientConfig in_game;
    in_game.export_car = "out/../car";
    in_game.render_audio = folder.game / "run.wav";
    in_game.debug_output_dir = "shots";
    in_game.debug_output_dir_given = true;
    const ClientConfig typed = in_game;
    start::take_player_paths(in_game, fs::current_path());
    EXPECT_EQ(in_game, typed);
}

// The debug pictures' folder named on the command line is taken where it was
// typed, even when it is named by the default's own name; unnamed, it stays
// the game's own.
TEST(PlayerPath, TheDebugFolderNamedElsewhereIsTakenThereEvenByTheDefaultName) {
    const fs::path typed_in = "/home/ana/tracks";
    struct Case {
        std::vector<std::string> args;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {{"velarkin", "--debug-output-dir", "debug_output"}, "/home/ana/tracks/debug_output"},
        {{"velarkin", "--debug-output-dir", "shots"}, "/home/ana/tracks/shots"},
        {{"velarkin", "--debug-output-dir", "/tmp/shots"}, "/tmp/shots"},
        {{"velarkin"}, "debug_output"},
    };
    for (const Case& c : cases) {
        auto config = read_command_line(c.args);
        ASSERT_TRUE(config.has_value()) << config.error().err;
        start::take_player_paths(*config, typed_in);
        EXPECT_EQ(config->debug_output_dir, c.folder) << c.args.back();
    }
}

}  // namespace
}  // namespace client::app
