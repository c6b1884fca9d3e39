// kelvane-player end to end under the test program's own Xvfb: the example
// lit room drawn for 30 frames, captured and matched against its golden
// picture (player_lit_room.png), a missing scene refused with
// the player's message, and mutated copies of the room each refused the
// same way or shown, never a crash. Each run is watched for progress (its
// output and its processor time); one that shows none for two minutes is
// stopped and fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/tests/support/child_process.hpp"
#include "common/tests/support/mutation.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-texture/picture/picture.hpp"

namespace kelvane_impl::player_testing {
namespace {

namespace fs = std::filesystem;

using Finished = common::testing::ChildEnd;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the player in `folder` with `environment` added; stopped when it
// shows no progress for two minutes.
Finished run_player(const fs::path& folder, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
    common::testing::ChildRun run;
    run.program = fs::read_symlink("/proc/self/exe").parent_path() / "kelvane-player";
    run.arguments = arguments;
    run.environment = environment;
    run.folder = folder;
    run.log = folder / "player.log";
    run.stall_limit = std::chrono::minutes(2);
    Finished finished = common::testing::run_child(run);
    if (finished.stalled) ADD_FAILURE() << "kelvane-player showed no progress for two minutes";
    return finished;
}

fs::path lit_room() {
    return fs::path(VELARKIN_SOURCE_DIR) / "kelvane-impl/player/examples/lit_room.vzs";
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = kelvane_graphics_gl::testing::ensure_display())
            GTEST_SKIP() << "no display: Xvfb could not be started (" << *missing << ")";
    }

    engine::tests::ScopedWorkingFolder folder;
};

TEST_F(PlayerTest, TheLitRoomIsDrawnCapturedAndTheRunEndsByItself) {
    const fs::path capture = folder.folder() / "out.png";
    const Finished run = run_player(
        folder.folder(), {"-o", lit_room().string()},
        {"KELVANE_PLAYER_FRAMES=30", "KELVANE_PLAYER_CAPTURE=" + capture.string(), "KELVANE_SSAO_SEED=1"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(fs::exists(capture)) << run.output;
    const std::string bytes = read_all(capture);
    const auto picture = kelvane_texture::picture::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), std::nullopt);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 640u);
    EXPECT_EQ(picture->height, 360u);
    ASSERT_EQ(picture->samples.size(), std::size_t{640} * 360 * 4);
    // Not one colour: the floor, the cube and the sphere stand apart from
    // the clear colour and from each other.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < picture->samples.size(); i += 4 * 97)
        colours.insert(std::uint32_t{picture->samples[i]} << 16 |
                       std::uint32_t{picture->samples[i + 1]} << 8 | picture->samples[i + 2]);
    EXPECT_GE(colours.size(), 4u);
    // The lit room itself, with the ambient occlusion's noise fixed by the
    // seed. The capture is upright; the shared check takes a read-back's
    // rows from the bottom up.
    const std::size_t row = std::size_t{640} * 4;
    std::vector<std::uint8_t> bottom_up(picture->samples.size());
    for (std::size_t y = 0; y < 360; ++y)
        std::copy_n(picture->samples.begin() + static_cast<std::ptrdiff_t>((359 - y) * row), row,
                    bottom_up.begin() + static_cast<std::ptrdiff_t>(y * row));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("player_lit_room", bottom_up, 640, 360));
    // No temporary file of the atomic write is left beside it.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder.folder()))
        files += entry.path().filename().string().starts_with("out.png") ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(PlayerTest, AMissingSceneEndsTheRunWithTheMessage) {
    const fs::path missing = folder.folder() / "no_such_room.vzs";
    const Finished run = run_player(folder.folder(), {"-o", missing.string()}, {"KELVANE_PLAYER_FRAMES=5"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("kelvane-player: cannot load scene " + missing.string() + ": "),
              std::string::npos)
        << run.output;
}

TEST_F(PlayerTest, MutatedRoomsAreRefusedOrShownNeverACrash) {
    const std::string room = read_all(lit_room());
    ASSERT_FALSE(room.empty());
    common::testing::Mutator mutator(80,
                                     {"[", "]", "{", "}", "<", ">", ":", ";", "Length<u32:", "IsSome<u8:"});
    const fs::path copy = folder.folder() / "mutated.vzs";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string mutated = mutator.mutate(room, {});
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << mutated;
        const Finished run = run_player(folder.folder(), {"-o", copy.string()}, {"KELVANE_PLAYER_FRAMES=2"});
        EXPECT_EQ(run.signal, 0) << run.output;
        if (run.status == 1)
            EXPECT_NE(run.output.find("kelvane-player: cannot load scene "), std::string::npos) << run.output;
        else
            EXPECT_EQ(run.status, 0) << run.output;
    }
}

}  // namespace
}  // namespace kelvane_impl::player_testing
