// The swap of an unpacked build into the install: what the old build's
// list lets it remove, what it moves aside, links it never follows, and a
// failure halfway that takes every move back before the program stops.
#include <gtest/gtest.h>

#include "client/account/updater/swap.hpp"
#include "client/tests/account/updater/support/updater_fixture.hpp"
#include "common/panic.hpp"

namespace client::account::updater::desktop {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

class Swap : public UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        tree = base / "tree" / "velarkin";
        write_file(root / "velarkin", "old game");
        write_file(tree / "velarkin", "new game");
    }
    std::string panic_of(const std::function<void()>& f) {
        common::PanicCatcher catcher;
        try {
            f();
        } catch (const common::PanicCaught& e) {
            return e.what();
        }
        return "no panic";
    }
    fs::path tree;
};

TEST_F(Swap, TheListTakesOnlyPathsInsideTheInstall) {
    const fs::path list = root / ".velarkin-shipped";
    const auto taken = read_shipped_list(
        "velarkin\r\n  data/a.txt  \n\n../x\n/etc/passwd\n./data\ndata/../../y\ndata//b/\ndata/./c\n#notes\n",
        list);
    EXPECT_EQ(taken, (std::vector<fs::path>{"velarkin", "data/a.txt", "data/b", "data/c", "#notes"}));
    for (const char* refused : {"../x", "/etc/passwd", "./data", "data/../../y"})
        EXPECT_TRUE(
            log.has(fmt::format("ignoring {} in {}: it leads out of the install", refused, list.string())))
            << refused << "\n"
            << log.all();
}

TEST_F(Swap, RemovesWhatTheOldBuildShippedAndTheNewOneDoesNot) {
    struct Case {
        std::string name;
        std::optional<std::string> list;
        std::vector<std::string> kept;
        std::vector<std::string> gone;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no list",
         std::nullopt,
         {"stale.txt", "old_dir/f", "keep_dir/player.txt"},
         {},
         fmt::format("no {} in the install, so this update removes nothing",
                     (root / ".velarkin-shipped").string())},
        {"a list",
         "velarkin\nstale.txt\nold_dir\nold_dir/f\nkeep_dir\nkeep_dir/f\nshared\nshared/a\nmissing.txt\n",
         {"keep_dir/player.txt", "shared/player.txt"},
         {"stale.txt", "old_dir", "keep_dir/f"},
         fmt::format("removed {}: this build does not ship it", (root / "stale.txt").string())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::remove_all(base / "tree");
        write_file(root / "velarkin", "old game");
        write_file(tree / "velarkin", "new game");
        write_file(root / "stale.txt", "old");
        write_file(root / "old_dir" / "f", "old");
        write_file(root / "keep_dir" / "f", "old");
        write_file(root / "keep_dir" / "player.txt", "mine");
        write_file(root / "shared" / "a", "old a");
        write_file(root / "shared" / "player.txt", "mine");
        write_file(tree / "shared" / "a", "new a");
        if (c.list) write_file(root / ".velarkin-shipped", *c.list);
        swap_into_place(root, tree);
        EXPECT_TRUE(log.has(c.line)) << log.all();
        for (const std::string& k : c.kept) EXPECT_TRUE(fs::exists(root / k)) << k;
        for (const std::string& g : c.gone) EXPECT_FALSE(fs::exists(root / g)) << g;
        EXPECT_EQ(read_file(root / "velarkin"), "new game");
        EXPECT_EQ(read_file(root / "shared" / "a"), "new a");
        EXPECT_EQ(read_file(root / ".velarkin-old" / "shared" / "a"), "old a");
        EXPECT_TRUE(log.has(fmt::format("the update is installed in {}", root.string())));
    }
    // A folder the list names still holding a file it does not name stays.
    EXPECT_TRUE(log.has(fmt::format("cannot remove {}: Directory not empty", (root / "keep_dir").string())))
        << log.all();
}

TEST_F(Swap, MovesAsideWhatANewEntryReplacesAndNeverFollowsALink) {
    write_file(root / "music", "a file where the new build has a folder");
    write_file(tree / "music" / "song.ogg", "song");
    // The player's `data` leads to their own files elsewhere.
    write_file(outside / "data" / "mine.txt", "the player's data");
    fs::create_directory_symlink(outside / "data", root / "data");
    write_file(tree / "data" / "track.txt", "new track");
    write_file(root / ".velarkin-shipped", "data/mine.txt\n");
    const Snapshot away = snapshot(outside);

    swap_into_place(root, tree);
    EXPECT_EQ(read_file(root / "music" / "song.ogg"), "song");
    EXPECT_EQ(read_file(root / ".velarkin-old" / "music"), "a file where the new build has a folder");
    EXPECT_TRUE(fs::is_symlink(root / ".velarkin-old" / "data"));
    EXPECT_FALSE(fs::is_symlink(root / "data"));
    EXPECT_EQ(read_file(root / "data" / "track.txt"), "new track");
    EXPECT_EQ(snapshot(outside), away);
}

TEST_F(Swap, ABuildWithoutItsExecutableMovesNothing) {
    fs::remove(tree / "velarkin");
    write_file(tree / "data" / "track.txt", "new track");
    write_file(root / "data" / "track.txt", "old track");
    const Snapshot was = snapshot(root);
    EXPECT_EQ(panic_of([&] { swap_into_place(root, tree); }),
              fmt::format("update: the download has no {}", (tree / "velarkin").string()));
    EXPECT_EQ(snapshot(root, {".velarkin-old"}), was);
}

TEST_F(Swap, AFailedRenameTakesBackEveryMoveNewestFirst) {
    write_file(root / "data" / "a.txt", "old a");
    write_file(root / "data" / "b.txt", "old b");
    write_file(tree / "data" / "a.txt", "new a");
    write_file(tree / "data" / "b.txt", "new b");
    write_file(tree / "data" / "c" / "d.txt", "new d");
    write_file(tree / "lib" / "e.so", "new e");
    const Snapshot install_was = snapshot(root);
    const Snapshot tree_was = snapshot(tree);
    for (int fail_at = 1; fail_at <= 6; ++fail_at) {
        SCOPED_TRACE(fail_at);
        int renames = 0;
        fs::path failed_from, failed_to;
        set_swap_fault([&](const fs::path& from, const fs::path& to) {
            if (++renames != fail_at) return false;
            failed_from = from;
            failed_to = to;
            return true;
        });
        const std::string said = panic_of([&] { swap_into_place(root, tree); });
        set_swap_fault(nullptr);
        const bool aside = failed_from.string().find("/tree/") == std::string::npos;
        EXPECT_EQ(said, aside
                            ? fmt::format("update: moving {} aside: Input/output error", failed_from.string())
                            : fmt::format("update: putting {} at {}: Input/output error",
                                          failed_from.string(), failed_to.string()));
        EXPECT_EQ(snapshot(root, {".velarkin-old"}), install_was);
        EXPECT_EQ(snapshot(tree), tree_was);
    }
}

}  // namespace
}  // namespace client::account::updater::desktop
