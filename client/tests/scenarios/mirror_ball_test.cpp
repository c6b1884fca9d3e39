// The mirror box rig without a GPU: the room file and its refusals, the
// colour reading, the ray cast, the timeline, and whole views measured on
// frames traced here from the committed room, once the right way round and
// once with the capture mirrored across X, judged by the `MirrorBall` verdict.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "client/scenario/check.hpp"
#include "client/scenario/mirror_ball.hpp"
#include "common/panic.hpp"
#include "common/tests/support/source_dir.hpp"

namespace client::scenario::mirror_ball {
namespace mirror_ball_test {

const std::string ROOM_PATH = "data/maps/mirror_box/mirror_box.json";

std::string committed_text() {
    std::ifstream in(std::filesystem::path(VELARKIN_SOURCE_DIR) / ROOM_PATH, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Room& committed_room() {
    static const Room room = [] {
        auto parsed = Room::parse(committed_text(), ROOM_PATH);
        if (!parsed) common::panic(parsed.error().message);
        return std::move(*parsed);
    }();
    return room;
}

TEST(MirrorRoom, TheCommittedRoomHasSixFacesEachOnItsOwnSide) {
    const Room& room = committed_room();
    ASSERT_EQ(room.faces.size(), 6u);
    std::vector<std::string> described;
    for (std::size_t i = 0; i < room.faces.size(); ++i) described.push_back(room.describe(i));
    EXPECT_EQ(described, (std::vector<std::string>{"RED (game +X, RED)", "CYAN (game -X, CYAN)",
                                                   "GREEN (game +Y, GREEN)", "MAGENTA (game -Y, MAGENTA)",
                                                   "BLUE (game +Z, BLUE)", "YELLOW (game -Z, YELLOW)"}));
    // The grid's bottom row is the text's last: the word sits in the middle
    // rows, the bottom row is bare.
    const Face& red = room.faces[0];
    EXPECT_EQ(red.cells.size(), std::size_t{50} * 42);
    EXPECT_FALSE(red.cells[0]);
    EXPECT_EQ(room.cell, 0.4f);
}

// The box the ball's reflection is read in is the room's inside: the map's
// own bounds, each wall on its axis whatever the faces' order.
TEST(MirrorRoom, TheRoomsBoxIsBoundedByItsSixWalls) {
    Room room = committed_room();
    const auto [least, most] = room.box();
    EXPECT_EQ(least, glm::vec3(-20.0f, 0.0f, -10.0f));
    EXPECT_EQ(most, glm::vec3(12.0f, 16.8f, 10.0f));
    std::reverse(room.faces.begin(), room.faces.end());
    EXPECT_EQ(room.box(), std::pair(least, most));
}

TEST(MirrorRoom, LoadingStopsAtEachFaultWithItsSentence) {
    struct Case {
        const char* what;
        void (*change)(nlohmann::json&);
        std::string message;
    };
    const std::string p = ROOM_PATH;
    const std::vector<Case> cases{
        {"five faces", [](nlohmann::json& j) { j["faces"].erase(5); }, p + " has 5 faces, a room has 6"},
        {"a grid row a byte too long",
         [](nlohmann::json& j) {
             j["faces"][1]["grid"][3] = j["faces"][1]["grid"][3].get<std::string>() + ".";
         },
         p + ": the CYAN grid is not 50 by 42"},
        {"a grid row short", [](nlohmann::json& j) { j["faces"][1]["grid"].erase(0); },
         p + ": the CYAN grid is not 50 by 42"},
        {"a white face",
         [](nlohmann::json& j) {
             j["faces"][2]["colour"] = {1.0, 0.9, 0.6};
         },
         "mirror_box.json: a face's colour [1.0, 0.9, 0.6] is none of the six the check tells apart"},
        {"a tilted normal",
         [](nlohmann::json& j) {
             j["faces"][4]["normal"] = {0.7071, 0.0, -0.7071};
         },
         "mirror_box.json: the BLUE face does not face along an axis"},
        {"a grid row not text", [](nlohmann::json& j) { j["faces"][0]["grid"][0] = 7; },
         "a grid row is text"},
        {"no word", [](nlohmann::json& j) { j["faces"][0].erase("word"); }, p + ": a face has no word"},
        {"negative cols", [](nlohmann::json& j) { j["faces"][0]["cols"] = -1; }, p + ": RED has no cols"},
        {"a vector of two",
         [](nlohmann::json& j) {
             j["start"] = {0.0, 1.0};
         },
         p + ": start has 2 numbers, not 3"},
        {"a vector word", [](nlohmann::json& j) { j["faces"][3]["up"][1] = "up"; },
         p + ": up is not a number"},
        {"cell text", [](nlohmann::json& j) { j["cell"] = "0.4"; }, p + ": cell is not a number"},
        {"no faces", [](nlohmann::json& j) { j.erase("faces"); }, p + " has no faces"},
    };
    for (const Case& c : cases) {
        nlohmann::json j = nlohmann::json::parse(committed_text());
        c.change(j);
        const auto room = Room::parse(j.dump(), p);
        ASSERT_FALSE(room) << c.what;
        EXPECT_EQ(room.error().message, c.message) << c.what;
    }
    const auto broken = Room::parse("{\"cell\": 0.4,", p);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with(p + " is not valid JSON: ")) << broken.error().message;
}

TEST(MirrorRoom, LoadReadsTheFileBesideTheMapAndStopsWithoutOne) {
    const auto room = Room::load(std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/maps/mirror_box/map.glb");
    EXPECT_EQ(room.faces.size(), 6u);
    common::PanicCatcher catcher;
    EXPECT_THROW(Room::load("map.glb"), common::PanicCaught);
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "no_mirror_box_here" / "map.glb";
    try {
        Room::load(missing);
        ADD_FAILURE() << "a missing room file is read";
    } catch (const common::PanicCaught& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("cannot read " +
                                                      (missing.parent_path() / "mirror_box.json").string()))
            << e.what();
    }
}

TEST(MirrorRoom, RaysMeetFacesFromInsideOnlyAndTheNearestWins) {
    const Room& room = committed_room();
    struct Case {
        const char* what;
        glm::vec3 origin;
        glm::vec3 direction;
        std::optional<std::size_t> face;
    };
    const std::vector<Case> cases{
        {"toward the RED wall", {0, 5, 0}, {1, 0, 0}, 0},
        {"toward the ceiling", {0, 5, 0}, {0, 1, 0}, 2},
        {"toward a corner, the nearer face", {0, 5, 0}, glm::normalize(glm::vec3(1, 0, 0.5f)), 0},
        // Along the floor's plane: the floor is never met, the far wall is.
        {"along the floor", {0, 0, 0}, {1, 0, 0}, 0},
        // From behind the RED wall, going on outward: nothing.
        {"behind a face", {13, 5, 0}, {1, 0, 0}, std::nullopt},
        {"from outside inward meets nothing but the far wall", {13, 5, 0}, {-1, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        const auto hit = room.cast(c.origin, c.direction);
        ASSERT_EQ(hit.has_value(), c.face.has_value()) << c.what;
        if (hit) {
            EXPECT_EQ(hit->face, *c.face) << c.what;
        }
    }
    // Along the floor from its own plane: the floor itself is skipped even
    // though the ray starts on it.
    const auto grazing = room.cast({0, 0, 0}, glm::normalize(glm::vec3(0, -1e-7f, 1)));
    ASSERT_TRUE(grazing);
    EXPECT_EQ(grazing->face, 4u);
    // The top left of the R on the RED wall is lettered, the wall's corner
    // is not.
    const auto on_word =
        room.cast({0, 5, 0}, glm::normalize(glm::vec3(12, 9.8f, -3.4f) - glm::vec3(0, 5, 0)));
    ASSERT_TRUE(on_word);
    EXPECT_TRUE(on_word->lettered);
    const auto bare = room.cast({0, 1, 0}, glm::normalize(glm::vec3(12, 1, -9.5f) - glm::vec3(0, 1, 0)));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->lettered);
}

// A frame of one colour with a disc of others round (20, 20).
std::vector<std::uint8_t> disc_frame(std::vector<std::array<std::uint8_t, 3>> disc,
                                     std::array<std::uint8_t, 3> rest) {
    std::vector<std::uint8_t> rgba(40 * 40 * 4, 255);
    for (std::size_t i = 0; i < 40 * 40; ++i)
        for (std::size_t ch = 0; ch < 3; ++ch) rgba[i * 4 + ch] = rest[ch];
    std::size_t next = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (dx * dx + dy * dy <= 9 && next < disc.size()) {
                const std::size_t at = ((20 + dy) * 40 + 20 + dx) * 4;
                for (std::size_t ch = 0; ch < 3; ++ch) rgba[at + ch] = disc[next][ch];
                ++next;
            }
    return rgba;
}

std::vector<std::array<std::uint8_t, 3>> of(std::size_t n, std::array<std::uint8_t, 3> colour) {
    return std::vector<std::array<std::uint8_t, 3>>(n, colour);
}

std::vector<std::array<std::uint8_t, 3>> operator+(std::vector<std::array<std::uint8_t, 3>> a,
                                                   const std::vector<std::array<std::uint8_t, 3>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MirrorReadHue, AThirdOfTheDiscDecidesAndTiesGoToTheLaterHue) {
    const std::array<std::uint8_t, 3> red{230, 20, 10}, magenta{200, 30, 210}, grey{128, 128, 128},
        dark{20, 0, 0}, cyan{10, 200, 220};
    struct Case {
        const char* what;
        std::vector<std::array<std::uint8_t, 3>> disc;
        std::optional<Hue> hue;
    };
    const std::vector<Case> cases{
        {"10 red and 19 grey", of(10, red) + of(19, grey), Hue::Red},
        {"9 red and 20 grey", of(9, red) + of(20, grey), std::nullopt},
        {"10 red, 10 magenta, 9 grey: the later hue", of(10, red) + of(10, magenta) + of(9, grey),
         Hue::Magenta},
        {"dark red does not vote", of(20, dark) + of(9, red), std::nullopt},
        {"all cyan", of(29, cyan), Hue::Cyan},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> rgba = disc_frame(c.disc, grey);
        const HueRead read = read_hue({rgba, 40, 40}, 20, 20);
        EXPECT_EQ(read.hue, c.hue) << c.what;
        // The centre pixel's own bytes come back: the 15th of the disc.
        EXPECT_EQ(read.rgb, c.disc[14]) << c.what;
    }
}

TEST(MirrorMark, RingsLeaveTheReadDiscAndDrawInsideThePictureOnly) {
    std::vector<std::uint8_t> rgba(20 * 20 * 4, 7);
    mark(rgba, 20, 20, 2, 10, Hue::Green, false);
    const auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 20 + x) * 4;
        return std::array<std::uint8_t, 4>{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    };
    EXPECT_EQ(at(2, 10), (std::array<std::uint8_t, 4>{7, 7, 7, 7}));      // the centre
    EXPECT_EQ(at(6, 11), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));  // 17 away: inner ring
    EXPECT_EQ(at(8, 10), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));    // 36 away: outer, black
    EXPECT_EQ(at(2, 18), (std::array<std::uint8_t, 4>{7, 7, 7, 7}));      // 64 away: untouched
}

TEST(MirrorTimeline, EachFrameIsTakenOnceInsideItsSecond) {
    struct Case {
        const char* what;
        std::vector<float> updates;  // s after the hanging
        std::vector<std::string> taken;
    };
    const auto name = [](const WantedFrame& w) {
        return w.view ? "view " + std::to_string(*w.view) : w.photo;
    };
    const std::vector<Case> cases{
        {"the 4.5 s view at 5.49 s", {5.49f}, {"view 0"}},
        {"skipped at 5.5 s for good", {5.5f, 6.0f, 7.2f}, {"view 1"}},
        {"two updates in one window", {4.6f, 5.0f}, {"view 0"}},
        {"exactly at the start of the window", {2.5f, 4.5f}, {"mirror_opening", "view 0"}},
        {"the whole run at 0.25 s steps", {}, {}},
    };
    for (const Case& c : cases) {
        MirrorBox box;
        std::vector<float> updates = c.updates;
        std::vector<std::string> wanted = c.taken;
        if (updates.empty()) {
            for (float a = 0.0f; a < 40.0f; a += 0.25f) updates.push_back(a);
            wanted = {"mirror_opening", "view 0",         "view 1",         "view 2",    "view 3",
                      "view 4",         "view 5",         "view 6",         "view 7",    "mirror_orbit_1",
                      "mirror_orbit_2", "mirror_orbit_3", "mirror_orbit_4", "mirror_top"};
        }
        std::vector<std::string> taken;
        for (const float a : updates)
            if (const auto w = box.take_due(a, a)) taken.push_back(name(*w));
        EXPECT_EQ(taken, wanted) << c.what;
    }
    // A slow frame: what is on screen was drawn before the view's pose.
    struct Slow {
        const char* what;
        std::vector<std::pair<float, std::optional<float>>> updates;  // (now, drawn at)
        std::vector<std::string> taken;
    };
    const std::vector<Slow> slow{
        {"waits for a frame of its pose", {{4.6f, 2.9f}, {5.2f, 3.0f}}, {"view 0"}},
        {"nothing drawn yet", {{4.6f, std::nullopt}, {5.0f, 4.9f}}, {"view 0"}},
        {"stale through its window: skipped", {{4.6f, 2.9f}, {5.4f, 2.9f}, {7.1f, 7.0f}}, {"view 1"}},
    };
    for (const Slow& c : slow) {
        MirrorBox box;
        std::vector<std::string> taken;
        for (const auto& [a, drawn] : c.updates)
            if (const auto w = box.take_due(a, drawn)) taken.push_back(name(*w));
        EXPECT_EQ(taken, c.taken) << c.what;
    }
    // The rig's clock stands at a wanted frame that a slow frame would skip:
    // frames of 2.2 s each (updates at that pace, each drawing with the
    // rig's clock of the update before) take every frame the timeline wants,
    // in order, each while its own pose is on screen.
    {
        MirrorBox box;
        std::vector<std::string> taken;
        std::optional<float> drawn;
        float last = 0.0f;
        for (float since = 0.0f; since < 400.0f && !MirrorBox::done(last); since += 2.2f) {
            const float a = box.clock(since);
            if (const auto w = box.take_due(a, drawn)) {
                taken.push_back(name(*w));
                EXPECT_GE(a, w->at) << name(*w);
                EXPECT_LT(a, w->at + 1.0f) << name(*w);
            }
            drawn = a;
            last = a;
        }
        EXPECT_EQ(taken, (std::vector<std::string>{"mirror_opening", "view 0", "view 1", "view 2", "view 3",
                                                   "view 4", "view 5", "view 6", "view 7", "mirror_orbit_1",
                                                   "mirror_orbit_2", "mirror_orbit_3", "mirror_orbit_4",
                                                   "mirror_top"}));
        EXPECT_TRUE(MirrorBox::done(last)) << "done once all are taken";
    }
    {
        // At full pace it never stands: the clock is the time since.
        MirrorBox box;
        for (float since = 0.0f; since < 40.0f; since += 0.25f) {
            EXPECT_FLOAT_EQ(box.clock(since), since);
            box.take_due(since, since);
        }
        // A frame drawn past a view's window, before the clock stood, shows another pose.
        MirrorBox late;
        EXPECT_FALSE(late.take_due(2.5f, 3.6f));
        EXPECT_TRUE(late.take_due(2.6f, 2.5f));
    }
    EXPECT_FALSE(MirrorBox::done(37.99f));
    EXPECT_TRUE(MirrorBox::done(38.0f));
    EXPECT_EQ(view_picture_name(0), "mirror_pose_1.png");
    EXPECT_EQ(view_picture_name(7), "mirror_pose_8.png");
}

TEST(MirrorTimeline, TheChoreographyHandsTheCameraBackAt38Seconds) {
    MirrorBox box;
    EXPECT_FALSE(box.camera(1.0f)) << "nothing to look at before the room is read";
    box.room = committed_room();
    box.paint_points = {{0.91f, 0.9f, -1.0f}, {0.91f, 0.9f, -0.3f}, {0.91f, 0.9f, 0.3f}};
    const glm::vec3 l = look_point(*box.room);
    EXPECT_EQ(box.camera(0.0f)->eye, l + glm::vec3(-6.211067f, 4.0f, -9.078691f));
    EXPECT_EQ(box.camera(4.0f)->eye, box.pose(0).eye);
    EXPECT_EQ(box.camera(22.9f)->eye, box.pose(7).eye);
    EXPECT_NEAR(box.camera(26.0f)->eye.x, l.x + 8.0f, 1e-4f);  // a quarter round the orbit
    EXPECT_EQ(box.camera(36.0f)->up, glm::vec3(0, 0, 1));
    EXPECT_FALSE(box.camera(38.0f));
    common::PanicCatcher catcher;
    EXPECT_THROW(box.pose(8), common::PanicCaught);
}

TEST(MirrorProjection, PointsNearTheEdgeOnTheEyesPlaneOrNotFiniteHaveNoPixel) {
    const View view = view_of({.description = "",
                               .eye = {0, 0, 0},
                               .target = {0, 0, 1},
                               .fov = 50.0f,
                               .up = {0, 1, 0},
                               .side = std::nullopt},
                              100, 80);
    struct Case {
        const char* what;
        glm::vec3 point;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> pixel;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float edge = std::tan(glm::radians(25.0f)) * 100.0f / 80.0f;  // x at the right edge, 1 m ahead
    const std::vector<Case> cases{
        {"straight ahead", {0, 0, 1}, std::pair<std::uint32_t, std::uint32_t>{50, 40}},
        {"behind the eye", {0, 0, -1}, std::nullopt},
        {"on the eye's plane", {1, 0, 0}, std::nullopt},
        {"not a number", {nan, 0, 1}, std::nullopt},
        // The camera's right is the world's -X here.
        {"3 pixels from the left edge", {edge * 0.93f, 0, 1}, std::nullopt},
        {"5 pixels from the left edge", {edge * 0.89f, 0, 1}, std::pair<std::uint32_t, std::uint32_t>{5, 40}},
    };
    for (const Case& c : cases) EXPECT_EQ(project(view, c.point), c.pixel) << c.what;
    // A body without planes gives points of no number, which never project.
    for (const glm::vec3& p : paint_points({})) EXPECT_FALSE(project(view, p));
}

// The traced car: a white body that takes a fifth of the colour of the wall
// each side faces, as the paint does with the capture.
constexpr glm::vec3 BODY_HALF{0.9f, 0.5f, 2.2f};
constexpr glm::vec3 BODY_CENTRE{0.0f, 0.8f, 0.0f};

std::vector<BodyPlane> body_planes() {
    std::vector<BodyPlane> planes;
    for (int axis = 0; axis < 3; ++axis)
        for (const double sign : {1.0, -1.0}) {
            BodyPlane p;
            p.normal[static_cast<std::size_t>(axis)] = sign;
            p.offset = BODY_HALF[axis] + sign * BODY_CENTRE[axis];
            planes.push_back(p);
        }
    return planes;
}

std::optional<float> hit_body(glm::vec3 o, glm::vec3 d) {
    float enter = 0.0f, leave = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
        float t1 = (BODY_CENTRE[a] - BODY_HALF[a] - o[a]) / d[a],
              t2 = (BODY_CENTRE[a] + BODY_HALF[a] - o[a]) / d[a];
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
    }
    if (enter > leave || enter <= 0.0f) return std::nullopt;
    return enter;
}

glm::vec3 room_colour(const Room& room, glm::vec3 o, glm::vec3 d) {
    const auto hit = room.cast(o, d);
    if (!hit || hit->lettered) return {0, 0, 0};
    return room.faces[hit->face].colour;
}

// The frame a renderer would draw of `pose`: the room's faces, the ball
// showing the room through a capture turned `way` round, and the car.
std::vector<std::uint8_t> trace(const Room& room, const Pose& pose, std::uint32_t w, std::uint32_t h,
                                std::size_t way) {
    const View view = view_of(pose, w, h);
    const glm::vec3 ball = ball_centre(room);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 255);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const float sx = (2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(w) - 1.0f) *
                             view.tan_half * view.aspect;
            const float sy =
                (1.0f - 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(h)) * view.tan_half;
            const glm::vec3 d = glm::normalize(view.forward + sx * view.right + sy * view.up);
            const glm::vec3 to_ball = view.eye - ball;
            const float b = glm::dot(to_ball, d), c = glm::dot(to_ball, to_ball) - 1.0f, disc = b * b - c;
            std::optional<float> sphere;
            if (disc >= 0.0f && -b - std::sqrt(disc) > 0.0f) sphere = -b - std::sqrt(disc);
            const auto body = hit_body(view.eye - room.start, d);
            glm::vec3 colour;
            if (sphere && (!body || *sphere < *body)) {
                const glm::vec3 p = view.eye + *sphere * d;
                const glm::vec3 n = glm::normalize(p - ball);
                colour = room_colour(room, p, turned(d - 2.0f * glm::dot(d, n) * n, way));
            } else if (body) {
                const glm::vec3 local = view.eye - room.start + *body * d - BODY_CENTRE;
                const glm::vec3 q = glm::abs(local / BODY_HALF);
                const int axis = q.x >= q.y && q.x >= q.z ? 0 : (q.y >= q.z ? 1 : 2);
                glm::vec3 n(0.0f);
                n[axis] = local[axis] > 0.0f ? 1.0f : -1.0f;
                colour = 0.8f * glm::vec3(1.0f) + 0.2f * room_colour(room, view.eye + *body * d, n);
            } else {
                colour = room_colour(room, view.eye, d);
            }
            const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
            for (int ch = 0; ch < 3; ++ch)
                rgba[at + static_cast<std::size_t>(ch)] =
                    static_cast<std::uint8_t>(std::lround(colour[ch] * 255.0f));
        }
    }
    return rgba;
}

MirrorBox hung_box() {
    MirrorBox box;
    box.room = committed_room();
    box.paint_points = paint_points(body_planes());
    box.car_position = box.room->start;
    box.hung_at = 0.0f;
    return box;
}

// Every view of the timeline measured on traced frames of `way`.
MirrorFacts traced_facts(std::size_t way) {
    const MirrorBox box = hung_box();
    MirrorFacts facts;
    for (std::uint32_t view = 0; view < 8; ++view) {
        const std::vector<std::uint8_t> frame = trace(*box.room, box.pose(view), 480, 270, way);
        Measured m = box.measure(view, {frame, 480, 270});
        EXPECT_EQ(m.marked.size(), frame.size());
        facts.samples.insert(facts.samples.end(), m.samples.begin(), m.samples.end());
        facts.paint.insert(facts.paint.end(), m.paint.begin(), m.paint.end());
        ++facts.poses_read;
    }
    return facts;
}

const MirrorFacts& right_way_round() {
    static const MirrorFacts facts = traced_facts(0);
    return facts;
}

TEST(MirrorMeasure, PaintPointsSitOnTheLeftFlankAtThreeFifthsOfItsHeight) {
    const std::vector<glm::vec3> points = paint_points(body_planes());
    ASSERT_EQ(points.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(points[i].x, 0.91f, 1e-6f);
        EXPECT_NEAR(points[i].y, 0.3f + 0.6f * 1.0f, 1e-6f);
    }
    EXPECT_EQ(points[0].z, -1.0f);
    EXPECT_EQ(points[2].z, 0.3f);
}

TEST(MirrorMeasure, TracedTheRightWayRoundEveryPointShowsItsFace) {
    const MirrorFacts& facts = right_way_round();
    std::size_t mirrored = 0, direct = 0, centres = 0;
    for (const MirrorSample& s : facts.samples) {
        EXPECT_EQ(s.found, s.expected)
            << s.pose << ", " << s.point << " at " << s.pixel_x << ", " << s.pixel_y;
        (s.direct ? direct : mirrored) += 1;
        if (s.point == "ball centre") ++centres;
        if (!s.direct) {
            EXPECT_EQ(s.predictions.size(), WAYS);
            EXPECT_FALSE(s.cube_face.empty());
        }
        EXPECT_TRUE(s.point == "ball centre" || s.direct || s.point.ends_with(" degrees round)")) << s.point;
    }
    EXPECT_GE(mirrored, 30u);
    EXPECT_GE(direct, 30u);
    EXPECT_LE(centres, 6u) << "one centre sample a view at most";
    ASSERT_EQ(facts.paint.size(), 6u);
    EXPECT_EQ(facts.paint[0].name, "-1.0 m along the body");
    EXPECT_EQ(facts.paint[0].wall, "RED (game +X, RED)");
    EXPECT_EQ(facts.paint[3].wall, "CYAN (game -X, CYAN)");

    const MirrorVerdict v = judge(facts);
    EXPECT_TRUE(v.passed) << v.message;
    EXPECT_TRUE(v.message.starts_with("MirrorBall: 8 of 8 poses read. ")) << v.message;
    EXPECT_NE(v.message.find("The ways round the colours found agree with: [the right way round]."),
              std::string::npos)
        << v.message;
    EXPECT_NE(v.message.find("the white paint leaned toward"), std::string::npos) << v.message;
    EXPECT_EQ(v.lines.size(), facts.samples.size() + 1);
}

TEST(MirrorMeasure, ACaptureMirroredAcrossXFailsAndAgreesWithThatWayOnly) {
    const MirrorFacts facts = traced_facts(3);
    const MirrorVerdict v = judge(facts);
    EXPECT_FALSE(v.passed);
    EXPECT_NE(
        v.message.find("The ways round the colours found agree with: [the world mirrored across X (LEFT and "
                       "RIGHT swapped)]."),
        std::string::npos)
        << v.message;
    for (const MirrorSample& s : facts.samples)
        if (s.direct) {
            EXPECT_EQ(s.found, s.expected) << "the room seen directly is not the capture";
        }
}

TEST(MirrorVerdictTest, JudgesPassFailTooFewAndUncatchable) {
    MirrorFacts too_few = right_way_round();
    too_few.poses_read = 7;
    MirrorFacts direct_wrong = right_way_round();
    for (MirrorSample& s : direct_wrong.samples)
        if (s.direct) {
            s.found = std::nullopt;
            break;
        }
    // One mirrored point, whose every way predicts its own colour: no wrong
    // way can be caught.
    MirrorFacts one_point;
    one_point.poses_read = 8;
    one_point.paint = right_way_round().paint;
    bool kept = false;
    for (const MirrorSample& s : right_way_round().samples) {
        if (!s.direct && kept) continue;
        one_point.samples.push_back(s);
        if (s.direct) continue;
        kept = true;
        for (auto& [way, hue] : one_point.samples.back().predictions) hue = s.expected;
    }
    MirrorFacts no_paint = right_way_round();
    no_paint.paint.resize(3);

    struct Case {
        const char* what;
        const MirrorFacts* facts;
        bool passed;
        std::string ends;
    };
    const std::vector<Case> cases{
        {"seven poses", &too_few, false, "]"},
        {"the room seen directly wrong", &direct_wrong, false,
         ". The room seen directly did not match, so the check's own camera arithmetic is wrong and says "
         "nothing "
         "about the reflections"},
        {"a wrong way no point can catch", &one_point, false,
         "the world turned half round (FRONT showing BACK)"},
        {"one flank read", &no_paint, false, "]"},
        {"all read the right way round", &right_way_round(), true, "]"},
    };
    for (const Case& c : cases) {
        const MirrorVerdict v = judge(*c.facts);
        EXPECT_EQ(v.passed, c.passed) << c.what << ": " << v.message;
        EXPECT_TRUE(v.message.ends_with(c.ends)) << c.what << ": " << v.message;
    }
    EXPECT_TRUE(judge(too_few).message.starts_with("MirrorBall: 7 of 8 poses read."));
    EXPECT_NE(judge(one_point).message.find(". The points could not catch: "), std::string::npos);
    EXPECT_NE(judge(no_paint).lines.back().find(
                  "3 points read on its left side and 0 on its right, too few to compare"),
              std::string::npos)
        << judge(no_paint).lines.back();
}

TEST(MirrorVerdictTest, TheScenarioCheckPrintsEveryPointBeforeTheMirrorBallLine) {
    ScenarioFacts facts;
    facts.mirror = right_way_round();
    game::race::RunState run;
    const Judged judged = client::scenario::judge({plain(AssertionKind::MirrorBall)}, facts, &run);
    ASSERT_EQ(judged.lines.size(), facts.mirror.samples.size() + 3);
    const MirrorSample& first = facts.mirror.samples.front();
    EXPECT_EQ(judged.lines.front(),
              "[ASSERT:PASS] " + first.pose + ", " + first.point + ", mirrored in the ball (the capture's " +
                  first.cube_face + " cube face) at pixel (" + std::to_string(first.pixel_x) + ", " +
                  std::to_string(first.pixel_y) + "): should show " + first.should_show + ", expected " +
                  std::string(hue_name(first.expected)) + ", found " + std::string(hue_name(first.expected)) +
                  " (rgb " + std::to_string(first.rgb[0]) + " " + std::to_string(first.rgb[1]) + " " +
                  std::to_string(first.rgb[2]) + ")");
    EXPECT_TRUE(
        judged.lines[judged.lines.size() - 3].starts_with("[ASSERT:PASS] the car's white paint leans"));
    EXPECT_TRUE(
        judged.lines[judged.lines.size() - 2].starts_with("[ASSERT:PASS] MirrorBall: 8 of 8 poses read."));
    EXPECT_EQ(judged.lines.back(), "[RESULT] PASS");
}

}  // namespace mirror_ball_test
}  // namespace client::scenario::mirror_ball
