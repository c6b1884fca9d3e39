#include "game/scenery/life.hpp"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "common/text.hpp"
#include "game/scenery/scene_settings.hpp"
#include "game/scenery/world.hpp"
#include "game/track/node_matrix.hpp"

namespace game::scenery {

std::string_view variant_name(Craft craft) {
    static constexpr std::array<std::string_view, 4> names{"Helicopter", "Blimp", "Plane", "Jet"};
    return names[static_cast<std::size_t>(craft) % names.size()];
}

std::string_view variant_name(Vessel vessel) {
    static constexpr std::array<std::string_view, 11> names{"Pirate", "Sailboat",  "Yacht",     "Fishing",
                                                            "Tug",    "Ferry",     "Container", "Tanker",
                                                            "Cruise", "Speedboat", "Junk"};
    return names[static_cast<std::size_t>(vessel) % names.size()];
}

bool is_life_name(std::string_view name) {
    return name.find("_life_") != std::string_view::npos;
}

std::vector<std::array<float, 3>> world_places(const gltf::Document& doc) {
    std::vector<std::array<float, 3>> places(doc.nodes.size());
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        const track::NodeMatrix local = track::local_matrix(doc.nodes[i]);
        places[i] = {local.cols[3][0], local.cols[3][1], local.cols[3][2]};
    }
    for (const NodeInWorld& placed : nodes_in_world(doc))
        places[placed.node] = {placed.world.cols[3][0], placed.world.cols[3][1], placed.world.cols[3][2]};
    return places;
}

namespace {

std::string debug_word(const std::optional<std::string>& word) {
    return common::debug_option(word);
}

// The keys of one life node, read in the order its kind lists them.
class LifeKeys {
public:
    LifeKeys(const nlohmann::json& extras, std::string_view track, std::string_view node)
        : extras_(extras), track_(track), node_(node) {}

    const nlohmann::json* find(std::string_view key) const {
        if (!extras_.is_object()) return nullptr;
        auto found = extras_.find(key);
        return found == extras_.end() ? nullptr : &*found;
    }
    bool has(std::string_view key) const { return find(key) != nullptr; }
    std::optional<std::string> text(std::string_view key) const {
        const nlohmann::json* found = find(key);
        if (!found || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    }

    common::Result<float> number(std::string_view key) const {
        const nlohmann::json* found = find(key);
        if (!found || !found->is_number())
            return common::fail(
                fmt::format("{}: the life node '{}' needs the number `{}`", track_, node_, key));
        return static_cast<float>(found->get<double>());
    }
    common::Result<bool> flag(std::string_view key) const {
        auto value = number(key);
        if (!value) return std::unexpected(value.error());
        return *value > 0.5f;
    }
    common::Result<std::uint32_t> whole(std::string_view key) const {
        auto value = number(key);
        if (!value) return std::unexpected(value.error());
        if (!(*value >= 1.0f) || *value != std::trunc(*value))
            return common::fail(
                fmt::format("{}: the life node '{}' needs `{}` a whole number of 1 or more, got {}", track_,
                            node_, key, common::display_f32(*value)));
        if (*value >= 4294967295.0f) return 4294967295u;
        return static_cast<std::uint32_t>(*value);
    }

    std::string_view track() const { return track_; }
    std::string_view node() const { return node_; }

private:
    const nlohmann::json& extras_;
    std::string_view track_;
    std::string_view node_;
};

// Reads numbers into fields in order, stopping at the first fault.
#define LIFE_READ(target, call)                          \
    do {                                                 \
        auto got_ = (call);                              \
        if (!got_) return std::unexpected(got_.error()); \
        (target) = *got_;                                \
    } while (false)

std::string f(float value) {
    return common::display_f32(value);
}

constexpr float two_pi = 6.28318530717958647692f;

common::Result<Swarm> read_swarm(const LifeKeys& keys, const nlohmann::json& kind) {
    const std::string word = kind.is_string() ? kind.get<std::string>() : std::string();
    const auto t = keys.track();
    const auto n = keys.node();
    if (kind.is_string() && word == "murmuration") {
        Murmuration m;
        LIFE_READ(m.birds, keys.whole("life_count"));
        LIFE_READ(m.radius, keys.number("life_radius"));
        if (!(m.radius > 0.0f))
            return common::fail(fmt::format("{}: the swarm '{}' keeps within {} m, which must be more than 0",
                                            t, n, f(m.radius)));
        return m;
    }
    if (kind.is_string() && word == "holograms") {
        Holograms h;
        LIFE_READ(h.pyramids, keys.whole("life_count"));
        LIFE_READ(h.radius, keys.number("life_radius"));
        if (!(h.radius > 0.0f))
            return common::fail(fmt::format("{}: the swarm '{}' keeps within {} m, which must be more than 0",
                                            t, n, f(h.radius)));
        return h;
    }
    if (kind.is_string() && word == "skein") {
        Skein s;
        LIFE_READ(s.geese, keys.whole("life_count"));
        LIFE_READ(s.heading, keys.number("life_heading"));
        LIFE_READ(s.travel, keys.number("life_travel"));
        LIFE_READ(s.speed, keys.number("life_speed"));
        LIFE_READ(s.every, keys.number("life_every"));
        LIFE_READ(s.phase, keys.number("life_phase"));
        if (!(s.travel > 0.0f && s.speed > 0.0f && s.travel / s.speed < s.every))
            return common::fail(
                fmt::format("{}: the skein '{}' flies {} m at {} m/s every {} s, it needs a way and "
                            "a speed over 0 and to finish one crossing before the next",
                            t, n, f(s.travel), f(s.speed), f(s.every)));
        return s;
    }
    if (kind.is_string() && word == "fleet") {
        Fleet fleet;
        const auto vessel = keys.text("life_vessel");
        std::optional<Vessel> found;
        for (std::size_t i = 0; vessel && i < vessel_words.size(); ++i)
            if (*vessel == vessel_words[i]) found = static_cast<Vessel>(i);
        if (!found) {
            std::string words = "[";
            for (std::size_t i = 0; i < vessel_words.size(); ++i)
                words += (i > 0 ? ", " : "") + common::debug_quoted(vessel_words[i]);
            return common::fail(fmt::format("{}: the fleet '{}' sails {}, which is none of {}]", t, n,
                                            common::debug_quoted(vessel.value_or("")), words));
        }
        fleet.vessel = *found;
        LIFE_READ(fleet.ships, keys.whole("life_count"));
        LIFE_READ(fleet.radius, keys.number("life_radius"));
        LIFE_READ(fleet.speed, keys.number("life_speed"));
        LIFE_READ(fleet.turn, keys.number("life_turn"));
        LIFE_READ(fleet.phase, keys.number("life_phase"));
        LIFE_READ(fleet.lit, keys.flag("life_lit"));
        if (!(fleet.radius > 0.0f && fleet.speed > 0.0f))
            return common::fail(
                fmt::format("{}: the fleet '{}' sails a circle of {} m at {} m/s, both must be more "
                            "than 0",
                            t, n, f(fleet.radius), f(fleet.speed)));
        return fleet;
    }
    if (kind.is_string() && word == "flight") {
        Flight flight;
        const auto craft = keys.text("life_craft");
        std::optional<Craft> found;
        for (std::size_t i = 0; craft && i < craft_words.size(); ++i)
            if (*craft == craft_words[i]) found = static_cast<Craft>(i);
        if (!found)
            return common::fail(
                fmt::format("{}: the flight '{}' flies {}, which is not `helicopter`, `blimp`, "
                            "`plane` or `jet`",
                            t, n, debug_word(craft)));
        flight.craft = *found;
        LIFE_READ(flight.count, keys.whole("life_count"));
        LIFE_READ(flight.heading, keys.number("life_heading"));
        LIFE_READ(flight.travel, keys.number("life_travel"));
        LIFE_READ(flight.speed, keys.number("life_speed"));
        LIFE_READ(flight.every, keys.number("life_every"));
        LIFE_READ(flight.phase, keys.number("life_phase"));
        LIFE_READ(flight.circle, keys.number("life_circle"));
        LIFE_READ(flight.laps, keys.whole("life_laps"));
        LIFE_READ(flight.circling, keys.number("life_circling"));
        float way = flight.travel;
        if (flight.circling > 0.0f) way = way + static_cast<float>(flight.laps) * (flight.circle * two_pi);
        const bool good = flight.travel > 0.0f && flight.speed > 0.0f && flight.circling >= 0.0f &&
                          flight.circling <= 1.0f && (flight.circle > 0.0f || flight.circling == 0.0f) &&
                          way / flight.speed < flight.every;
        if (!good)
            return common::fail(
                fmt::format("{}: the flight '{}' flies {} m at {} m/s every {} s, circling on {} of "
                            "its visits round {} m, it needs a way and a speed over 0, a circle when "
                            "it circles, and to finish one visit before the next",
                            t, n, f(flight.travel), f(flight.speed), f(flight.every), f(flight.circling),
                            f(flight.circle)));
        return flight;
    }
    return common::fail(
        fmt::format("{}: the life node '{}' is a swarm of {}, which is not `murmuration`, `skein`, "
                    "`holograms`, `fleet` or `flight`",
                    t, n, compact(kind)));
}

common::Result<Movement> read_path(const LifeKeys& keys, const std::string& path) {
    const auto t = keys.track();
    const auto n = keys.node();
    if (path == "circle") {
        Circle c;
        LIFE_READ(c.radius, keys.number("life_radius"));
        LIFE_READ(c.period, keys.number("life_period"));
        LIFE_READ(c.phase, keys.number("life_phase"));
        LIFE_READ(c.turn, keys.number("life_turn"));
        LIFE_READ(c.bank, keys.number("life_bank"));
        LIFE_READ(c.bob, keys.number("life_bob"));
        LIFE_READ(c.bob_period, keys.number("life_bob_period"));
        LIFE_READ(c.facing, keys.flag("life_facing"));
        LIFE_READ(c.spin, keys.number("life_spin"));
        LIFE_READ(c.pitch, keys.flag("life_pitch"));
        if (!(c.period > 0.0f && c.bob_period > 0.0f))
            return common::fail(
                fmt::format("{}: '{}' goes round in {} s and bobs every {} s, both must be more than 0", t, n,
                            f(c.period), f(c.bob_period)));
        return c;
    }
    if (path == "line") {
        Line l;
        LIFE_READ(l.heading, keys.number("life_heading"));
        LIFE_READ(l.travel, keys.number("life_travel"));
        LIFE_READ(l.period, keys.number("life_period"));
        LIFE_READ(l.phase, keys.number("life_phase"));
        LIFE_READ(l.bob, keys.number("life_bob"));
        LIFE_READ(l.bob_period, keys.number("life_bob_period"));
        if (!(l.period > 0.0f && l.bob_period > 0.0f))
            return common::fail(
                fmt::format("{}: '{}' crosses in {} s and bobs every {} s, both must be more than 0", t, n,
                            f(l.period), f(l.bob_period)));
        return l;
    }
    // A route.
    Route r;
    const nlohmann::json* points = keys.find("life_points");
    bool numbers = points && points->is_array();
    if (numbers)
        for (const auto& element : *points) numbers = numbers && element.is_number();
    if (!numbers)
        return common::fail(fmt::format("{}: the route '{}' needs `life_points`, a list of numbers", t, n));
    if (points->size() % 3 != 0)
        return common::fail(
            fmt::format("{}: the route '{}' has {} numbers in `life_points`, not x, y, z for each point", t,
                        n, points->size()));
    for (std::size_t i = 0; i < points->size(); i += 3)
        r.points.push_back({static_cast<float>((*points)[i].get<double>()),
                            static_cast<float>((*points)[i + 1].get<double>()),
                            static_cast<float>((*points)[i + 2].get<double>())});
    LIFE_READ(r.period, keys.number("life_period"));
    LIFE_READ(r.phase, keys.number("life_phase"));
    if (!(r.points.size() >= 2 && r.period > 0.0f))
        return common::fail(
            fmt::format("{}: '{}' runs {} points in {} s, it needs two points or more and a time over 0", t,
                        n, r.points.size(), f(r.period)));
    return r;
}

common::Result<Movement> read_movement(const LifeKeys& keys) {
    const auto t = keys.track();
    const auto n = keys.node();
    if (const nlohmann::json* swarm = keys.find("life_swarm")) {
        auto read = read_swarm(keys, *swarm);
        if (!read) return std::unexpected(read.error());
        return *read;
    }
    const auto path = keys.text("life_path");
    auto refuse = [&] {
        return common::fail(
            fmt::format("{}: the life node '{}' moves along '{}', which is not `circle`, `line`, "
                        "`route`, a wing or a blink",
                        t, n, debug_word(path)));
    };
    if (path) {
        if (*path == "circle" || *path == "line" || *path == "route") return read_path(keys, *path);
        return refuse();
    }
    const bool wing = keys.has("life_wing");
    const bool smoke = keys.has("life_smoke");
    const bool blink = keys.has("life_blink");
    if (wing && !smoke && !blink) {
        Wing w;
        LIFE_READ(w.wing, keys.number("life_wing"));
        LIFE_READ(w.flap, keys.number("life_flap"));
        LIFE_READ(w.beat, keys.number("life_beat"));
        LIFE_READ(w.every, keys.number("life_every"));
        LIFE_READ(w.burst, keys.number("life_burst"));
        LIFE_READ(w.phase, keys.number("life_phase"));
        if (!(w.beat > 0.0f))
            return common::fail(fmt::format("{}: the wing '{}' beats every {} s, which must be more than 0",
                                            t, n, f(w.beat)));
        return w;
    }
    if (wing) return refuse();
    if (smoke) {
        Smoke s;
        LIFE_READ(s.smoke, keys.number("life_smoke"));
        LIFE_READ(s.rise, keys.number("life_rise"));
        s.steam = keys.has("life_steam");
        if (!(s.smoke > 0.0f && s.rise > 0.0f))
            return common::fail(fmt::format("{}: '{}' smokes {} m wide rising {} m, both must be over 0", t,
                                            n, f(s.smoke), f(s.rise)));
        return s;
    }
    if (blink) {
        Blink b;
        LIFE_READ(b.blink, keys.number("life_blink"));
        LIFE_READ(b.on, keys.number("life_on"));
        LIFE_READ(b.phase, keys.number("life_phase"));
        if (!(b.blink > 0.0f && b.on >= 0.0f && b.on <= 1.0f))
            return common::fail(
                fmt::format("{}: '{}' blinks every {} s, on for {} of it, the time must be over 0 and "
                            "the share 0 to 1",
                            t, n, f(b.blink), f(b.on)));
        return b;
    }
    return refuse();
}

#undef LIFE_READ

}  // namespace

common::Result<std::vector<Life>> life_from_gltf(gltf::Bytes bytes, std::string_view track) {
    auto glb = read_map(bytes, track);
    if (!glb) return std::unexpected(glb.error());
    const gltf::Document& doc = *glb->document;
    const auto places = world_places(doc);
    std::vector<Life> out;
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        const gltf::Node& node = doc.nodes[i];
        if (!is_life_name(node.name)) continue;
        if (!node.extras)
            return common::fail(
                fmt::format("{}: the life node '{}' has no extras to say how it moves", track, node.name));
        auto extras = parse_json(*node.extras);
        if (!extras)
            return common::fail(fmt::format("{}: the extras of '{}' are not JSON: {}", track, node.name,
                                            extras.error().message));
        const LifeKeys keys(*extras, track, node.name);
        auto movement = read_movement(keys);
        if (!movement) return std::unexpected(movement.error());
        out.push_back({node.name, std::move(*movement), places[i]});
    }
    return out;
}

}  // namespace game::scenery
