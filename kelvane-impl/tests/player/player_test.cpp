// kelvane-player end to end under the test program's own Xvfb: the example
// lit room drawn for a few frames, captured and matched against its golden
// picture (player_lit_room.png), a missing scene refused with
// the player's message, and mutated copies of the room each refused the
// same way or shown, never a crash. Each run is watched for progress (its
// output and its processor time); one that shows none for two minutes is
// stopped and fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"
#include "kelvane-impl/tests/scene/terrain/support.hpp"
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

// What a run is started with besides its arguments.
struct RunSetting {
    std::vector<std::string> environment;   // added, NAME=value
    std::vector<std::string> removed = {};  // names taken out of the inherited environment
};

Finished run_player(const fs::path& folder, const std::vector<std::string>& arguments,
                    const RunSetting& setting);

// Runs the player in `folder` with `environment` added; stopped when it
// shows no progress for two minutes.
Finished run_player(const fs::path& folder, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
    return run_player(folder, arguments, RunSetting{environment});
}

Finished run_player(const fs::path& folder, const std::vector<std::string>& arguments,
                    const RunSetting& setting) {
    common::testing::ChildRun run;
    run.program = fs::read_symlink("/proc/self/exe").parent_path() / "kelvane-player";
    run.arguments = arguments;
    run.environment = setting.environment;
    run.removed = setting.removed;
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

std::optional<kelvane_texture::picture::Picture> decoded(const fs::path& path) {
    const std::string bytes = read_all(path);
    auto picture = kelvane_texture::picture::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), std::nullopt);
    if (!picture || picture->samples.size() != std::size_t{picture->width} * picture->height * 4)
        return std::nullopt;
    return std::move(*picture);
}

// The w × h rectangle at (x, y) of an upright capture, rows from the
// bottom as the shared check takes a read-back.
std::vector<std::uint8_t> bottom_up_crop(const kelvane_texture::picture::Picture& picture, std::size_t x,
                                         std::size_t y, std::size_t w, std::size_t h) {
    std::vector<std::uint8_t> out;
    out.reserve(w * h * 4);
    for (std::size_t row = y + h; row-- > y;) {
        const auto begin =
            picture.samples.begin() + static_cast<std::ptrdiff_t>((row * picture.width + x) * 4);
        out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(w * 4));
    }
    return out;
}

std::array<int, 3> rgb_at(const kelvane_texture::picture::Picture& picture, std::size_t x, std::size_t y) {
    const std::size_t at = (y * picture.width + x) * 4;
    return {picture.samples[at], picture.samples[at + 1], picture.samples[at + 2]};
}

// Pixels of the rectangle whose colour differs between two captures.
std::size_t differing(const kelvane_texture::picture::Picture& a, const kelvane_texture::picture::Picture& b,
                      std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1) {
    std::size_t n = 0;
    for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x) n += rgb_at(a, x, y) != rgb_at(b, x, y);
    return n;
}

// The frames a captured run draws. The first is drawn with no time since a
// frame before it; from the second on the room's picture is the same bit
// for bit (the 30th as the 2nd, at either size and with the tube's look),
// so three frames show what thirty did at a tenth of the drawing.
constexpr const char* CAPTURED_FRAMES = "KELVANE_PLAYER_FRAMES=3";

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = kelvane_graphics_gl::testing::ensure_display())
            GTEST_SKIP() << "no display: Xvfb could not be started (" << *missing << ")";
    }

    // The room (or a copy in the folder) drawn with these options, captured.
    std::optional<kelvane_texture::picture::Picture> captured(const fs::path& scene,
                                                              std::vector<std::string> options,
                                                              const std::string& name) {
        const fs::path capture = folder.folder() / (name + ".png");
        options.insert(options.end(), {"-o", scene.string()});
        const Finished run = run_player(
            folder.folder(), options,
            {CAPTURED_FRAMES, "KELVANE_PLAYER_CAPTURE=" + capture.string(), "KELVANE_SSAO_SEED=1"});
        EXPECT_EQ(run.status, 0) << run.output;
        return decoded(capture);
    }

    engine::tests::ScopedWorkingFolder folder;
};

TEST_F(PlayerTest, TheLitRoomIsDrawnCapturedAndTheRunEndsByItself) {
    const fs::path capture = folder.folder() / "out.png";
    const Finished run =
        run_player(folder.folder(), {"-o", lit_room().string()},
                   {CAPTURED_FRAMES, "KELVANE_PLAYER_CAPTURE=" + capture.string(), "KELVANE_SSAO_SEED=1"});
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

// A scene of one small terrain whose block sizes say `block`, in the
// visitor's text form (binary when asked).
std::string terrain_scene(const std::string& block, bool binary) {
    scene::Scene room = scene::Scene::create();
    room.graph.add_node(scene::node::Node(scene::terrain::testing::terrain_of({7, 7}, {0, 2}, {0, 1})));
    kelvane_core::visitor::Visitor writer;
    EXPECT_TRUE(room.visit(writer).has_value());
    std::string text = *writer.save_ascii_to_string();
    const std::string from = "vec2u32:33; 33>";
    EXPECT_NE(text.find(from), std::string::npos);
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from))
        text.replace(at, from.size(), "vec2u32:" + block + ">");
    if (!binary) return text;
    auto reader = kelvane_core::visitor::Visitor::load_from_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_TRUE(reader.has_value());
    const auto bytes = *reader->save_binary_to_memory();
    return std::string(bytes.begin(), bytes.end());
}

// Whatever stands where the scene should be, the run ends with the
// player's line and status 1: sizes too large to allocate, a named pipe
// nobody writes to, a folder, a device. (The memory each load may take is
// watched in the scene tests; Mesa's software driver cannot start inside a
// small address-space cap.)
TEST_F(PlayerTest, HostileScenePathsEndTheRunWithTheMessage) {
    const fs::path pipe = folder.folder() / "pipe.vzs";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path room_folder = folder.folder() / "folder.vzs";
    fs::create_directory(room_folder);
    struct Case {
        fs::path path;
        std::string reason;  // what the line says after the path
    };
    std::vector<Case> cases = {
        {pipe, "is a named pipe, not a regular file"},
        {room_folder, "is a folder, not a regular file"},
        {"/dev/zero", "is a character device, not a regular file"},
    };
    const struct {
        const char* name;
        const char* block;
        const char* reason;
    } terrains[] = {
        {"terrain-4000", "4000; 4000", "Block size (4000, 4000): 4000 is not 1 plus a power of 2."},
        {"terrain-4e9", "4000000000; 4000000000", "Block size (4000000000, 4000000000): 4000000000 is not"},
        {"terrain-4097", "4097; 4097", "a terrain patch is at most 1025 vertices on a side."},
    };
    for (const auto& t : terrains) {
        for (const bool binary : {false, true}) {
            const fs::path path = folder.folder() / (std::string(t.name) + (binary ? ".bin.vzs" : ".vzs"));
            std::ofstream(path, std::ios::binary) << terrain_scene(t.block, binary);
            cases.push_back({path, t.reason});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const Finished run =
            run_player(folder.folder(), {"-o", c.path.string()}, RunSetting{{"KELVANE_PLAYER_FRAMES=5"}});
        EXPECT_EQ(run.signal, 0) << run.output;
        EXPECT_EQ(run.status, 1) << run.output;
        const std::string line = "kelvane-player: cannot load scene " + c.path.string() + ": ";
        const auto at = run.output.find(line);
        ASSERT_NE(at, std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.reason, at), std::string::npos) << run.output;
    }
}

// Without a window system the player does not run on unseen: it says so
// and ends with status 1.
TEST_F(PlayerTest, NoWindowSystemEndsTheRunWithASentence) {
    const Finished run = run_player(
        folder.folder(), {"-o", lit_room().string()},
        RunSetting{{"KELVANE_PLAYER_FRAMES=5"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}});
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("kelvane-player: cannot open the window system: there is no window system to "
                              "show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"),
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

TEST_F(PlayerTest, DepthOfFieldSoftensTheFarFloorAndLeavesTheNearCubeSharp) {
    // The room with the lens focused up to 10.5 m: the cube (about 11 m
    // out) gets less than a quarter pixel of blur and stays exactly sharp,
    // as does the floor in front of it; the floor's far half (12 to 20 m)
    // softens. The sky behind it is never softened.
    std::string room = read_all(lit_room());
    const std::string off = "DofStrength<f32:0>DofStart<f32:110>";
    const auto at = room.find(off);
    ASSERT_NE(at, std::string::npos);
    room.replace(at, off.size(), "DofStrength<f32:1>DofStart<f32:10.5>");
    const fs::path focused = folder.folder() / "focused_room.vzs";
    std::ofstream(focused, std::ios::binary) << room;

    const auto sharp = captured(lit_room(), {"--size", "1280x720"}, "sharp");
    const auto soft = captured(focused, {"--size", "1280x720"}, "soft");
    ASSERT_TRUE(sharp && soft);
    ASSERT_EQ(soft->width, 1280u);
    ASSERT_EQ(soft->height, 720u);
    EXPECT_EQ(differing(*sharp, *soft, 470, 320, 565, 400), 0u) << "the cube's front face";
    EXPECT_EQ(differing(*sharp, *soft, 0, 420, 1280, 720), 0u) << "the near floor";
    EXPECT_EQ(differing(*sharp, *soft, 0, 0, 1280, 60), 0u) << "the sky";
    const std::size_t far = differing(*sharp, *soft, 300, 245, 980, 300);
    // A fifth of the strip: the floor is plain grey, so the blur changes its
    // far edge, the cube's and the lamp's glow, not every pixel.
    EXPECT_GT(far, std::size_t{680} * 55 / 5) << "the far floor";
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(
        "player_lit_room_dof_crop", bottom_up_crop(*soft, 384, 48, 512, 384), 512, 384));
}

TEST_F(PlayerTest, TheCrtLookScansBendsAndDarkensTheCornersOfTheWholeFrame) {
    const auto plain = captured(lit_room(), {}, "plain");
    const auto tube = captured(lit_room(), {"--crt", "1"}, "tube");
    ASSERT_TRUE(plain && tube);
    ASSERT_EQ(tube->width, 640u);
    // Scanlines: down one column of the flat floor, the tube's rows swing
    // in brightness where the plain frame's barely move.
    const auto swing = [](const kelvane_texture::picture::Picture& p) {
        int lowest = 255, highest = 0;
        for (std::size_t y = 280; y < 300; ++y) {
            lowest = std::min(lowest, rgb_at(p, 100, y)[1]);
            highest = std::max(highest, rgb_at(p, 100, y)[1]);
        }
        return highest - lowest;
    };
    EXPECT_GT(swing(*tube), swing(*plain) + 20);
    // Dark corners, a centre that is not.
    EXPECT_LT(rgb_at(*tube, 3, 356)[1] + 30, rgb_at(*plain, 3, 356)[1]);
    EXPECT_GT(rgb_at(*tube, 320, 300)[1], rgb_at(*plain, 320, 300)[1] / 2);
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(
        "player_lit_room_crt", bottom_up_crop(*tube, 0, 0, 640, 360), 640, 360));
}

TEST_F(PlayerTest, OptionsItCannotReadEndTheRunBeforeAWindowOpens) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const std::vector<Case> cases{
        {{"--size", "640"}, "--size takes WIDTHxHEIGHT"},
        {{"--size", "0x360"}, "--size takes WIDTHxHEIGHT"},
        {{"--size", "640x360x2"}, "--size takes WIDTHxHEIGHT"},
        {{"--size"}, "--size needs a value"},
        {{"--crt", "1.5"}, "--crt takes an amount from 0 to 1"},
        {{"--crt", "-0.1"}, "--crt takes an amount from 0 to 1"},
        {{"--crt", "half"}, "--crt takes an amount from 0 to 1"},
        {{"--crt", "nan"}, "--crt takes an amount from 0 to 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), {"-o", lit_room().string()});
        const Finished run = run_player(folder.folder(), arguments, {"KELVANE_PLAYER_FRAMES=2"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(std::string("kelvane-player: ") + c.message), std::string::npos)
            << run.output;
    }
}

}  // namespace
}  // namespace kelvane_impl::player_testing
