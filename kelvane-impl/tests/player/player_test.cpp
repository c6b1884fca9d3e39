// kelvane-player end to end under the test program's own Xvfb: the example
// lit room drawn for 30 frames, captured and matched against its golden
// picture (player_lit_room.png), a missing scene refused with
// the player's message, and mutated copies of the room each refused the
// same way or shown, never a crash. Each run is watched for progress (its
// output and its processor time); one that shows none for two minutes is
// stopped and fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

struct Finished {
    int status = -1;  // the exit status; -1 after a signal
    int signal = 0;
    std::string output;  // standard output and error together
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The processor time the process has used so far, in clock ticks.
std::uint64_t processor_ticks(pid_t pid) {
    const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    std::uint64_t ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stoull(field);
    return ticks;
}

fs::path player_program() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "kelvane-player";
}

// What a run is started with besides its arguments.
struct RunSetting {
    std::vector<std::string> environment;   // added, NAME=value
    std::vector<std::string> removed = {};  // names taken out of the inherited environment
    std::uint64_t address_space_cap = 0;    // bytes; 0 leaves the limit as it is
};

Finished run_player(const fs::path& folder, const std::vector<std::string>& arguments,
                    const RunSetting& setting);

// Runs the player in `folder` with `environment` added; stopped when it
// shows no progress for the stated time.
Finished run_player(const fs::path& folder, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
    return run_player(folder, arguments, RunSetting{environment});
}

Finished run_player(const fs::path& folder, const std::vector<std::string>& arguments,
                    const RunSetting& setting) {
    const std::vector<std::string>& environment = setting.environment;
    const fs::path log = folder / "player.log";
    // Everything the child needs is made before the fork: after it only
    // calls safe in a child of a threaded program remain.
    const std::string program = player_program().string();
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : strings) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings(environment);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const bool dropped = std::ranges::any_of(setting.removed, [&](const std::string& name) {
            return text.starts_with(name) && text.size() > name.size() && text[name.size()] == '=';
        });
        if (!dropped) env_strings.emplace_back(*entry);
    }
    const rlimit cap{setting.address_space_cap, setting.address_space_cap};
    std::vector<char*> envp;
    for (std::string& text : env_strings) envp.push_back(text.data());
    envp.push_back(nullptr);
    const std::string folder_text = folder.string();
    const std::string log_text = log.string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder_text.c_str()) != 0) ::_exit(126);
        if (cap.rlim_cur != 0 && ::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(125);
        const int out = ::open(log_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    constexpr auto stall_limit = std::chrono::seconds(120);
    auto last_progress = std::chrono::steady_clock::now();
    std::uintmax_t last_size = 0;
    std::uint64_t last_ticks = 0;
    Finished finished;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status)) finished.status = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) finished.signal = WTERMSIG(status);
            break;
        }
        std::error_code ignored;
        const std::uintmax_t size = fs::file_size(log, ignored);
        const std::uint64_t ticks = processor_ticks(pid);
        if (size != last_size || ticks != last_ticks) {
            last_size = size;
            last_ticks = ticks;
            last_progress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - last_progress > stall_limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "kelvane-player showed no progress for two minutes";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    finished.output = read_all(log);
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

}  // namespace
}  // namespace kelvane_impl::player_testing
