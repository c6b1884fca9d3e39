#include "client/scenario/mirror_ball.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "client/scenario/catalogue.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "common/whole_file.hpp"

namespace client::scenario::mirror_ball {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, HUES> HUE_NAMES{"RED", "YELLOW", "GREEN", "CYAN", "BLUE", "MAGENTA"};

constexpr std::array<std::string_view, WAYS> WAY_NAMES{
    "the right way round",
    "every cube face mirrored left to right in place",
    "every cube face mirrored top to bottom in place",
    "the world mirrored across X (LEFT and RIGHT swapped)",
    "the world mirrored across Z (FRONT and BACK swapped)",
    "the world upside down (TOP and DOWN swapped)",
    "the world turned a quarter round (FRONT showing LEFT)",
    "the world turned a quarter round (FRONT showing RIGHT)",
    "the world turned half round (FRONT showing BACK)",
};

std::string vector_debug(glm::vec3 v) {
    return fmt::format("[{}, {}, {}]", debug_float(v.x), debug_float(v.y), debug_float(v.z));
}

// The side of the room a face lies on, by the rounded components of its
// negated normal; none when they do not pick one axis.
std::optional<std::string> side_of(glm::vec3 normal) {
    const glm::vec3 outward = -normal;
    std::optional<std::string> side;
    int nonzero = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float rounded = std::round(outward[axis]);
        if (rounded == 0.0f) continue;
        ++nonzero;
        if (std::fabs(rounded) != 1.0f) return std::nullopt;
        side = fmt::format("game {}{}", rounded > 0.0f ? "+" : "-", "XYZ"[axis]);
    }
    if (nonzero != 1) return std::nullopt;
    return side;
}

common::Result<float> number(const json& value, const std::string& path, std::string_view key) {
    if (!value.is_number()) return common::fail(fmt::format("{}: {} is not a number", path, key));
    return static_cast<float>(value.get<double>());
}

common::Result<glm::vec3> vector(const json& object, const std::string& path, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return common::fail(fmt::format("{}: {} is not a list", path, key));
    if (found->size() != 3)
        return common::fail(fmt::format("{}: {} has {} numbers, not 3", path, key, found->size()));
    glm::vec3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto n = number((*found)[i], path, key);
        if (!n) return std::unexpected(n.error());
        out[static_cast<int>(i)] = *n;
    }
    return out;
}

common::Result<std::uint32_t> count(const json& object, const std::string& path, std::string_view key,
                                    const std::string& word) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0 ||
        found->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return common::fail(fmt::format("{}: {} has no {}", path, word, key));
    return static_cast<std::uint32_t>(found->get<std::uint64_t>());
}

common::Result<Face> face_of(const json& entry, const std::string& path) {
    Face face;
    const auto word = entry.is_object() ? entry.find("word") : entry.end();
    if (!entry.is_object() || word == entry.end() || !word->is_string())
        return common::fail(fmt::format("{}: a face has no word", path));
    face.word = word->get<std::string>();
    const auto colour = vector(entry, path, "colour");
    if (!colour) return std::unexpected(colour.error());
    face.colour = *colour;
    const auto cols = count(entry, path, "cols", face.word);
    if (!cols) return std::unexpected(cols.error());
    const auto rows = count(entry, path, "rows", face.word);
    if (!rows) return std::unexpected(rows.error());
    face.cols = *cols;
    face.rows = *rows;
    const auto grid = entry.find("grid");
    if (grid == entry.end() || !grid->is_array())
        return common::fail(fmt::format("{}: {} has no grid", path, face.word));
    for (const json& row : *grid)
        if (!row.is_string()) return common::fail("a grid row is text");
    const std::string wrong_size =
        fmt::format("{}: the {} grid is not {} by {}", path, face.word, face.cols, face.rows);
    // Every row is checked before the cells are made, so their number is
    // bounded by the text itself.
    if (grid->size() != face.rows) return common::fail(wrong_size);
    for (const json& row : *grid)
        if (row.get_ref<const std::string&>().size() != face.cols) return common::fail(wrong_size);
    face.cells.reserve(static_cast<std::size_t>(face.rows) * face.cols);
    for (auto row = grid->rbegin(); row != grid->rend(); ++row)
        for (const char c : row->get_ref<const std::string&>()) face.cells.push_back(c == '#');
    const auto hue = classify(face.colour);
    if (!hue)
        return common::fail(
            fmt::format("mirror_box.json: a face's colour {} is none of the six the check tells "
                        "apart",
                        vector_debug(face.colour)));
    face.hue = *hue;
    for (auto [key, field] : {std::pair{"origin", &face.origin}, std::pair{"across", &face.across},
                              std::pair{"up", &face.up}, std::pair{"normal", &face.normal}}) {
        const auto v = vector(entry, path, key);
        if (!v) return std::unexpected(v.error());
        *field = *v;
    }
    // Every face is described by the side it lies on, so a tilted one is
    // refused with the file rather than at the first sample.
    if (!side_of(face.normal))
        return common::fail(
            fmt::format("mirror_box.json: the {} face does not face along an axis", face.word));
    return face;
}

// The 16 directions round `d` on a cone: at 10 degrees for the ball's
// reflections, at 1.5 degrees (the offset's size) for the room seen directly.
enum class Ring { Ball, Direct };

std::array<glm::vec3, 16> ring_round(glm::vec3 d, Ring ring) {
    const glm::vec3 h = std::fabs(d.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 p1 = glm::normalize(glm::cross(d, h));
    const glm::vec3 p2 = glm::cross(d, p1);
    std::array<glm::vec3, 16> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float phi = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 16.0f;
        const glm::vec3 w = std::cos(phi) * p1 + std::sin(phi) * p2;
        out[i] = ring == Ring::Ball ? glm::normalize(0.9848077f * d + 0.1736482f * w)
                                    : glm::normalize(d + 0.02617695f * w);
    }
    return out;
}

// Whether every direction round `d` meets the same face (and, for the room
// seen directly, none of them on the lettering).
bool stable(const Room& room, glm::vec3 origin, glm::vec3 d, std::size_t face, Ring ring) {
    for (const glm::vec3& nd : ring_round(d, ring)) {
        const auto hit = room.cast(origin, nd);
        if (!hit || hit->face != face) return false;
        if (ring == Ring::Direct && hit->lettered) return false;
    }
    return true;
}

struct BallDirection {
    std::string_view name;
    float a;  // along the camera's right
    float b;  // along the camera's up
};
constexpr std::array<BallDirection, 9> BALL_DIRECTIONS{{
    {"ball centre", 0.0f, 0.0f},
    {"above the centre", 0.0f, 1.0f},
    {"below the centre", 0.0f, -1.0f},
    {"left of the centre", -1.0f, 0.0f},
    {"right of the centre", 1.0f, 0.0f},
    {"upper left", -0.7071f, 0.7071f},
    {"upper right", 0.7071f, 0.7071f},
    {"lower left", -0.7071f, -0.7071f},
    {"lower right", 0.7071f, -0.7071f},
}};
constexpr std::array<float, 6> TILTS{15.0f, 20.0f, 25.0f, 30.0f, 35.0f, 40.0f};  // degrees

struct Candidate {
    float tilt = 0.0f;
    glm::vec3 d{};
    std::size_t face = 0;
    std::pair<std::uint32_t, std::uint32_t> pixel;
    std::vector<std::pair<std::size_t, std::optional<Hue>>> predictions;
    int score = 0;
};

std::optional<Candidate> ball_candidate(const Room& room, const View& view, glm::vec3 ball,
                                        const BallDirection& dir, float tilt) {
    const float theta = glm::radians(tilt);
    const glm::vec3 n = glm::normalize(std::sin(theta) * (dir.a * view.right + dir.b * view.up) -
                                       std::cos(theta) * view.forward);
    const glm::vec3 p = ball + n;
    const glm::vec3 v = glm::normalize(p - view.eye);
    if (!(glm::dot(n, v) <= -0.3f)) return std::nullopt;
    if (blocked_by_car(room, view.eye, p)) return std::nullopt;
    const glm::vec3 d = v - 2.0f * glm::dot(v, n) * n;
    const auto hit = room.cast(p, d);
    if (!hit || hit->lettered || !stable(room, p, d, hit->face, Ring::Ball)) return std::nullopt;
    // A point on the lettering is not measured, nor one on its very edge: the
    // disc read round the pixel would take in the letter's stroke. The ring
    // of the room's direct points tells.
    if (!stable(room, p, d, hit->face, Ring::Direct)) return std::nullopt;
    const auto pixel = project(view, p);
    if (!pixel) return std::nullopt;
    Candidate c{.tilt = tilt, .d = d, .face = hit->face, .pixel = *pixel, .predictions = {}, .score = 0};
    for (std::size_t way = 0; way < WAYS; ++way) {
        const glm::vec3 dk = turned(d, way);
        const auto seen = room.cast(p, dk);
        std::optional<Hue> predicted;
        if (seen && stable(room, p, dk, seen->face, Ring::Ball)) predicted = room.faces[seen->face].hue;
        c.predictions.emplace_back(way, predicted);
        if (way != 0 && predicted && *predicted != room.faces[hit->face].hue) c.score += way == 1 ? 4 : 1;
    }
    return c;
}

void ball_points(const Room& room, const Pose& pose, const View& view, const FrameView& frame,
                 std::vector<MirrorSample>& out) {
    const glm::vec3 ball = ball_centre(room);
    for (const BallDirection& dir : BALL_DIRECTIONS) {
        std::optional<Candidate> best;
        // The centre is looked at square on; the others from 15 to 40
        // degrees round it, the best-scoring tilt kept (the first of equals).
        const bool centre = dir.a == 0.0f && dir.b == 0.0f;
        const std::vector<float> tilts =
            centre ? std::vector<float>{0.0f} : std::vector<float>(TILTS.begin(), TILTS.end());
        for (const float tilt : tilts) {
            auto c = ball_candidate(room, view, ball, dir, tilt);
            if (c && (!best || c->score > best->score)) best = std::move(c);
        }
        if (!best) continue;
        const HueRead read = read_hue(frame, best->pixel.first, best->pixel.second);
        out.push_back(MirrorSample{
            .pose = pose.description,
            .point = best->tilt == 0.0f ? std::string(dir.name)
                                        : fmt::format("{} ({} degrees round)", dir.name, best->tilt),
            .should_show = room.describe(best->face),
            .direct = false,
            .pixel_x = best->pixel.first,
            .pixel_y = best->pixel.second,
            .expected = room.faces[best->face].hue,
            .found = read.hue,
            .rgb = read.rgb,
            .cube_face = capture_face_name(best->d),
            .predictions = std::move(best->predictions),
        });
    }
}

void direct_points(const Room& room, const Pose& pose, const View& view, const FrameView& frame,
                   std::vector<MirrorSample>& out) {
    const glm::vec3 ball = ball_centre(room);
    for (const float v : {0.12f, 0.5f, 0.88f}) {
        for (const float c : {0.06f, 0.25f, 0.75f, 0.94f}) {
            const glm::vec3 d =
                glm::normalize(view.forward + (2.0f * c - 1.0f) * view.tan_half * view.aspect * view.right +
                               (1.0f - 2.0f * v) * view.tan_half * view.up);
            const float along = glm::dot(ball - view.eye, d);
            if (along > 0.0f && glm::length(ball - (view.eye + along * d)) <= 1.5f) continue;
            const auto hit = room.cast(view.eye, d);
            if (!hit || hit->lettered || !stable(room, view.eye, d, hit->face, Ring::Direct)) continue;
            const glm::vec3 point = view.eye + hit->distance * d;
            if (blocked_by_car(room, view.eye, point)) continue;
            const auto pixel = project(view, point);
            if (!pixel) continue;
            const HueRead read = read_hue(frame, pixel->first, pixel->second);
            out.push_back(MirrorSample{
                .pose = pose.description,
                .point = fmt::format("the room at {} percent across and {} percent down the picture",
                                     std::round(c * 100.0f), std::round(v * 100.0f)),
                .should_show = room.describe(hit->face),
                .direct = true,
                .pixel_x = pixel->first,
                .pixel_y = pixel->second,
                .expected = room.faces[hit->face].hue,
                .found = read.hue,
                .rgb = read.rgb,
                .cube_face = {},
                .predictions = {},
            });
        }
    }
}

// The 29 offsets of the disc read round a pixel.
template <class F>
void for_disc(F&& each) {
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (dx * dx + dy * dy <= 9) each(dx, dy);
}

glm::vec3 car_x_axis(const MirrorBox& box) {
    return box.car_rotation * glm::vec3(1.0f, 0.0f, 0.0f);
}

glm::vec3 on_flank(const MirrorBox& box, glm::vec3 local, float side) {
    return box.car_rotation * glm::vec3(side * local.x, local.y, local.z) + box.car_position;
}

void paint_spots(const MirrorBox& box, const Pose& pose, const View& view, const FrameView& frame,
                 std::vector<PaintSample>& out) {
    const Room& room = *box.room;
    const float side = *pose.side;
    const glm::vec3 facing = side * car_x_axis(box);
    std::optional<std::size_t> wall;
    for (std::size_t i = 0; i < room.faces.size() && !wall; ++i)
        if (glm::dot(room.faces[i].normal, facing) < -0.9f) wall = i;
    if (!wall) common::panic("a face of the room faces each side of the car");
    const std::size_t spots = std::min<std::size_t>(box.paint_points.size(), 3);
    for (std::size_t i = 0; i < spots; ++i) {
        const glm::vec3 local = box.paint_points[i];
        const auto pixel = project(view, on_flank(box, local, side));
        if (!pixel) continue;
        std::array<std::uint32_t, 3> sum{};
        std::uint32_t n = 0;
        for_disc([&](int dx, int dy) {
            const std::size_t at =
                (static_cast<std::size_t>(pixel->second + dy) * frame.width + pixel->first + dx) * 4;
            for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += frame.rgba[at + ch];
            ++n;
        });
        out.push_back(PaintSample{
            .name = fmt::format("{:.1f} m along the body", local.z),
            .wall = room.describe(*wall),
            .pixel_x = static_cast<std::int32_t>(pixel->first),
            .pixel_y = static_cast<std::int32_t>(pixel->second),
            .side = side,
            .wall_colour = pure_colour(room.faces[*wall].hue),
            .rgb = {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                    static_cast<std::uint8_t>(sum[2] / n)},
        });
    }
}

Pose flank_pose(const MirrorBox& box, std::string description, float side) {
    if (box.paint_points.empty()) common::panic("the car's flank has a paint point to look at");
    const glm::vec3 target = on_flank(box, box.paint_points[box.paint_points.size() / 2], side);
    return Pose{.description = std::move(description),
                .eye = target + 4.0f * side * car_x_axis(box) + glm::vec3(0.0f, 0.4f, 0.0f),
                .target = target,
                .fov = 50.0f,
                .up = {0.0f, 1.0f, 0.0f},
                .side = side};
}

}  // namespace

std::string_view hue_name(Hue hue) {
    return HUE_NAMES[static_cast<std::size_t>(hue)];
}

std::optional<Hue> classify(glm::vec3 colour) {
    const bool r = colour.r > 0.5f, g = colour.g > 0.5f, b = colour.b > 0.5f;
    if (r && !g && !b) return Hue::Red;
    if (r && g && !b) return Hue::Yellow;
    if (!r && g && !b) return Hue::Green;
    if (!r && g && b) return Hue::Cyan;
    if (!r && !g && b) return Hue::Blue;
    if (r && !g && b) return Hue::Magenta;
    return std::nullopt;
}

glm::vec3 pure_colour(Hue hue) {
    constexpr std::array<glm::vec3, HUES> colours{glm::vec3(1, 0, 0), glm::vec3(1, 1, 0), glm::vec3(0, 1, 0),
                                                  glm::vec3(0, 1, 1), glm::vec3(0, 0, 1), glm::vec3(1, 0, 1)};
    return colours[static_cast<std::size_t>(hue)];
}

std::array<std::uint8_t, 3> marking_colour(Hue hue) {
    const glm::vec3 c = pure_colour(hue);
    return {static_cast<std::uint8_t>(c.r * 255.0f), static_cast<std::uint8_t>(c.g * 255.0f),
            static_cast<std::uint8_t>(c.b * 255.0f)};
}

std::string_view way_name(std::size_t way) {
    return WAY_NAMES.at(way);
}

std::size_t capture_axis(glm::vec3 d) {
    const glm::vec3 a = glm::abs(d);
    if (a.x >= a.y && a.x >= a.z) return 0;
    if (a.y >= a.z) return 1;
    return 2;
}

std::string capture_face_name(glm::vec3 d) {
    const std::size_t axis = capture_axis(d);
    return fmt::format("{}{}", d[static_cast<int>(axis)] > 0.0f ? "+" : "-", "XYZ"[axis]);
}

glm::vec3 turned(glm::vec3 d, std::size_t way) {
    const float x = d.x, y = d.y, z = d.z;
    const std::size_t axis = capture_axis(d);
    switch (way) {
        case 0:
            return d;
        case 1:  // each face flipped left to right about its own middle
            return axis == 0 ? glm::vec3(x, y, -z) : glm::vec3(-x, y, z);
        case 2:  // each face flipped top to bottom
            return axis == 1 ? glm::vec3(x, y, -z) : glm::vec3(x, -y, z);
        case 3:
            return {-x, y, z};
        case 4:
            return {x, y, -z};
        case 5:
            return {x, -y, z};
        case 6:
            return {z, y, -x};
        case 7:
            return {-z, y, x};
        case 8:
            return {-x, y, -z};
        default:
            common::panic(fmt::format("there are {} ways round, not {}", WAYS, way + 1));
    }
}

common::Result<Room> Room::parse(std::string_view text, const std::string& path) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        return common::fail(fmt::format("{} is not valid JSON: {}", path, e.what()));
    }
    Room room;
    const auto cell = doc.is_object() ? doc.find("cell") : doc.end();
    if (cell == doc.end()) return common::fail(fmt::format("{}: {} is not a number", path, "cell"));
    const auto size = number(*cell, path, "cell");
    if (!size) return std::unexpected(size.error());
    room.cell = *size;
    const auto start = vector(doc, path, "start");
    if (!start) return std::unexpected(start.error());
    room.start = *start;
    const auto faces = doc.find("faces");
    if (faces == doc.end() || !faces->is_array()) return common::fail(fmt::format("{} has no faces", path));
    for (const json& entry : *faces) {
        auto face = face_of(entry, path);
        if (!face) return std::unexpected(face.error());
        room.faces.push_back(std::move(*face));
    }
    if (room.faces.size() != 6)
        return common::fail(fmt::format("{} has {} faces, a room has 6", path, room.faces.size()));
    return room;
}

Room Room::load(const std::filesystem::path& map_file) {
    if (!map_file.has_parent_path())
        common::panic(fmt::format("the map path {} has no folder", map_file.string()));
    const std::filesystem::path file = map_file.parent_path() / "mirror_box.json";
    // Six faces of a few cells each: a room is a few KiB.
    constexpr std::uint64_t max_room_bytes = std::uint64_t{1} << 20;
    auto text = common::read_whole_text(file, max_room_bytes);
    if (!text) common::panic(fmt::format("cannot read {}: {}", file.string(), text.error().message));
    auto room = parse(*text, file.string());
    if (!room) common::panic(room.error().message);
    return std::move(*room);
}

std::string Room::describe(std::size_t face) const {
    const Face& f = faces.at(face);
    const auto side = side_of(f.normal);
    if (!side) common::panic(fmt::format("mirror_box.json: the {} face does not face along an axis", f.word));
    return fmt::format("{} ({}, {})", f.word, *side, hue_name(f.hue));
}

std::optional<Hit> Room::cast(glm::vec3 origin, glm::vec3 direction) const {
    std::optional<Hit> held;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Face& f = faces[i];
        const float facing = glm::dot(direction, f.normal);
        if (!(facing < -1e-6f) || f.cells.empty()) continue;
        const float s = glm::dot(f.origin - origin, f.normal) / facing;
        if (!(s > 0.0f) || (held && !(s < held->distance))) continue;
        const glm::vec3 q = origin + s * direction - f.origin;
        const float col = glm::dot(q, f.across) / cell;
        const float row = glm::dot(q, f.up) / cell;
        if (!(col >= -0.001f) || !(row >= -0.001f) || col > static_cast<float>(f.cols) + 0.001f ||
            row > static_cast<float>(f.rows) + 0.001f)
            continue;
        const auto r =
            std::clamp<std::int64_t>(common::saturating_cast<std::int64_t>(std::floor(row)), 0, f.rows - 1);
        const auto c =
            std::clamp<std::int64_t>(common::saturating_cast<std::int64_t>(std::floor(col)), 0, f.cols - 1);
        held = Hit{.face = i, .lettered = f.cells[static_cast<std::size_t>(r * f.cols + c)], .distance = s};
    }
    return held;
}

glm::vec3 ball_centre(const Room& room) {
    return room.start + glm::vec3(4.0f, 3.0f, 0.0f);
}

glm::vec3 look_point(const Room& room) {
    return room.start + glm::vec3(2.0f, 1.0f, 0.0f);
}

HueRead read_hue(const FrameView& frame, std::uint32_t x, std::uint32_t y) {
    if (x < 3 || y < 3 || x + 3 >= frame.width || y + 3 >= frame.height ||
        frame.rgba.size() < static_cast<std::size_t>(frame.width) * frame.height * 4)
        common::panic(fmt::format("a colour is read 4 pixels inside the frame, not at ({}, {})", x, y));
    std::array<std::uint32_t, HUES> votes{};
    std::uint32_t read = 0;
    for_disc([&](int dx, int dy) {
        const std::size_t at = (static_cast<std::size_t>(y + dy) * frame.width + x + dx) * 4;
        ++read;
        const float r = frame.rgba[at] / 255.0f, g = frame.rgba[at + 1] / 255.0f,
                    b = frame.rgba[at + 2] / 255.0f;
        const float max = std::max({r, g, b}), min = std::min({r, g, b});
        if (max < 0.12f || (max - min) / max < 0.35f) return;
        float sixths = 0.0f;
        if (max == r) {
            sixths = std::fmod((g - b) / (max - min), 6.0f);
            if (sixths < 0.0f) sixths += 6.0f;
        } else if (max == g) {
            sixths = (b - r) / (max - min) + 2.0f;
        } else {
            sixths = (r - g) / (max - min) + 4.0f;
        }
        ++votes[static_cast<std::size_t>(common::saturating_cast<std::int64_t>(std::round(sixths)) % 6)];
    });
    HueRead out;
    std::size_t best = 0;
    for (std::size_t i = 1; i < HUES; ++i)
        if (votes[i] >= votes[best]) best = i;
    if (votes[best] * 3 >= read) out.hue = static_cast<Hue>(best);
    const std::size_t at = (static_cast<std::size_t>(y) * frame.width + x) * 4;
    out.rgb = {frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2]};
    return out;
}

void mark(std::span<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, std::int64_t x,
          std::int64_t y, Hue hue, bool white) {
    const auto ring = marking_colour(hue);
    for (std::int64_t dy = -7; dy <= 7; ++dy) {
        for (std::int64_t dx = -7; dx <= 7; ++dx) {
            const std::int64_t px = x + dx, py = y + dy, r2 = dx * dx + dy * dy;
            if (px < 0 || py < 0 || px >= width || py >= height || r2 < 17 || r2 > 49) continue;
            const std::size_t at = (static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px)) * 4;
            if (at + 4 > rgba.size()) continue;
            const std::uint8_t outer = white ? 255 : 0;
            for (std::size_t ch = 0; ch < 3; ++ch) rgba[at + ch] = r2 <= 29 ? ring[ch] : outer;
            rgba[at + 3] = 255;
        }
    }
}

View view_of(const Pose& pose, std::uint32_t width, std::uint32_t height) {
    View view;
    view.eye = pose.eye;
    view.forward = glm::normalize(pose.target - pose.eye);
    view.right = glm::normalize(glm::cross(view.forward, pose.up));
    view.up = glm::cross(view.right, view.forward);
    view.tan_half = std::tan(glm::radians(pose.fov) / 2.0f);
    view.aspect = static_cast<float>(width) / static_cast<float>(height);
    view.width = width;
    view.height = height;
    return view;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> project(const View& view, glm::vec3 point) {
    const glm::vec3 rel = point - view.eye;
    const float depth = glm::dot(rel, view.forward);
    if (!(depth > 0.0f)) return std::nullopt;
    const float x = std::floor((glm::dot(rel, view.right) / (depth * view.tan_half * view.aspect) + 1.0f) /
                               2.0f * static_cast<float>(view.width));
    const float y = std::floor((1.0f - glm::dot(rel, view.up) / (depth * view.tan_half)) / 2.0f *
                               static_cast<float>(view.height));
    // A point on the eye's plane, or one made of a missing body's planes,
    // has no pixel: non-finite coordinates never reach the conversion.
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    if (x < 4.0f || y < 4.0f || x >= static_cast<float>(view.width) - 4.0f ||
        y >= static_cast<float>(view.height) - 4.0f)
        return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
}

bool blocked_by_car(const Room& room, glm::vec3 from, glm::vec3 to) {
    const glm::vec3 centre = room.start + glm::vec3(0.0f, 1.5f, 0.0f);
    const glm::vec3 half(1.3f, 1.5f, 2.4f);
    const glm::vec3 lo = centre - half, hi = centre + half, d = to - from;
    float enter = 0.0f, leave = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(d[axis]) < 1e-9f) {
            if (from[axis] < lo[axis] || from[axis] > hi[axis]) return false;
            continue;
        }
        float t1 = (lo[axis] - from[axis]) / d[axis], t2 = (hi[axis] - from[axis]) / d[axis];
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
        if (enter > leave) return false;
    }
    return true;
}

std::pair<glm::vec3, glm::vec3> Room::box() const {
    glm::vec3 least(0.0f), most(0.0f);
    for (const Face& f : faces)
        for (int axis = 0; axis < 3; ++axis) {
            if (f.normal[axis] > 0.5f) least[axis] = f.origin[axis];
            if (f.normal[axis] < -0.5f) most[axis] = f.origin[axis];
        }
    return {least, most};
}

std::vector<glm::vec3> paint_points(std::span<const BodyPlane> planes) {
    std::vector<glm::vec3> out;
    for (const double z : {-1.0, -0.3, 0.3}) {
        double bottom = -std::numeric_limits<double>::infinity(),
               top = std::numeric_limits<double>::infinity();
        for (const BodyPlane& p : planes) {
            const double height = (p.offset - p.normal[2] * z) / p.normal[1];
            if (p.normal[1] < -0.3) bottom = std::max(bottom, height);
            if (p.normal[1] > 0.3) top = std::min(top, height);
        }
        const double y = bottom + 0.6 * (top - bottom);
        double x = std::numeric_limits<double>::infinity();
        for (const BodyPlane& p : planes)
            if (p.normal[0] > 0.3)
                x = std::min(x, (p.offset - p.normal[1] * y - p.normal[2] * z) / p.normal[0]);
        out.emplace_back(static_cast<float>(x + 0.01), static_cast<float>(y), static_cast<float>(z));
    }
    return out;
}

std::string MirrorFacts::paint_check(std::span<const PaintSample> paint) {
    std::string out;
    for (const PaintSample& p : paint)
        out += fmt::format("{}{} at pixel ({}, {}) rgb {} {} {}", out.empty() ? "" : ", ", p.name, p.pixel_x,
                           p.pixel_y, p.rgb[0], p.rgb[1], p.rgb[2]);
    return out;
}

MirrorBox::MirrorBox() {
    timeline.push_back({"mirror_opening", std::nullopt, 2.5f, false});
    for (std::uint32_t view = 0; view < 8; ++view)
        timeline.push_back({"", view, 4.5f + 2.5f * static_cast<float>(view), false});
    for (int orbit = 1; orbit <= 4; ++orbit)
        timeline.push_back({fmt::format("mirror_orbit_{}", orbit), std::nullopt,
                            21.0f + 3.0f * static_cast<float>(orbit), false});
    timeline.push_back({"mirror_top", std::nullopt, 37.0f, false});
}

Pose MirrorBox::pose(std::uint32_t index) const {
    if (index >= 8) common::panic(fmt::format("there are {} poses, not {}", 8, index + 1));
    if (!room) common::panic("the room is read when the ball is hung");
    const glm::vec3 t = ball_centre(*room);
    const float lift = 1.539091f, back = 4.228617f;
    const auto around = [&](std::string description, glm::vec3 offset) {
        return Pose{.description = std::move(description),
                    .eye = t + offset,
                    .target = t,
                    .fov = 50.0f,
                    .up = {0.0f, 1.0f, 0.0f},
                    .side = std::nullopt};
    };
    switch (index) {
        case 0:
            return around("camera looking toward FRONT (game +Z), 20 degrees down", {0.0f, lift, -back});
        case 1:
            return around("camera looking toward BACK (game -Z), 20 degrees down", {0.0f, lift, back});
        case 2:
            return around("camera looking toward LEFT (game +X), 20 degrees down", {-back, lift, 0.0f});
        case 3:
            return around("camera looking toward RIGHT (game -X), 20 degrees down", {back, lift, 0.0f});
        case 4: {
            Pose down = around("camera looking straight down (game -Y)", {0.0f, 4.5f, 0.0f});
            down.up = {0.0f, 0.0f, 1.0f};
            return down;
        }
        case 5: {
            Pose up = around("camera looking straight up (game +Y)", {});
            up.eye = {t.x, 0.4f, t.z};
            up.up = {0.0f, 0.0f, 1.0f};
            return up;
        }
        case 6:
            return flank_pose(*this, "camera square to the car's left side, from LEFT (game +X)", 1.0f);
        default:
            return flank_pose(*this, "camera square to the car's right side, from RIGHT (game -X)", -1.0f);
    }
}

std::optional<CameraOverride> MirrorBox::camera(float a) const {
    if (!room || done(a)) return std::nullopt;
    const glm::vec3 l = look_point(*room);
    if (a < 3.0f) return CameraOverride{.eye = l + glm::vec3(-6.211067f, 4.0f, -9.078691f), .target = l};
    if (a < 23.0f) {
        const Pose p =
            pose(std::min<std::uint32_t>(common::saturating_cast<std::uint32_t>((a - 3.0f) / 2.5f), 7));
        return CameraOverride{.eye = p.eye, .target = p.target, .fov = p.fov, .up = p.up};
    }
    if (a < 35.0f) {
        const float phi = (a - 23.0f) * 2.0f * std::numbers::pi_v<float> / 12.0f;
        return CameraOverride{.eye = l + glm::vec3(8.0f * std::sin(phi), 3.0f, -8.0f * std::cos(phi)),
                              .target = l};
    }
    return CameraOverride{
        .eye = l + glm::vec3(0.0f, 14.0f, 0.0f), .target = l, .fov = 50.0f, .up = {0.0f, 0.0f, 1.0f}};
}

float MirrorBox::clock(float since_hung) {
    const float a = since_hung - held;
    const auto next =
        std::find_if(timeline.begin(), timeline.end(), [](const WantedFrame& w) { return !w.taken; });
    if (next == timeline.end() || a < next->at + 1.0f) return a;
    held = since_hung - next->at;
    return next->at;
}

std::optional<WantedFrame> MirrorBox::take_due(float a, std::optional<float> drawn_at) {
    for (WantedFrame& wanted : timeline) {
        if (wanted.taken || !(wanted.at <= a && a < wanted.at + 1.0f)) continue;
        if (!drawn_at || !(*drawn_at >= wanted.at - 1.5f && *drawn_at < wanted.at + 1.0f))
            return std::nullopt;
        wanted.taken = true;
        return wanted;
    }
    return std::nullopt;
}

Measured MirrorBox::measure(std::uint32_t index, const FrameView& frame) const {
    const Pose p = pose(index);
    const View view = view_of(p, frame.width, frame.height);
    Measured out;
    if (index < 6) {
        ball_points(*room, p, view, frame, out.samples);
    } else {
        paint_spots(*this, p, view, frame, out.paint);
    }
    direct_points(*room, p, view, frame, out.samples);
    out.marked.assign(frame.rgba.begin(), frame.rgba.end());
    for (const MirrorSample& s : out.samples)
        mark(out.marked, frame.width, frame.height, s.pixel_x, s.pixel_y, s.expected, s.found == s.expected);
    for (const PaintSample& s : out.paint)
        mark(out.marked, frame.width, frame.height, s.pixel_x, s.pixel_y,
             classify(s.wall_colour).value_or(Hue::Red), true);
    return out;
}

std::string view_picture_name(std::uint32_t index) {
    return fmt::format("mirror_pose_{}.png", index + 1);
}

}  // namespace client::scenario::mirror_ball
