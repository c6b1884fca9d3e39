// Writes the test maps built in code under a folder, each as
// <folder>/<name>/map.glb with the files that go with it: `bumpers`
// (client/tests/bumpers/bumpers_map.hpp says what it holds) and
// `fx_surfaces` with its drive skid.txt (client/tests/maps/fx_surfaces_map.hpp)
// and `moving` (client/tests/maps/moving_map.hpp), `dome`
// (client/tests/maps/dome_map.hpp), `blender_road`
// (client/tests/maps/blender_road_map.hpp), `swarms`
// (client/tests/maps/swarms_map.hpp), `life`
// (client/tests/maps/life_map.hpp) with its racing line, `crate_cylinder`,
// `screens_noon` and `screens_dusk` (client/tests/maps/looks_maps.hpp), and `oval`
// (game/tests/support/road_builder.hpp's `oval_road`) with its racing line
// racing_line.json, both from the one road.
// The same bytes come out of every run, so the committed files can be
// checked against their generator:
//
//   make_fixtures <folder>           writes the maps (atomically)
//   make_fixtures --check <folder>   exits 1 when a file differs
//
// The committed folder is client/tests/maps.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "client/tests/bumpers/bumpers_map.hpp"
#include "client/tests/maps/blender_road_map.hpp"
#include "client/tests/maps/dome_map.hpp"
#include "client/tests/maps/fx_surfaces_map.hpp"
#include "client/tests/maps/life_map.hpp"
#include "client/tests/maps/looks_maps.hpp"
#include "client/tests/maps/moving_map.hpp"
#include "client/tests/maps/swarms_map.hpp"
#include "common/atomic_file.hpp"
#include "game/tests/support/road_builder.hpp"

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (!(argc == 2 || check)) {
        std::fprintf(stderr, "usage: make_fixtures [--check] <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[argc - 1];
    struct Fixture {
        const char* name;
        const char* file;
        std::vector<std::uint8_t> bytes;
    };
    const std::string skid = client::testing::fx_surfaces_skid();
    game::tests::RoadSpec oval = game::tests::oval_road();
    oval.scene_extras = R"({"time_of_day": "day"})";
    const std::string oval_line = game::tests::road_line_json(oval);
    const std::string line = client::testing::life_racing_line();
    const std::vector<Fixture> fixtures{
        {"bumpers", "map.glb", client::testing::bumpers_map()},
        {"fx_surfaces", "map.glb", client::testing::fx_surfaces_map()},
        {"fx_surfaces", "skid.txt", {skid.begin(), skid.end()}},
        {"moving", "map.glb", client::testing::moving_map()},
        {"dome", "map.glb", client::testing::dome_map()},
        {"blender_road", "map.glb", client::testing::blender_road_map()},
        {"swarms", "map.glb", client::testing::swarms_map()},
        {"life", "map.glb", client::testing::life_map()},
        {"life", "racing_line.json", {line.begin(), line.end()}},
        {"crate_cylinder", "map.glb", client::testing::crate_cylinder_map()},
        {"screens_noon", "map.glb", client::testing::lit_screens_map(client::testing::ScreensLight::Noon)},
        {"screens_dusk", "map.glb", client::testing::lit_screens_map(client::testing::ScreensLight::Dusk)},
        {"oval", "map.glb", game::tests::road_map(oval)},
        {"oval", "racing_line.json", {oval_line.begin(), oval_line.end()}}};
    int status = 0;
    for (const Fixture& f : fixtures) {
        const std::filesystem::path path = folder / f.name / f.file;
        if (check) {
            std::ifstream in(path, std::ios::binary);
            const std::vector<std::uint8_t> committed((std::istreambuf_iterator<char>(in)),
                                                      std::istreambuf_iterator<char>());
            if (committed != f.bytes) {
                std::fprintf(stderr,
                             "%s differs from what make_fixtures writes (%zu bytes, %zu expected): run "
                             "make_fixtures %s\n",
                             path.string().c_str(), committed.size(), f.bytes.size(),
                             folder.string().c_str());
                status = 1;
            }
            continue;
        }
        std::error_code code;
        std::filesystem::create_directories(path.parent_path(), code);
        if (auto written = common::write_file_atomic(path, std::as_bytes(std::span(f.bytes))); !written) {
            std::fprintf(stderr, "%s\n", written.error().message.c_str());
            status = 1;
        }
    }
    return status;
}
