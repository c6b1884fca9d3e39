// The client's file access as the resource manager sees it: a player's own
// map outside the working folder is taken where it lies, while the engine's
// refusal of every other path outside it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "client/content/disk_io.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-resource/io.hpp"

namespace client::content {
namespace {

namespace fs = std::filesystem;

TEST(DiskIoPaths, APlayersMapOutsideTheWorkingFolderIsTakenByItsAbsolutePath) {
    client::testing::ScopedHome home;
    const fs::path work = home.root() / "work";
    const fs::path elsewhere = home.root() / "elsewhere" / "quay";
    fs::create_directories(work / "data/maps/loop");
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "map.glb") << "glTF elsewhere";
    std::ofstream(work / "data/maps/loop/map.glb") << "glTF here";
    const fs::path before = fs::current_path();
    fs::current_path(work);
    const fs::path resolved_elsewhere = fs::canonical(elsewhere);

    DiskIo io(std::make_shared<kelvane_resource::FsResourceIo>());
    struct Case {
        const char* what;
        fs::path asked;
        std::optional<fs::path> taken;  // none: refused
    };
    const Case cases[] = {
        {"a map outside, absolute", elsewhere / "map.glb", resolved_elsewhere / "map.glb"},
        {"a map outside, through a dot-dot", elsewhere / ".." / "quay" / "map.glb",
         resolved_elsewhere / "map.glb"},
        {"a map inside, absolute", fs::canonical(work) / "data/maps/loop/map.glb",
         fs::path("data/maps/loop/map.glb")},
        {"a map inside, relative", "data/maps/loop/map.glb", fs::path("data/maps/loop/map.glb")},
        {"a relative path that climbs out", "../elsewhere/quay/map.glb", std::nullopt},
        {"an absolute path whose folder is not there", home.root() / "nowhere" / "map.glb", std::nullopt},
        {"an absolute path naming no file", elsewhere / "..", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto taken = io.canonicalize_path(c.asked);
        EXPECT_EQ(taken ? std::optional<fs::path>(*taken) : std::nullopt, c.taken) << c.what;
    }
    // What the manager keeps is what it reads.
    const auto bytes =
        kelvane_core::task::block_on(io.load_file(*io.canonicalize_path(elsewhere / "map.glb")));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "glTF elsewhere");
    fs::current_path(before);
}

}  // namespace
}  // namespace client::content
