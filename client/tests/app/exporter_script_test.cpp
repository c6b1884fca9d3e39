// The exporter script itself, run by python3 against a stand-in `bpy`
// module that records what the script asks of Blender: where the map goes,
// that it goes as binary glTF with extras, the result line, and the
// arguments it refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "client/tests/app/support/app_harness.hpp"
#include "common/tests/support/source_dir.hpp"

namespace client::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view FAKE_BPY = R"(import json, os
class _Scene(dict):
    objects = []
class _Export:
    def gltf(self, **options):
        with open(os.environ["FAKE_LOG"], "w") as log:
            json.dump({"options": options, "scene": dict(context.scene)}, log)
        # Blender adds its extension to a name without it.
        with open(options["filepath"] + ".glb", "wb") as out:
            out.write(b"glTF")
class _Ops:
    export_scene = _Export()
class _Data:
    filepath = os.environ["FAKE_BLEND"]
class _Context:
    scene = _Scene()
    object = None
ops = _Ops()
data = _Data()
context = _Context()
)";

struct Ran {
    int status;
    std::string out;
};

class ExporterScript : public ::testing::Test {
protected:
    ExporterScript() {
        fs::create_directories(home_.root() / "fake");
        std::ofstream(home_.root() / "fake/bpy.py") << FAKE_BPY;
    }

    Ran run(const std::string& blend, const std::string& args) {
        const fs::path out = home_.root() / "out.txt";
        const std::string command = fmt::format(
            "cd '{}' && FAKE_BLEND='{}' FAKE_LOG='{}' PYTHONPATH='{}' timeout 30 python3 "
            "data/scripts/export_blender.py -- {} > '{}' 2>&1",
            common::testing::source_dir(), blend, (home_.root() / "log.json").string(),
            (home_.root() / "fake").string(), args, out.string());
        const int status = std::system(command.c_str());
        std::ifstream file(out);
        std::stringstream text;
        text << file.rdbuf();
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }

    std::string log() const {
        std::ifstream file(home_.root() / "log.json");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    client::testing::ScopedHome home_;
};

TEST_F(ExporterScript, WritesBinaryGltfWithExtrasUnderTheStem) {
    const fs::path maps = home_.root() / "maps";
    const Ran ran =
        run("/somewhere/my_track.blend",
            fmt::format("--out-dir {} --car-length 4.25 --car-width 1.9 --car-height 1.125", maps.string()));
    ASSERT_EQ(ran.status, 0) << ran.out;
    const fs::path map = maps / "my_track/map.glb";
    EXPECT_EQ(ran.out, fmt::format("Exported: {}\n", map.string()));
    EXPECT_TRUE(fs::is_regular_file(map));
    EXPECT_FALSE(fs::exists(maps / "my_track/map.glb.part.glb")) << "the partial file is renamed into place";
    const std::string said = log();
    for (const char* part :
         {R"("export_format": "GLB")", R"("export_extras": true)", R"("use_selection": false)",
          R"("car_length": 4.25)", R"("car_width": 1.9)", R"("car_height": 1.125)"})
        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
}

TEST_F(ExporterScript, RefusesMissingOrNonsenseSizes) {
    for (const char* args : {"--out-dir x --car-width 1.9 --car-height 1.1",
                             "--out-dir x --car-length -4 --car-width 1.9 --car-height 1.1",
                             "--out-dir x --car-length nan --car-width 1.9 --car-height 1.1"}) {
        const Ran ran = run("/somewhere/t.blend", args);
        EXPECT_EQ(ran.status, 2) << args << "\n" << ran.out;
        EXPECT_EQ(ran.out.find("Exported:"), std::string::npos) << args;
    }
    const Ran unsaved = run("", "--out-dir x --car-length 4 --car-width 1.9 --car-height 1.1");
    EXPECT_NE(unsaved.status, 0);
    EXPECT_NE(unsaved.out.find("the scene was never saved"), std::string::npos) << unsaved.out;
}

}  // namespace
}  // namespace client::app
