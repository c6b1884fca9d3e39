// Reading racing line files into lines: every rule checked, every refusal a
// sentence that names the file (and the route), nothing read past a fault.

#include "game/pilot/line.hpp"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/utf8.hpp"
#include "common/whole_file.hpp"

namespace game::pilot {

namespace {

constexpr Fixed tiny_length{5.960464477539063e-8};  // 2⁻²⁴
constexpr std::size_t least_points = 33;

using Json = nlohmann::json;

// A file number through single precision, as the format stores it. A value
// that single precision cannot hold would stop the number type, so it is
// refused here first: a downloaded line must never end the program.
common::Result<Fixed> file_number(const Json& value) {
    const double d = value.get<double>();
    // At or past the midpoint above the largest single-precision value the
    // conversion would give infinity.
    if (!std::isfinite(d) || std::fabs(d) >= 3.4028235677973366e38)
        return common::fail("from_f32 of a non-finite value");
    return Fixed::from_f32(static_cast<float>(d));
}

common::Result<std::vector<Vec3>> triples(const Json& object, std::string_view key, std::string_view name) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return common::fail(fmt::format("{} has no {} array", name, key));
    std::vector<Vec3> out;
    out.reserve(found->size());
    for (const Json& entry : *found) {
        if (!entry.is_array() || entry.size() < 3 || !entry[0].is_number() || !entry[1].is_number() ||
            !entry[2].is_number())
            return common::fail(fmt::format("{}: bad {} entry {}", name, key, entry.dump()));
        Vec3 v;
        for (int k = 0; k < 3; ++k) {
            auto n = file_number(entry[static_cast<std::size_t>(k)]);
            if (!n) return std::unexpected(n.error());
            (k == 0 ? v.x : k == 1 ? v.y : v.z) = *n;
        }
        out.push_back(v);
    }
    return out;
}

common::Result<void> same_length(std::size_t got, std::size_t points, std::string_view what) {
    if (got == points) return {};
    return common::fail(fmt::format("{} ({} entries for {} points)", what, got, points));
}

}  // namespace

std::size_t Line::previous(std::size_t i) const {
    const std::size_t n = size();
    if (closed) return (i + n - 1) % n;
    return i == 0 ? 0 : i - 1;
}

std::size_t Line::next(std::size_t i) const {
    const std::size_t n = size();
    if (closed) return (i + 1) % n;
    return i + 1 < n ? i + 1 : n - 1;
}

Vec3 unit(Vec3 v) {
    const Fixed len = v.length();
    if (!(len > tiny_length)) return {};
    return {v.x / len, v.y / len, v.z / len};
}

std::uint64_t ticks_of(double secs) {
    const double t = std::round(secs * 200.0);
    if (!(t > 0.0)) return 0;
    return static_cast<std::uint64_t>(t);
}

Vec3 Line::tangent(std::size_t i) const {
    return unit(points[next(i)] - points[previous(i)]);
}

common::Result<void> Line::measure() {
    const std::size_t n = size();
    const std::size_t m = closed ? n : n - 1;
    segments.assign(m, Fixed(0.0));
    for (std::size_t i = 1; i <= m; ++i) {
        segments[i - 1] = (points[i % n] - points[i - 1]).length();
        if (!(segments[i - 1] > Fixed(0.001)))
            return common::fail(
                fmt::format("racing line points {} and {} are in the same place", i - 1, i % n));
    }
    return {};
}

std::vector<Vec3> carried_ups(std::span<const Vec3> points, bool closed) {
    const std::size_t n = points.size();
    std::vector<Vec3> ups(n);
    if (n == 0) return ups;
    const auto tangent = [&](std::size_t i) {
        const std::size_t prev = closed ? (i + n - 1) % n : (i == 0 ? 0 : i - 1);
        const std::size_t next = closed ? (i + 1) % n : (i + 1 < n ? i + 1 : n - 1);
        const Vec3 d = points[next] - points[prev];
        const Fixed len = d.length();
        if (!(len > Fixed(0.0001))) return Vec3{Fixed(0.0), Fixed(0.0), Fixed(1.0)};
        return Vec3{d.x / len, d.y / len, d.z / len};
    };
    const Vec3 t0 = tangent(0);
    Vec3 u = Vec3{Fixed(0.0), Fixed(1.0), Fixed(0.0)} - t0 * t0.y;
    if (u.length() > Fixed(0.01)) {
        u = unit(u);
    } else {
        // The first tangent is nearly vertical: the up is taken from +x.
        u = unit(Vec3{Fixed(1.0), Fixed(0.0), Fixed(0.0)} - t0 * t0.x);
    }
    ups[0] = u;
    Vec3 a = t0;
    for (std::size_t j = 1; j < n; ++j) {
        const Vec3 b = tangent(j);
        const Vec3 s = a + b;
        const Fixed s2 = s.length_squared();
        Vec3 carried = u;
        if (s2 >= Fixed(0.0001)) {
            // Two reflections carry the frame without twisting it.
            const Vec3 r = u - a * (Fixed(2.0) * u.dot(a));
            carried = r - s * ((Fixed(2.0) * s.dot(r)) / s2);
        }
        const Vec3 w = carried - b * carried.dot(b);
        const Fixed wl = w.length();
        u = wl > Fixed(0.01) ? Vec3{w.x / wl, w.y / wl, w.z / wl} : carried;
        ups[j] = u;
        a = b;
    }
    return ups;
}

common::Result<Line> Line::from_json(const Json& value, bool closed, std::string_view name) {
    if (!value.is_object()) return common::fail(fmt::format("{} has no {} array", name, "points"));
    auto points = triples(value, "points", name);
    if (!points) return std::unexpected(points.error());
    const std::size_t count = points->size();

    std::optional<std::vector<Vec3>> ups;
    if (value.contains("up")) {
        auto read = triples(value, "up", name);
        if (!read) return std::unexpected(read.error());
        if (auto ok = same_length(read->size(), count, fmt::format("{}: one up vector per point", name)); !ok)
            return std::unexpected(ok.error());
        ups = std::move(*read);
    }

    std::optional<std::vector<std::optional<Fixed>>> caps;
    if (const auto found = value.find("caps"); found != value.end()) {
        if (!found->is_array()) return common::fail(fmt::format("{}: caps is not an array", name));
        std::vector<std::optional<Fixed>> read;
        read.reserve(found->size());
        for (const Json& entry : *found) {
            if (entry.is_null()) {
                read.emplace_back();
            } else if (entry.is_number()) {
                auto n = file_number(entry);
                if (!n) return std::unexpected(n.error());
                read.emplace_back(*n);
            } else {
                return common::fail(fmt::format("{}: bad caps entry {}", name, entry.dump()));
            }
        }
        if (auto ok =
                same_length(read.size(), count, fmt::format("{}: one speed cap (or null) per point", name));
            !ok)
            return std::unexpected(ok.error());
        caps = std::move(read);
    }

    std::optional<std::vector<bool>> flown;
    if (const auto found = value.find("flown"); found != value.end()) {
        if (!found->is_array()) return common::fail(fmt::format("{}: flown is not an array", name));
        std::vector<bool> read;
        read.reserve(found->size());
        for (const Json& entry : *found) {
            if (!entry.is_boolean())
                return common::fail(fmt::format("{}: bad flown entry {}", name, entry.dump()));
            read.push_back(entry.get<bool>());
        }
        if (auto ok = same_length(read.size(), count, fmt::format("{}: one flown flag per point", name)); !ok)
            return std::unexpected(ok.error());
        flown = std::move(read);
    }

    // A closed file repeats its first point at the end.
    if (closed && count > 0) {
        points->pop_back();
        if (ups) ups->pop_back();
        if (caps) caps->pop_back();
        if (flown) flown->pop_back();
    }
    const std::size_t n = points->size();
    if (n < least_points) return common::fail(fmt::format("{} has only {} points", name, n));

    Line line;
    line.closed = closed;
    line.points = std::move(*points);
    line.ups = ups ? std::move(*ups) : carried_ups(line.points, closed);
    line.caps = caps ? std::move(*caps) : std::vector<std::optional<Fixed>>(n);
    line.flown = flown ? std::move(*flown) : std::vector<bool>(n, false);
    line.room.assign(n, Room{});
    line.racing_offsets.assign(n, Fixed(0.0));
    line.gap_pulls.assign(n, Fixed(0.0));
    line.offsets.assign(n, Fixed(0.0));
    line.grips.assign(n, Fixed(1.0));
    line.slip_factors.assign(n, Fixed(1.0));
    line.boxes.assign(n, std::nullopt);
    line.pads.assign(n, std::nullopt);
    line.launch_marks.assign(n, 0);
    line.planned.assign(n, false);
    line.corner_gains.assign(n, Fixed(0.0));
    if (auto measured = line.measure(); !measured) return std::unexpected(measured.error());
    line.sides.resize(n);
    for (std::size_t i = 0; i < n; ++i) line.sides[i] = unit(line.ups[i].cross(line.tangent(i)));
    return line;
}

common::Result<Json> line_json(std::span<const std::uint8_t> bytes, std::string_view name) {
    if (!common::is_utf8(bytes)) {
        // Name the first byte that breaks the encoding.
        std::size_t at = 0;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        while (at < text.size()) {
            const std::size_t len = common::utf8_sequence_length(text.substr(at));
            if (len == 0) break;
            at += len;
        }
        return common::fail(fmt::format("{} is not utf-8: invalid byte sequence at offset {}", name, at));
    }
    Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_discarded()) {
        // Parse again for the parser's own account of where it stopped.
        try {
            const Json again = Json::parse(bytes.begin(), bytes.end());
            (void)again;
        } catch (const Json::exception& e) {
            return common::fail(fmt::format("{} is not valid JSON: {}", name, e.what()));
        }
        return common::fail(fmt::format("{} is not valid JSON: it does not parse", name));
    }
    return parsed;
}

common::Result<Line> Line::from_bytes(std::span<const std::uint8_t> bytes, std::string_view name) {
    auto json = line_json(bytes, name);
    if (!json) return std::unexpected(json.error());
    bool closed = false;
    if (json->is_object()) {
        const auto found = json->find("closed");
        closed = found != json->end() && found->is_boolean() && found->get<bool>();
    }
    return from_json(*json, closed, name);
}

std::optional<common::Result<std::vector<RouteGuide>>> routes_beside_map(
    const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "racing_line.json";
    const auto read = common::read_whole_file(path, max_line_file_size);
    if (!read) return std::nullopt;
    const std::vector<std::uint8_t>& bytes = *read;
    const std::string label = common::lossy_utf8(path.string());

    auto json = line_json(bytes, label);
    if (!json) return std::unexpected(json.error());
    std::vector<RouteGuide> routes;
    if (!json->is_object() || !json->contains("routes")) {
        auto line = Line::from_bytes(bytes, label);
        if (!line) return std::unexpected(line.error());
        routes.push_back(RouteGuide{std::move(*line), std::string()});
        return routes;
    }
    const Json& list = (*json)["routes"];
    if (!list.is_array()) return common::fail(fmt::format("{}: routes is not an array", label));
    if (list.empty()) return common::fail(fmt::format("{} has an empty routes array", label));
    const auto closed_key = json->find("closed");
    const bool closed = closed_key != json->end() && closed_key->is_boolean() && closed_key->get<bool>();
    for (std::size_t r = 0; r < list.size(); ++r) {
        const Json& route = list[r];
        if (!route.is_object() || !route.contains("name") || !route["name"].is_string())
            return common::fail(fmt::format("{}: route {} has no name", label, r));
        std::string name = route["name"].get<std::string>();
        auto line = Line::from_json(route, closed, fmt::format("{} route {}", label, name));
        if (!line) return std::unexpected(line.error());
        routes.push_back(RouteGuide{std::move(*line), std::move(name)});
    }
    for (std::size_t r = 1; r < routes.size(); ++r)
        for (std::size_t q = 0; q < r; ++q)
            if (routes[q].name == routes[r].name)
                return common::fail(fmt::format("{} names route {} twice", label, routes[r].name));
    return routes;
}

}  // namespace game::pilot
