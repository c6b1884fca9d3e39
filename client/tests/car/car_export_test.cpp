// The car export: the part list, the OBJ text (header, objects, face
// numbering, six-decimal numbers), the summary lines, the folder and the
// atomic write, and the race export's bytes pinned by their SHA-256.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/car/car_mesh/export.hpp"
#include "common/atomic_file.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/track/sha256.hpp"

namespace car_export_test {

namespace fs = std::filesystem;
namespace ex = client::car::car_mesh::car_export;
using client::car::car_mesh::RimStyle;
using client::car::car_mesh::StaticVertex;

fs::path scratch() {
    const fs::path dir =
        fs::temp_directory_path() /
        ("velarkin-export-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    return dir;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::vector<ex::Part>& race_parts() {
    static const std::vector<ex::Part> parts = ex::parts(RimStyle::Race);
    return parts;
}

const ex::ObjText& race_text() {
    static const ex::ObjText text = ex::obj_text(race_parts(), "out/a/b/car.obj", RimStyle::Race);
    return text;
}

const std::string HEADER =
    "# Velarkin player car (gt_v10), written by `client --export-car`.\n"
    "# Game frame, metres: +Y up, +Z forward (the nose), +X the driver's left.\n";

TEST(CarExport, SeventyNineNamedPartsInTheCarsFrame) {
    const auto& parts = race_parts();
    ASSERT_EQ(parts.size(), 79u);
    const std::vector<std::string> first{"body",  "under", "wing_plane", "wing_trim",
                                         "panel", "lamps", "digits"};
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(parts[i].name, first[i]);
    std::set<std::string> names;
    for (const auto& part : parts) {
        EXPECT_TRUE(names.insert(part.name).second) << part.name << " twice";
        EXPECT_FALSE(part.vertices.empty()) << part.name;
        EXPECT_FALSE(part.triangles.empty()) << part.name;
        for (const auto& t : part.triangles)
            for (const std::uint32_t i : t) ASSERT_LT(i, part.vertices.size()) << part.name;
    }
    // The second wheel's eighteen parts all end in "_fr"; its rim face and
    // hub nut share the rim material.
    for (std::size_t i = 7 + 18; i < 7 + 36; ++i)
        EXPECT_TRUE(parts[i].name.ends_with("_fr")) << parts[i].name;
    EXPECT_EQ(parts[7 + 18 + 1].name, "rim_fr");
    EXPECT_EQ(parts[7 + 18 + 2].name, "nut_fr");
    EXPECT_EQ(parts[7 + 18 + 1].material, "rim");
    EXPECT_EQ(parts[7 + 18 + 2].material, "rim");
    const std::set<std::string> materials{"paint", "under",  "carbon", "panel",  "lamps",  "digits", "rubber",
                                          "rim",   "barrel", "links",  "chrome", "spring", "boots"};
    for (const auto& part : parts) EXPECT_TRUE(materials.contains(part.material)) << part.material;

    // The underside faces down, the tyres sit round their wheel centres, the
    // wing is the highest part and lies behind the body's tail.
    for (const auto& v : parts[1].vertices) EXPECT_LT(v.normal.y, -0.3f);
    const auto top = [](const ex::Part& part) {
        float y = -1e9f;
        for (const auto& v : part.vertices) y = std::max(y, v.position.y);
        return y;
    };
    EXPECT_GT(top(parts[2]), top(parts[0]));
    const auto params = game::sim::car::CarParams::gt_v10();
    for (std::size_t w = 0; w < 4; ++w) {
        const auto& tyre = parts[7 + 18 * w];
        const std::array<std::string, 4> labels{"fl", "fr", "rl", "rr"};
        EXPECT_EQ(tyre.name, "tyre_" + labels[w]);
        const float cx = static_cast<float>(params.wheels[w].hardpoint.x.to_f64());
        float sum = 0.0f;
        for (const auto& v : tyre.vertices) sum += v.position.x;
        EXPECT_NEAR(sum / static_cast<float>(tyre.vertices.size()), cx, 0.05f) << tyre.name;
        float reach = 0.0f;
        for (const auto& v : tyre.vertices) reach = std::max(reach, std::fabs(v.position.x - cx));
        EXPECT_LE(reach, static_cast<float>(params.wheels[w].width.to_f64()) / 2.0f + 1e-4f) << tyre.name;
    }
    // Every normal the file writes is a unit vector.
    for (const auto& part : parts)
        for (const auto& v : part.vertices) ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f) << part.name;
}

TEST(CarExport, TheFileNumbersItsFacesAcrossParts) {
    const auto& parts = race_parts();
    const std::string& text = race_text().text;
    ASSERT_TRUE(text.starts_with(HEADER));
    EXPECT_EQ(HEADER.size(), 140u);

    const std::vector<std::string> lines = lines_of(text);
    std::size_t objects = 0, v = 0, vt = 0, vn = 0, f = 0;
    std::vector<std::string> first_faces;  // the first face line of each part
    bool face_seen = false;
    for (const std::string& line : lines) {
        if (line.starts_with("o ")) {
            ++objects;
            face_seen = false;
        } else if (line.starts_with("v ")) {
            ++v;
        } else if (line.starts_with("vt ")) {
            ++vt;
        } else if (line.starts_with("vn ")) {
            ++vn;
        } else if (line.starts_with("f ")) {
            ++f;
            if (!face_seen) first_faces.push_back(line);
            face_seen = true;
        } else {
            ASSERT_TRUE(line.starts_with("usemtl ") || line.starts_with("# ")) << line;
        }
    }
    std::size_t vertices = 0, triangles = 0;
    for (const auto& part : parts) vertices += part.vertices.size(), triangles += part.triangles.size();
    EXPECT_EQ(objects, 79u);
    EXPECT_EQ(v, vertices);
    EXPECT_EQ(vt, vertices);
    EXPECT_EQ(vn, vertices);
    EXPECT_EQ(f, triangles);

    // Corner k of the second part is k + (the first part's vertex count) + 1, thrice.
    const auto corner = [](std::uint64_t i) { return fmt::format("{0}/{0}/{0}", i); };
    const auto& t0 = parts[0].triangles[0];
    EXPECT_EQ(first_faces[0],
              fmt::format("f {} {} {}", corner(t0[0] + 1), corner(t0[1] + 1), corner(t0[2] + 1)));
    const auto& t1 = parts[1].triangles[0];
    const std::uint64_t n = parts[0].vertices.size();
    EXPECT_EQ(first_faces[1],
              fmt::format("f {} {} {}", corner(t1[0] + n + 1), corner(t1[1] + n + 1), corner(t1[2] + n + 1)));
    const std::regex number_line(R"((v|vt|vn)( -?\d+\.\d{6}){2,3})");
    for (const std::string& line : lines) {
        if (line.starts_with("v ") || line.starts_with("vt ") || line.starts_with("vn ")) {
            ASSERT_TRUE(std::regex_match(line, number_line)) << line;
        }
    }
}

TEST(CarExport, SixDecimalsKeepTheSignOfTinyNegatives) {
    ex::Part part{"tiny", "paint", {}, {{0, 1, 2}}};
    part.vertices.push_back(StaticVertex::from_pos_uv_normal({-0.0000001f, 0.0000004f, -1.25f},
                                                             {0.5f, -0.0000002f}, {0.0f, 1.0f, 0.0f}));
    part.vertices.push_back(
        StaticVertex::from_pos_uv_normal({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}));
    part.vertices.push_back(
        StaticVertex::from_pos_uv_normal({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}));
    const ex::ObjText obj = ex::obj_text({part}, "x/car.obj", RimStyle::Race);
    EXPECT_EQ(obj.text.substr(HEADER.size()),
              "o tiny\nusemtl paint\n"
              "v -0.000000 0.000000 -1.250000\nv 1.000000 0.000000 0.000000\nv 0.000000 0.000000 1.000000\n"
              "vt 0.500000 -0.000000\nvt 0.000000 0.000000\nvt 0.000000 0.000000\n"
              "vn 0.000000 1.000000 0.000000\nvn 0.000000 1.000000 0.000000\nvn 0.000000 1.000000 0.000000\n"
              "f 1/1/1 2/2/2 3/3/3\n");
    EXPECT_EQ(
        obj.summary,
        "[EXPORT] x/car.obj -> 1 parts, 3 vertices, 1 triangles, from (-0.000, 0.000, -1.250) to (1.000, "
        "0.000, 1.000) m, race wheels\n"
        "              tiny: 3 vertices, 1 triangles\n");
}

TEST(CarExport, TheSummaryCountsWhatTheFileHolds) {
    const ex::ObjText& obj = race_text();
    const std::vector<std::string> lines = lines_of(obj.summary);
    ASSERT_EQ(lines.size(), 80u);
    const std::regex head(
        R"(\[EXPORT\] out/a/b/car\.obj -> 79 parts, (\d+) vertices, (\d+) triangles, from \((-?\d+\.\d{3}), (-?\d+\.\d{3}), (-?\d+\.\d{3})\) to \((-?\d+\.\d{3}), (-?\d+\.\d{3}), (-?\d+\.\d{3})\) m, race wheels)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, head)) << lines[0];
    std::size_t vertices = 0, triangles = 0;
    for (std::size_t i = 0; i < 79; ++i) {
        const auto& part = race_parts()[i];
        EXPECT_EQ(lines[i + 1], fmt::format("  {:>16}: {} vertices, {} triangles", part.name,
                                            part.vertices.size(), part.triangles.size()));
        vertices += part.vertices.size();
        triangles += part.triangles.size();
    }
    EXPECT_EQ(std::stoull(m[1]), vertices);
    EXPECT_EQ(std::stoull(m[2]), triangles);
    // The box is the placed positions': the car stands on its wheels, about
    // the middle across, longer than wide.
    const float x0 = std::stof(m[3]), y0 = std::stof(m[4]), z0 = std::stof(m[5]);
    const float x1 = std::stof(m[6]), y1 = std::stof(m[7]), z1 = std::stof(m[8]);
    EXPECT_NEAR(x0, -x1, 0.01f);
    EXPECT_GT(z1 - z0, x1 - x0);
    EXPECT_GT(x1 - x0, y1 - y0);
    EXPECT_LT(y0, 0.05f);
    EXPECT_GT(y1, 0.9f);
    std::cout << lines[0] << "\n";
}

TEST(CarExport, RimStylesBySettingsName) {
    struct Case {
        std::string setting;
        RimStyle style;
        std::string name;
    };
    const std::vector<Case> cases{
        {"race", RimStyle::Race, "race"},  {"thin sparse", RimStyle::ThinSparse, "thin sparse"},
        {"mesh", RimStyle::Mesh, "mesh"},  {"Race", RimStyle::Race, "race"},
        {"bogus", RimStyle::Race, "race"}, {"", RimStyle::Race, "race"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ex::rim_style_or_race(c.setting), c.style) << c.setting;
        EXPECT_EQ(ex::rim_style_name(ex::rim_style_or_race(c.setting)), c.name) << c.setting;
    }
    const auto thin = ex::obj_text(ex::parts(RimStyle::ThinSparse), "t/car.obj", RimStyle::ThinSparse);
    EXPECT_NE(thin.summary.find(" m, thin sparse wheels\n"), std::string::npos) << thin.summary;
    EXPECT_NE(thin.text, race_text().text);
}

TEST(CarExport, WritesIntoNewFoldersAndReplacesAWholeFile) {
    const fs::path root = scratch();
    const fs::path folder = root / "out" / "a" / "b";
    auto summary = ex::try_write_obj(folder, RimStyle::Race);
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_TRUE(summary->starts_with("[EXPORT] " + (folder / "car.obj").string() + " -> 79 parts, "));
    const std::string written = slurp(folder / "car.obj");
    EXPECT_TRUE(written.starts_with(HEADER));
    EXPECT_EQ(written.size(), race_text().text.size());

    // A write that fails leaves the file that stood there whole.
    std::ofstream(folder / "car.obj", std::ios::trunc) << "an older car\n";
    common::set_atomic_write_fault(
        [](common::AtomicWriteStep step) { return step == common::AtomicWriteStep::write; });
    auto failed = ex::try_write_obj(folder, RimStyle::Race);
    common::set_atomic_write_fault(nullptr);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.starts_with("cannot write " + (folder / "car.obj").string() + ": "))
        << failed.error().message;
    EXPECT_EQ(slurp(folder / "car.obj"), "an older car\n");
    ASSERT_TRUE(ex::try_write_obj(folder, RimStyle::Race));
    EXPECT_EQ(slurp(folder / "car.obj"), written);

    // A folder under a file cannot be made.
    std::ofstream(root / "plain") << "x";
    auto refused = ex::try_write_obj(root / "plain" / "out", RimStyle::Race);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("cannot create the car export folder " +
                                                    (root / "plain" / "out").string() + ": "))
        << refused.error().message;
    fs::remove_all(root);
}

TEST(CarExport, TheRaceExportMatchesItsDigest) {
    game::track::Sha256 sha;
    const std::string& text = race_text().text;
    sha.update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::string hex;
    for (const std::uint8_t b : sha.finish()) hex += fmt::format("{:02x}", b);
    const fs::path golden = fs::path(VELARKIN_SOURCE_DIR) / "client/tests/golden/car_obj.sha256";
    if (std::getenv("VELARKIN_REGENERATE_GOLDEN") != nullptr) {
        std::ofstream(golden) << hex << "\n";
        GTEST_SKIP() << "wrote " << golden;
    }
    EXPECT_EQ(slurp(golden), hex + "\n") << "the race export's digest changed; its text begins\n"
                                         << text.substr(0, 400);
}

}  // namespace car_export_test
