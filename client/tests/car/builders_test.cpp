// The running gear's builders: tyres, the suspension's attachment points and
// the shape faces.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <glm/geometric.hpp>

#include "client/car/car_mesh/sculpted.hpp"
#include "client/car/car_mesh/shapes.hpp"
#include "client/car/car_mesh/suspension.hpp"
#include "client/car/car_mesh/tyre.hpp"
#include "common/tests/support/panic_text.hpp"
#include "game/sim/car/params.hpp"

namespace {

using client::car::car_mesh::MeshBuilder;
using common::testing::panic_text;

TEST(TyreFaces, OneRingOfWeldedVertices) {
    struct Case {
        float half_width;
        std::size_t vertices;
        std::size_t triangles;
    };
    // At w = 0.045 the tread top has no width: the shoulders meet.
    for (const Case c : {Case{0.15f, 656, 1200}, Case{0.045f, 656, 1120}}) {
        MeshBuilder builder(1024, 4096);
        client::car::car_mesh::tyre_faces(builder, 0.33f, c.half_width);
        const auto mesh = std::move(builder).build();
        EXPECT_EQ(mesh.triangles.size(), c.triangles) << c.half_width;
        EXPECT_EQ(mesh.vertices.size(), c.vertices) << c.half_width;
        for (const auto& v : mesh.vertices) {
            const float r = std::hypot(v.position.y, v.position.z);
            EXPECT_GE(r, 0.72f * 0.33f - 1e-5f);
            EXPECT_LE(r, 0.33f + 1e-5f);
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
            EXPECT_LE(std::abs(v.tex_coord.y), 3.0f);
        }
    }
}

TEST(TyreFaces, TreadsAreReadByTheirExactNames) {
    EXPECT_EQ(client::car::car_mesh::tread_named("grooved"), client::car::car_mesh::Tread::Grooved);
    EXPECT_EQ(client::car::car_mesh::tread_named("chevron"), client::car::car_mesh::Tread::Chevron);
    EXPECT_EQ(panic_text([] { client::car::car_mesh::tread_named("white wall"); }),
              "'white wall' is not a tyre tread, the treads are [\"grooved\", \"slick\", \"f1\", \"rain\", "
              "\"hex\", "
              "\"knobby\", \"mud\", \"trail\", \"chevron\"]");
}

TEST(SuspensionGeometry, TheStockCarMatchesItsGoldenFile) {
    const auto wheels = client::car::car_mesh::suspension_geometry(game::sim::car::CarParams::gt_v10());
    const std::string text = client::car::car_mesh::describe(wheels);
    const std::string path = std::string(VELARKIN_SOURCE_DIR) + "/client/tests/golden/suspension_gt_v10.txt";
    std::ifstream in(path);
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << "written now:\n" << text;

    for (const auto& g : wheels) {
        // Every anchor lies under the drawn body's top, the shaft's end as given.
        EXPECT_LE(std::abs(g.lower_front_anchor.x), std::abs(g.lower_front_pivot.x));
        EXPECT_GT(g.spring_rest_length, 0.114f);
        EXPECT_GT(2.0f * g.damper_half_length, 0.0f);
        EXPECT_EQ(std::abs(g.inward), 1.0f);
    }
    EXPECT_EQ(wheels[0].inward, -1.0f);
    EXPECT_EQ(wheels[1].inward, 1.0f);
}

TEST(SuspensionGeometry, ChecksThatStopACoiloverThatCannotBeBuilt) {
    EXPECT_EQ(client::car::car_mesh::spring_room_check(0.114f).error().message,
              "the spring binds before full bump: 0.114 m of room for 0.114 m of coils");
    EXPECT_TRUE(client::car::car_mesh::spring_room_check(0.1141f).has_value());
    EXPECT_FALSE(client::car::car_mesh::spring_room_check(std::nanf("")).has_value());

    // Travel far beyond what the damper can span.
    auto params = game::sim::car::CarParams::gt_v10();
    params.wheels[2].max_droop = game::sim::Fixed(2.0);
    const auto refused = client::car::car_mesh::try_suspension_geometry(params);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message.rfind("a damper ", 0), 0u) << refused.error().message;
    EXPECT_EQ(panic_text([&] { client::car::car_mesh::suspension_geometry(params); }),
              refused.error().message);

    // A point where the body has no top at all.
    EXPECT_EQ(client::car::car_mesh::try_buried({0.3f, 0.5f, 5.0f}).error().message,
              "the drawn body has no top over its middle at length 5 m");
    // A point already inside comes back as it was; one above the top is
    // lowered to 3 cm under it.
    EXPECT_EQ(client::car::car_mesh::buried({0.0f, 0.5f, 0.5f}), glm::vec3(0.0f, 0.5f, 0.5f));
    const glm::vec3 lowered = client::car::car_mesh::buried({0.3f, 0.66f, -1.0f});
    EXPECT_EQ(lowered.x, 0.3f);
    EXPECT_FLOAT_EQ(lowered.y, *client::car::car_mesh::drawn_body_top(0.3f, -1.0f) - 0.03f);
}

TEST(ShapeFaces, QuadsWindTowardTheirNormals) {
    const auto corner = [](float x, float y, glm::vec3 n) {
        return client::car::car_mesh::FaceCorner{{x, y, 0.0f}, n, {x, y}};
    };
    for (const float facing : {1.0f, -1.0f}) {
        MeshBuilder builder(8, 8);
        const glm::vec3 n{0, 0, facing};
        client::car::car_mesh::quad(builder,
                                    {corner(0, 0, n), corner(1, 0, n), corner(1, 1, n), corner(0, 1, n)});
        const auto mesh = std::move(builder).build();
        ASSERT_EQ(mesh.triangles.size(), 2u);
        for (const auto& t : mesh.triangles) {
            const glm::vec3 a = mesh.vertices[t.indices[0]].position,
                            b = mesh.vertices[t.indices[1]].position,
                            c = mesh.vertices[t.indices[2]].position;
            EXPECT_GT(glm::dot(glm::cross(b - a, c - a), n), 0.0f) << facing;
        }
    }
}

TEST(ShapeFaces, BoxesSpringsBootsAndDigits) {
    MeshBuilder front(64, 64), back(64, 64);
    client::car::car_mesh::box_faces_parted(front, back, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(front.indices().size(), 30u);
    EXPECT_EQ(back.indices().size(), 6u);

    MeshBuilder spring(2048, 8192);
    client::car::car_mesh::spring_faces(spring, 0.019f);
    const auto coil = std::move(spring).build();
    EXPECT_EQ(coil.triangles.size(), 96u * 8u * 2u);
    for (const auto& v : coil.vertices) EXPECT_NEAR(v.position.y, 0.0095f, 0.0095f + 1e-5f);

    MeshBuilder boot(1024, 4096);
    client::car::car_mesh::boot_faces(boot);
    EXPECT_EQ(std::move(boot).build().triangles.size(), 40u * 16u * 2u);

    MeshBuilder digit(64, 128);
    client::car::car_mesh::segment_faces(digit, {0, 0, 0}, true, 0.06f);
    EXPECT_EQ(digit.indices().size(), (8u + 12u) * 3u);
}

TEST(ShapeFaces, SkiFacesTurnToTheirHint) {
    for (const float hint : {1.0f, -1.0f}) {
        MeshBuilder builder(8, 8);
        client::car::car_mesh::ski_face(builder, {glm::vec3{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
                                        {0, hint, 0});
        const auto mesh = std::move(builder).build();
        ASSERT_EQ(mesh.triangles.size(), 2u);
        for (const auto& v : mesh.vertices) {
            EXPECT_EQ(v.normal, glm::vec3(0, hint, 0));
            EXPECT_EQ(v.tex_coord, glm::vec2(v.position.x, v.position.z));  // projected on x-z
        }
        const auto& t = mesh.triangles[0];
        const glm::vec3 a = mesh.vertices[t.indices[0]].position, b = mesh.vertices[t.indices[1]].position,
                        c = mesh.vertices[t.indices[2]].position;
        EXPECT_GT(glm::cross(b - a, c - a).y * hint, 0.0f);
    }
}

TEST(ShapeFaces, PlacementsBetweenTwoPoints) {
    const auto down = client::car::car_mesh::placement_between({0, 1, 0}, {0, -3, 0});
    EXPECT_EQ(down.rotation.x, 1.0f);
    EXPECT_EQ(down.rotation.y, 0.0f);
    EXPECT_EQ(down.rotation.z, 0.0f);
    EXPECT_EQ(down.rotation.w, -4.371139e-8f);
    EXPECT_EQ(down.length, 4.0f);

    const auto same = client::car::car_mesh::placement_between({1, 2, 3}, {1, 2, 3});
    EXPECT_EQ(same.length, 0.0001f);
    EXPECT_EQ(same.rotation, glm::quat(1, 0, 0, 0));

    const auto sideways = client::car::car_mesh::placement_between({0, 0, 0}, {2, 0, 0});
    const glm::vec3 up = sideways.rotation * glm::vec3{0, 1, 0};
    EXPECT_NEAR(up.x, 1.0f, 1e-6f);
    EXPECT_NEAR(up.y, 0.0f, 1e-6f);
}

}  // namespace
