// The `MirrorBall` verdict: a line per measured point, one for the car's
// paint, and a summary that names the ways round the colours found agree
// with, so a broken reflection is named by how it is broken.

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/scenario/mirror_ball.hpp"

namespace client::scenario::mirror_ball {

namespace {

bool passed(const MirrorSample& s) {
    return s.found && *s.found == s.expected;
}

std::string sample_line(const MirrorSample& s) {
    const std::string seen =
        s.direct ? std::string("seen directly")
                 : fmt::format("mirrored in the ball (the capture's {} cube face)", s.cube_face);
    return fmt::format(
        "[ASSERT:{}] {}, {}, {} at pixel ({}, {}): should show {}, expected {}, found {} (rgb {} {} {})",
        passed(s) ? "PASS" : "FAIL", s.pose, s.point, seen, s.pixel_x, s.pixel_y, s.should_show,
        hue_name(s.expected), s.found ? hue_name(*s.found) : "no clear colour", s.rgb[0], s.rgb[1], s.rgb[2]);
}

float mean_along(std::span<const PaintSample> side, glm::vec3 d) {
    float sum = 0.0f;
    for (const PaintSample& p : side)
        sum += static_cast<float>(p.rgb[0]) * d.x + static_cast<float>(p.rgb[1]) * d.y +
               static_cast<float>(p.rgb[2]) * d.z;
    return sum / static_cast<float>(side.size());
}

// Whether the flanks read apart toward the walls they face, and the text.
std::pair<bool, std::string> paint_leans(std::span<const PaintSample> paint) {
    std::vector<PaintSample> left, right;
    for (const PaintSample& p : paint) {
        if (p.side > 0.0f) left.push_back(p);
        if (p.side < 0.0f) right.push_back(p);
    }
    if (left.empty() || right.empty())
        return {false,
                fmt::format("the car's white paint: {} points read on its left side and {} on its right, too "
                            "few to compare",
                            left.size(), right.size())};
    const glm::vec3 d = left.front().wall_colour - right.front().wall_colour;
    const float l = mean_along(left, d), r = mean_along(right, d), apart = l - r;
    const bool leaned = apart >= 20.0f;
    return {leaned,
            fmt::format("the car's white paint leans toward the wall each side faces: toward {} and away "
                        "from {}, the left side reads {:+} on average and the right side {:+}, {} apart "
                        "where at least {} is wanted. Left side: {}. Right side: {}",
                        left.front().wall, right.front().wall, l, r, apart, 20,
                        MirrorFacts::paint_check(left), MirrorFacts::paint_check(right))};
}

std::optional<std::optional<Hue>> prediction(const MirrorSample& s, std::size_t way) {
    for (const auto& [k, hue] : s.predictions)
        if (k == way) return hue;
    return std::nullopt;
}

}  // namespace

MirrorVerdict judge(const MirrorFacts& facts) {
    MirrorVerdict out;
    std::vector<const MirrorSample*> direct, mirrored;
    for (const MirrorSample& s : facts.samples) {
        out.lines.push_back(sample_line(s));
        (s.direct ? direct : mirrored).push_back(&s);
    }
    const auto [leaned, paint_text] = paint_leans(facts.paint);
    out.lines.push_back(fmt::format("[ASSERT:{}] {}", leaned ? "PASS" : "FAIL", paint_text));

    const auto count_passed = [](const std::vector<const MirrorSample*>& list) {
        return std::count_if(list.begin(), list.end(), [](const MirrorSample* s) { return passed(*s); });
    };
    const auto direct_passed = count_passed(direct), mirrored_passed = count_passed(mirrored);

    // Failures grouped by the cube face the reflected ray falls on.
    std::vector<std::string> face_order;
    for (const MirrorSample* s : mirrored)
        if (std::find(face_order.begin(), face_order.end(), s->cube_face) == face_order.end())
            face_order.push_back(s->cube_face);
    std::vector<std::string> faces;
    for (const std::string& face : face_order) {
        std::size_t all = 0, failed = 0;
        for (const MirrorSample* s : mirrored) {
            if (s->cube_face != face) continue;
            ++all;
            failed += passed(*s) ? 0 : 1;
        }
        if (failed) faces.push_back(fmt::format("{} of the {} points in the {} face", failed, all, face));
    }

    std::vector<std::string> agreeing;
    for (std::size_t way = 0; way < WAYS; ++way) {
        bool agrees = true;
        for (const MirrorSample* s : mirrored) {
            if (!s->found) continue;
            const auto predicted = prediction(*s, way);
            if (!predicted || (*predicted && **predicted != *s->found)) agrees = false;
        }
        if (agrees) agreeing.emplace_back(way_name(way));
    }

    std::vector<std::string> catching, uncatchable;
    for (std::size_t way = 1; way < WAYS; ++way) {
        std::size_t catches = 0;
        for (const MirrorSample* s : mirrored) {
            const auto predicted = prediction(*s, way);
            if (predicted && *predicted && **predicted != s->expected) ++catches;
        }
        catching.push_back(fmt::format("{}: {}", way_name(way), catches));
        if (catches == 0) uncatchable.emplace_back(way_name(way));
    }

    const std::string summary = fmt::format(
        "MirrorBall: {} of {} poses read. {} of {} points seen directly and {} of {} points mirrored in the "
        "ball "
        "showed the colour expected, and the white paint {} toward the wall each side faces. Mirrored points "
        "that "
        "failed, by the capture's cube face: [{}]. The ways round the colours found agree with: [{}]. Points "
        "that "
        "could catch each wrong way round: [{}]",
        facts.poses_read, 8, direct_passed, direct.size(), mirrored_passed, mirrored.size(),
        leaned ? "leaned" : "did not lean", fmt::join(faces, ", "), fmt::join(agreeing, ", "),
        fmt::join(catching, ", "));

    if (direct.empty() || mirrored.empty() || facts.poses_read <= 7) {
        out.message = summary;
    } else if (direct_passed != static_cast<std::ptrdiff_t>(direct.size())) {
        out.message =
            summary +
            ". The room seen directly did not match, so the check's own camera arithmetic is wrong and "
            "says nothing about the reflections";
    } else if (!uncatchable.empty()) {
        out.message =
            fmt::format("{}. The points could not catch: {}", summary, fmt::join(uncatchable, ", "));
    } else {
        out.passed = mirrored_passed == static_cast<std::ptrdiff_t>(mirrored.size()) && leaned;
        out.message = summary;
    }
    return out;
}

}  // namespace client::scenario::mirror_ball
