// Writes the maps the track scenarios play on, each from one table so the
// files that go with a map cannot drift from it:
//
//   data/maps/mirror_box/   the mirror box (map.glb): a closed room whose six faces
//                           glow in six pure colours with their names in a
//                           5×7 lettering, and mirror_box.json, the same
//                           face table as the rig reads it.
//   data/maps/_tests/surfaces/
//                           the surfaces loop (map.glb and racing_line.json
//                           from one centreline): a ~700 m oval of dirt,
//                           gravel, sand, snow, grass and turf stretches
//                           with a ford, an overdrive pad, three
//                           checkpoints and the finish.
//
//   scenario_maps <data/maps>           writes the files (atomically)
//   scenario_maps --check <data/maps>   exits 1 when a file differs
//
// The same bytes come out of every run.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/tests/maps/map_parts.hpp"
#include "common/atomic_file.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "game/tests/support/road_builder.hpp"

namespace {

using Vec3 = std::array<double, 3>;  // doubles, so the JSON reads 0.4, not 0.4000000059604645

// The 5×7 letters the room's words are written in, top row first.
struct Letter {
    char c;
    std::array<std::string_view, 7> rows;
};
constexpr std::array<Letter, 15> LETTERS{{
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
}};

const Letter& letter(char c) {
    for (const Letter& l : LETTERS)
        if (l.c == c) return l;
    std::fprintf(stderr, "scenario_maps: no letter %c\n", c);
    std::exit(2);
}

// The mirror box: 20 m across (x -8 to 12), 20 m along (z -10 to 10) and
// 16.8 m high round the car at the origin, so every eye of the rig's
// choreography (the orbit 8 m round the look point, the top view 14 m above
// it) is inside. Opposite faces take complementary colours, so every way a
// capture could be turned shows a colour that is wrong.
constexpr double CELL = 0.4;  // m
struct FaceDesc {
    std::string_view word;
    Vec3 colour;
    std::uint32_t cols;
    std::uint32_t rows;
    Vec3 origin;
    Vec3 across;
    Vec3 up;
    Vec3 normal;
};
constexpr std::array<FaceDesc, 6> FACES{{
    {"RED", {1, 0, 0}, 50, 42, {12, 0, -10}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    {"CYAN", {0, 1, 1}, 50, 42, {-20, 0, 10}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    {"GREEN", {0, 1, 0}, 80, 50, {-20, 16.8, -10}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {"MAGENTA", {1, 0, 1}, 80, 50, {12, 0, -10}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {"BLUE", {0, 0, 1}, 80, 42, {12, 0, 10}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {"YELLOW", {1, 1, 0}, 80, 42, {-20, 0, -10}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
}};
constexpr Vec3 ROOM_START{0, 0, 0};

// A face's lettering grid, top row first: the word centred, one blank column
// between letters.
std::vector<std::string> grid_of(const FaceDesc& face) {
    std::vector<std::string> grid(face.rows, std::string(face.cols, '.'));
    const std::size_t width = face.word.size() * 6 - 1;
    const std::size_t left = (face.cols - width) / 2;
    const std::size_t top = (face.rows - 7) / 2;
    for (std::size_t i = 0; i < face.word.size(); ++i) {
        const Letter& l = letter(face.word[i]);
        for (std::size_t r = 0; r < 7; ++r)
            for (std::size_t c = 0; c < 5; ++c) grid[top + r][left + i * 6 + c] = l.rows[r][c];
    }
    return grid;
}

std::string mirror_box_json() {
    nlohmann::ordered_json room;
    room["cell"] = CELL;
    room["start"] = ROOM_START;
    room["faces"] = nlohmann::ordered_json::array();
    for (const FaceDesc& f : FACES) {
        nlohmann::ordered_json face;
        face["word"] = f.word;
        face["colour"] = f.colour;
        face["cols"] = f.cols;
        face["rows"] = f.rows;
        face["grid"] = grid_of(f);
        face["origin"] = f.origin;
        face["across"] = f.across;
        face["up"] = f.up;
        face["normal"] = f.normal;
        room["faces"].push_back(face);
    }
    return room.dump(2) + "\n";
}

using game::tests::GlbBuilder;
using game::tests::Vec3f;

Vec3f at(const Vec3& o, const Vec3& a, double along, const Vec3& u, double up, double lift, const Vec3& n) {
    Vec3f p{};
    for (std::size_t i = 0; i < 3; ++i)
        p[i] = static_cast<float>(o[i] + a[i] * along + u[i] * up + n[i] * lift);
    return p;
}

// One quad from (c0, r0) to (c1, r1) cells of a face, `lift` m off it into
// the room, wound to face the room.
void quad(std::vector<Vec3f>& positions, std::vector<std::uint32_t>& indices, const FaceDesc& f, double c0,
          double r0, double c1, double r1, double lift) {
    const auto first = static_cast<std::uint32_t>(positions.size());
    for (const auto& [c, r] : {std::pair{c0, r0}, std::pair{c1, r0}, std::pair{c1, r1}, std::pair{c0, r1}})
        positions.push_back(at(f.origin, f.across, c * CELL, f.up, r * CELL, lift, f.normal));
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(first + i);
}

std::uint32_t face_mesh(GlbBuilder& glb, const std::vector<Vec3f>& positions,
                        const std::vector<std::uint32_t>& indices, const Vec3& normal,
                        std::uint32_t material) {
    const std::uint32_t mesh = glb.add_mesh(glb.add_positions(positions), glb.add_indices(indices), material);
    const Vec3f n{static_cast<float>(normal[0]), static_cast<float>(normal[1]),
                  static_cast<float>(normal[2])};
    glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s(std::vector<Vec3f>(positions.size(), n)));
    return mesh;
}

// The room as a map: each face one glowing quad in its colour, its letters
// black quads a centimetre into the room (runs of a row merged), the start
// on the floor and the finish a hidden marker in a far corner.
std::vector<std::uint8_t> mirror_box_map() {
    namespace parts = client::testing::map_parts;
    GlbBuilder glb;
    const std::uint32_t ink = glb.add_material("mirror_box_letters", {0.0f, 0.0f, 0.0f, 1.0f});
    for (const FaceDesc& f : FACES) {
        std::string lower(f.word);
        for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
        const std::array<float, 4> base{static_cast<float>(f.colour[0]), static_cast<float>(f.colour[1]),
                                        static_cast<float>(f.colour[2]), 1.0f};
        const std::uint32_t glow = glb.add_material("mirror_box_" + lower, base);
        glb.json()["materials"][glow]["emissiveFactor"] = f.colour;
        std::vector<Vec3f> positions;
        std::vector<std::uint32_t> indices;
        quad(positions, indices, f, 0, 0, f.cols, f.rows, 0.0);
        // The faces' materials are the room's own, so each face says what
        // the car meets there: the floor drives like concrete.
        const std::string surface = f.normal[1] > 0.5 ? "concrete" : "wall";
        parts::node(glb, "Face_" + lower + "_material_" + surface,
                    face_mesh(glb, positions, indices, f.normal, glow), {0, 0, 0});
        positions.clear();
        indices.clear();
        const std::vector<std::string> grid = grid_of(f);
        for (std::size_t text_row = 0; text_row < grid.size(); ++text_row) {
            const double r = static_cast<double>(grid.size() - 1 - text_row);
            const std::string& row = grid[text_row];
            for (std::size_t c = 0; c < row.size();) {
                if (row[c] != '#') {
                    ++c;
                    continue;
                }
                std::size_t end = c;
                while (end < row.size() && row[end] == '#') ++end;
                quad(positions, indices, f, static_cast<double>(c), r, static_cast<double>(end), r + 1, 0.01);
                c = end;
            }
        }
        parts::node(glb, "no_col_letters_" + lower, face_mesh(glb, positions, indices, f.normal, ink),
                    {0, 0, 0});
    }
    parts::node(glb, "Start", std::nullopt, {0, 0.5f, 0});
    parts::node(glb, "Finish", glb.add_box_mesh({1.0f, 1.0f, 1.0f}, std::nullopt), {-18, 1, 8});
    glb.set_scene_extras(R"({"time_of_day": "day"})");
    return glb.build();
}

// The surfaces loop: 220 m straights joined by 40 m half circles, 692 m
// round, 16 m of road wide. The start and the two turns are tarmac, so the
// car launches and corners on grip and meets the loose ground on the
// straights: dirt, gravel and sand up the +x side, snow, grass and turf back
// down, each some 60 m long. The overdrive pad lies 10 m from the start and
// carries the car onto the dirt, where the ford crosses the road 60 m from
// the start, 0.3 m deep and 6 m along.
game::tests::RoadSpec surfaces_road() {
    using game::sim::Fixed;
    using game::track::SurfaceKind;
    game::tests::RoadSpec spec;
    spec.centre = game::tests::oval_centre(220.0, 40.0, 2.0);
    spec.closed = true;
    spec.half_width = 8.0;
    const std::size_t n = spec.centre.size();  // 346: 110 points a straight, 63 a turn
    spec.stretches = {{10, SurfaceKind::Dirt},     {43, SurfaceKind::Gravel},  {73, SurfaceKind::Sand},
                      {100, SurfaceKind::Asphalt}, {175, SurfaceKind::Snow},   {206, SurfaceKind::Grass},
                      {237, SurfaceKind::Turf},    {273, SurfaceKind::Asphalt}};
    // Each ground in a colour of its own, so a driver sees where it changes.
    spec.colours = {
        {SurfaceKind::Asphalt, {0.18f, 0.18f, 0.2f, 1.0f}}, {SurfaceKind::Dirt, {0.42f, 0.27f, 0.16f, 1.0f}},
        {SurfaceKind::Gravel, {0.5f, 0.48f, 0.44f, 1.0f}},  {SurfaceKind::Sand, {0.83f, 0.72f, 0.48f, 1.0f}},
        {SurfaceKind::Snow, {0.92f, 0.94f, 0.98f, 1.0f}},   {SurfaceKind::Grass, {0.26f, 0.48f, 0.16f, 1.0f}},
        {SurfaceKind::Turf, {0.14f, 0.36f, 0.18f, 1.0f}}};
    spec.gates = {n / 4, n / 2, 3 * n / 4};
    spec.finish = n - 2;
    spec.pads = {{5, game::sim::EffectKind::Overdrive}};
    const game::sim::Vec3 ford = spec.centre[30];
    spec.water = {game::track::Obb{.center = {ford.x, ford.y + Fixed(0.15), ford.z},
                                   .axis0 = {Fixed(1.0), Fixed(0.0), Fixed(0.0)},
                                   .axis1 = {Fixed(0.0), Fixed(1.0), Fixed(0.0)},
                                   .axis2 = {Fixed(0.0), Fixed(0.0), Fixed(1.0)},
                                   .half0 = Fixed(10.0),
                                   .half1 = Fixed(0.15),
                                   .half2 = Fixed(3.0)}};
    spec.name = "surfaces";
    spec.scene_extras = R"({"time_of_day": "day"})";
    return spec;
}

// The river road: 400 m of tarmac straight along +z, broken twice by a
// river 16 m and 20 m wide whose water lies 0.3 m under the road. Over the
// first a jam of eight logs, each held where it lies by a joint; over the
// second a barge 10 m wide that fills the gap, held to the far bank by a
// winch rope. A checkpoint past each river, the finish at 250 m and room
// beyond it to stop.
game::tests::RoadSpec pieces_river_road() {
    using game::sim::Fixed;
    game::tests::RoadSpec spec;
    spec.centre = game::tests::straight_centre(200, 2.0);
    spec.half_width = 5.0;
    spec.colours = {{game::track::SurfaceKind::Asphalt, {0.18f, 0.18f, 0.2f, 1.0f}},
                    {game::track::SurfaceKind::Wood, {0.45f, 0.3f, 0.17f, 1.0f}}};
    for (std::size_t i = 40; i < 48; ++i) spec.holes.push_back(i);   // z 80 to 96
    for (std::size_t i = 90; i < 100; ++i) spec.holes.push_back(i);  // z 180 to 200
    const auto river = [](double from, double to) {
        return game::track::Obb{.center = {Fixed(0.0), Fixed(-1.8), Fixed((from + to) / 2.0)},
                                .axis0 = {Fixed(1.0), Fixed(0.0), Fixed(0.0)},
                                .axis1 = {Fixed(0.0), Fixed(1.0), Fixed(0.0)},
                                .axis2 = {Fixed(0.0), Fixed(0.0), Fixed(1.0)},
                                .half0 = Fixed(30.0),
                                .half1 = Fixed(1.5),
                                .half2 = Fixed((to - from) / 2.0)};
    };
    spec.water = {river(80.0, 96.0), river(180.0, 200.0)};
    // Eight logs 1.8 m thick with a hand's width between them, so they
    // never rest on each other.
    for (std::size_t log = 0; log < 8; ++log) {
        game::tests::RoadBody body;
        body.kind = "log_jam";
        body.position = {Fixed(0.0), Fixed(-0.3), Fixed(81.0 + 2.0 * static_cast<double>(log))};
        body.half = {6.0, 0.3, 0.9};
        body.mass = 3000.0;
        body.joints = {R"({"joint_kind": "fixed"})"};
        spec.bodies.push_back(body);
    }
    game::tests::RoadBody barge;
    barge.kind = "barge";
    barge.position = {Fixed(0.0), Fixed(-0.3), Fixed(190.0)};
    barge.half = {5.0, 0.3, 9.8};
    barge.mass = 58000.0;
    // The rope's far end on the bank in the modelling tool's axes (z up).
    barge.joints = {R"({"joint_kind": "rope", "rope_end": [0, -205, 0], "winch_speed": 0.5, )"
                    R"("winch_shortest": 14, "winch_longest": 16, "winch_force": 200000})"};
    spec.bodies.push_back(barge);
    spec.gates = {60, 115};
    spec.finish = 125;
    spec.name = "pieces_river";
    spec.scene_extras = R"({"time_of_day": "day"})";
    return spec;
}

struct Output {
    std::string file;   // under the maps folder
    std::string bytes;  // what it holds
};

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (!(argc == 2 || check)) {
        std::fprintf(stderr, "usage: scenario_maps [--check] <data/maps>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[argc - 1];
    const std::vector<std::uint8_t> room = mirror_box_map();
    const game::tests::RoadSpec surfaces = surfaces_road();
    const std::vector<std::uint8_t> surfaces_map = game::tests::road_map(surfaces);
    const game::tests::RoadSpec river = pieces_river_road();
    const std::vector<std::uint8_t> river_map = game::tests::road_map(river);
    const std::vector<Output> outputs{
        {"mirror_box/mirror_box.json", mirror_box_json()},
        {"mirror_box/map.glb", std::string(room.begin(), room.end())},
        {"_tests/surfaces/map.glb", std::string(surfaces_map.begin(), surfaces_map.end())},
        {"_tests/surfaces/racing_line.json", game::tests::road_line_json(surfaces)},
        {"_tests/pieces_river/map.glb", std::string(river_map.begin(), river_map.end())},
        {"_tests/pieces_river/racing_line.json", game::tests::road_line_json(river)}};
    int status = 0;
    for (const Output& o : outputs) {
        const std::filesystem::path path = folder / o.file;
        if (check) {
            std::ifstream in(path, std::ios::binary);
            const std::string committed((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
            if (committed != o.bytes) {
                std::fprintf(stderr,
                             "%s differs from what scenario_maps writes (%zu bytes, %zu expected): run "
                             "scenario_maps %s\n",
                             path.string().c_str(), committed.size(), o.bytes.size(),
                             folder.string().c_str());
                status = 1;
            }
            continue;
        }
        std::filesystem::create_directories(path.parent_path());
        if (auto written = common::write_file_atomic(path, o.bytes); !written) {
            std::fprintf(stderr, "%s\n", written.error().message.c_str());
            return 1;
        }
    }
    return status;
}
