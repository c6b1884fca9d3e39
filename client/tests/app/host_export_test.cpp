// Host mode's .blend road with a stand-in "blender" first on the search
// path: the exporter's command line, what of its output the player sees,
// which "Exported: " line wins, and how every failure reads. The stand-in
// is a small shell script that records its arguments and prints what its
// mode file says.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/app/start/host_mode.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/sim/car/params.hpp"

namespace client::app {
namespace {

namespace fs = std::filesystem;

// The stand-in: records its arguments, one a line, then acts on its mode.
constexpr std::string_view STAND_IN = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$STANDIN_DIR/args.txt"
printf '%s\n' "${PYTHONUNBUFFERED:-unset}" > "$STANDIN_DIR/unbuffered.txt"
mode=$(cat "$STANDIN_DIR/mode")
case "$mode" in
  export)
    echo "Blender 4.1.0"
    echo "blenderkit: checking for updates"
    echo "Exported: data/maps/first/map.glb"
    printf 'read it all\r\n'
    echo "Exported:   $STANDIN_DIR/track.glb   "
    echo "Exported:"
    ;;
  binary)
    echo "a line of text"
    printf 'bad \377\376 bytes\n'
    i=0
    while [ $i -lt 16384 ]; do
      echo "................................................................"
      i=$((i+1))
    done
    echo "Exported: $STANDIN_DIR/late.glb"
    ;;
  fail3) echo "Error: cannot open"; exit 3 ;;
  silent) echo "nothing exported" ;;
  build)
    case "$*" in
      *build.py*) touch "$STANDIN_DIR/maps/x.blend"; echo "built" >> "$STANDIN_DIR/built.txt" ;;
      *) echo "Exported: $STANDIN_DIR/track.glb" ;;
    esac
    ;;
  buildfail) case "$*" in *build.py*) exit 4 ;; esac ;;
esac
exit 0
)";

class HostExport : public ::testing::Test {
protected:
    HostExport() {
        root_ = home_.root() / "game";
        fs::create_directories(root_ / "data/scripts");
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "maps");
        std::ofstream(root_ / "data/scripts/export_blender.py") << "# stand-in\n";
        std::ofstream(root_ / "track.glb") << "glTF";
        std::ofstream(root_ / "late.glb") << "glTF";
        const fs::path blender = root_ / "bin/blender";
        std::ofstream(blender) << STAND_IN;
        fs::permissions(blender, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        old_path_ = path ? path : "";
        ::setenv("PATH", fmt::format("{}:{}", (root_ / "bin").string(), old_path_).c_str(), 1);
        ::setenv("STANDIN_DIR", root_.c_str(), 1);
        old_cwd_ = fs::current_path();
        fs::current_path(root_);
    }
    ~HostExport() override {
        fs::current_path(old_cwd_);
        ::setenv("PATH", old_path_.c_str(), 1);
        ::unsetenv("STANDIN_DIR");
    }

    void mode(std::string_view name) { std::ofstream(root_ / "mode") << name; }

    std::vector<std::string> args() const {
        std::ifstream file(root_ / "args.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    // What the export panicked with, or "" when it returned.
    std::string export_failure(const fs::path& blend, bool bake = false) {
        common::PanicCatcher catcher;
        try {
            (void)client::app::host::export_blend(blend, bake);
        } catch (const common::PanicCaught& caught) {
            return caught.what();
        }
        return "";
    }

    client::testing::ScopedHome home_;
    fs::path root_;
    fs::path old_cwd_;
    std::string old_path_;
};

// The shortest text that reads back as the same 32-bit float.
bool shortest_f32(const std::string& text, float value) {
    float back = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
    if (error != std::errc{} || end != text.data() + text.size() || back != value) return false;
    const std::size_t dot = text.find('.');
    const std::size_t digits = dot == std::string::npos ? text.size() : text.size() - 1;
    for (std::size_t fewer = 1; fewer < digits; ++fewer) {
        char buffer[32];
        const auto [shorter, _] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                std::chars_format::general, static_cast<int>(fewer));
        float again = 0.0f;
        std::from_chars(buffer, shorter, again);
        if (again == value) return false;
    }
    return true;
}

TEST_F(HostExport, BlenderGetsTheExportersCommandLine) {
    mode("export");
    ::testing::internal::CaptureStdout();
    const fs::path map = client::app::host::export_blend("maps/x.blend", false);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(map, root_ / "track.glb");

    const std::vector<std::string> got = args();
    ASSERT_EQ(got.size(), 15u);
    const std::vector<std::string> fixed{"--background",
                                         "maps/x.blend",
                                         "--python-exit-code",
                                         "1",
                                         "--python",
                                         "data/scripts/export_blender.py",
                                         "--",
                                         "--out-dir",
                                         "data/maps",
                                         "--car-length"};
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 10), fixed);
    EXPECT_EQ(got[11], "--car-width");
    EXPECT_EQ(got[13], "--car-height");

    // The car's sizes, worked out here from its parameters on their own.
    const auto car = game::sim::car::CarParams::gt_v10();
    const auto f = [](game::sim::Fixed v) { return static_cast<float>(v.to_f64()); };
    const auto& wheel = car.wheels[0];
    const float ground = f(wheel.hardpoint.y) - f(wheel.rest_length) - f(wheel.radius);
    const float length = 2.0f * f(car.body_half_size.z);
    const float width = 2.0f * f(car.body_half_size.x);
    const float height = f(car.body_max().y) - ground;
    EXPECT_TRUE(shortest_f32(got[10], length)) << got[10];
    EXPECT_TRUE(shortest_f32(got[12], width)) << got[12];
    EXPECT_TRUE(shortest_f32(got[14], height)) << got[14];
    // A sports car: longer than wide, wider than tall.
    EXPECT_GT(length, width);
    EXPECT_GT(width, height);
    EXPECT_GT(height, 0.8f);

    std::ifstream unbuffered(root_ / "unbuffered.txt");
    std::string said;
    std::getline(unbuffered, said);
    EXPECT_EQ(said, "1") << "the exporter's prints arrive as it makes them";

    (void)client::app::host::export_blend("maps/x.blend", true);
    EXPECT_EQ(args().back(), "--bake");
    EXPECT_EQ(args().size(), 16u);
}

TEST_F(HostExport, EchoedLinesAndTheLastExportedLineWins) {
    mode("export");
    ::testing::internal::CaptureStdout();
    const fs::path map = client::app::host::export_blend("maps/x.blend", false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, fmt::format("[blender] Blender 4.1.0\n"
                               "[blender] Exported: data/maps/first/map.glb\n"
                               "[blender] read it all\n"
                               "[blender] Exported:   {}/track.glb   \n"
                               "[blender] Exported:\n",
                               root_.string()));
    EXPECT_EQ(out.find("blenderkit"), std::string::npos);
    // The second result line, trimmed; the bare "Exported:" is too short to count.
    EXPECT_EQ(map, root_ / "track.glb");
}

TEST_F(HostExport, TextStopsAtTheFirstLineThatIsNotUtf8AndTheRestIsDrained) {
    mode("binary");
    ::testing::internal::CaptureStdout();
    const std::string failure = export_failure("maps/x.blend");
    const std::string out = ::testing::internal::GetCapturedStdout();
    // A megabyte after the bad line: the stand-in finishes only because it
    // is read to the end, and its late result line is not taken.
    EXPECT_EQ(out, "[blender] a line of text\n");
    EXPECT_EQ(failure, "exporter printed no 'Exported:' line for maps/x.blend");
}

TEST_F(HostExport, FailuresSayWhatWentWrong) {
    struct Case {
        std::string mode;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {"fail3", "blender export failed with exit status 3"},
             {"silent", "exporter printed no 'Exported:' line for maps/x.blend"},
         }) {
        mode(c.mode);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(export_failure("maps/x.blend"), c.said) << c.mode;
        ::testing::internal::GetCapturedStdout();
    }
    fs::remove(root_ / "data/scripts/export_blender.py");
    EXPECT_EQ(export_failure("maps/x.blend"), "exporter data/scripts/export_blender.py missing");
    std::ofstream(root_ / "data/scripts/export_blender.py") << "# stand-in\n";

    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(export_failure("maps/x.blend"), "cannot run blender: No such file or directory");
}

struct HostLog {
    std::vector<std::string> lines;
    HostLog() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level, std::string_view message, void* user) {
                static_cast<HostLog*>(user)->lines.emplace_back(message);
            },
            this);
    }
    ~HostLog() { common::log::set_test_sink(nullptr, nullptr); }
};

TEST_F(HostExport, ANewerBuilderRunsOnlyWithTheFlag) {
    using namespace std::chrono_literals;
    mode("build");
    const fs::path blend = "maps/x.blend";
    const fs::path builder = root_ / "maps/build.py";
    std::ofstream(blend) << "blend";
    std::ofstream(builder) << "# builder";
    fs::last_write_time(blend, fs::last_write_time(builder) - 10s);

    {
        HostLog log;
        client::app::host::maybe_rerun_builder(blend, false);
        EXPECT_FALSE(fs::exists(root_ / "built.txt"));
        EXPECT_EQ(log.lines, std::vector<std::string>{
                                 "build.py is newer than maps/x.blend; pass --rebuild-map to run it"});
    }
    {
        HostLog log;
        client::app::host::maybe_rerun_builder(blend, true);
        EXPECT_TRUE(fs::exists(root_ / "built.txt"));
        EXPECT_EQ(log.lines, std::vector<std::string>{"build.py is newer than maps/x.blend, rebuilding"});
        const std::vector<std::string> want{"--background", "--python-exit-code", "1", "--python",
                                            (fs::path("maps") / "build.py").string()};
        EXPECT_EQ(args(), want);
    }
    fs::remove(root_ / "built.txt");
    // Now the .blend is the newer one; an equally old one is not rebuilt either.
    for (const auto offset : {0s, 10s}) {
        fs::last_write_time(blend, fs::last_write_time(builder) + offset);
        HostLog log;
        client::app::host::maybe_rerun_builder(blend, true);
        EXPECT_FALSE(fs::exists(root_ / "built.txt"));
        EXPECT_TRUE(log.lines.empty());
    }
    // A .blend that does not exist yet is built, then exported.
    fs::remove(blend);
    ::testing::internal::CaptureStdout();
    const fs::path map = client::app::host::host_map_path(blend, false, true);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(root_ / "built.txt"));
    EXPECT_EQ(map, fs::path("track.glb")) << "below the working folder, served by its relative path";
}

TEST_F(HostExport, AFailedBuildStops) {
    using namespace std::chrono_literals;
    mode("buildfail");
    std::ofstream(root_ / "maps/build.py") << "# builder";
    common::PanicCatcher catcher;
    try {
        client::app::host::maybe_rerun_builder("maps/x.blend", true);
        ADD_FAILURE() << "the failed build was taken";
    } catch (const common::PanicCaught& caught) {
        EXPECT_EQ(std::string(caught.what()), "blender build.py failed with exit status 4");
    }
    mode("export");  // exits well but writes no .blend
    try {
        client::app::host::maybe_rerun_builder("maps/x.blend", true);
        ADD_FAILURE() << "a build that wrote nothing was taken";
    } catch (const common::PanicCaught& caught) {
        EXPECT_EQ(std::string(caught.what()), "build.py did not write maps/x.blend");
    }
}

}  // namespace
}  // namespace client::app
