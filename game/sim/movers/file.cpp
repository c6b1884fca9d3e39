#include "game/sim/movers/file.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "game/track/extras.hpp"
#include "game/track/file_ticks.hpp"

namespace game::sim::movers {

namespace {

using common::display_f64;
using common::fail;
using common::Result;
using nlohmann::json;

constexpr double hz = 200.0;
constexpr double radians_per_degree = 0.017453292519943295;
constexpr double largest_f32 = std::numeric_limits<float>::max();
constexpr std::uint64_t longest_stage = std::numeric_limits<std::uint32_t>::max();

bool is_whole_ticks(double secs) {
    const double t = secs * hz;
    return std::fabs(t - std::round(t)) <= 1e-6;
}

std::uint64_t ticks_of(double secs) {
    return static_cast<std::uint64_t>(std::round(secs * hz));
}

// A stored motion number: single precision, widened back.
Result<Fixed> single(const Props& props, std::string_view key, double x) {
    if (!(std::fabs(x) <= largest_f32)) {
        return fail(fmt::format("'{}': `{}` must lie within the single-precision range, got {}", props.node(),
                                key, display_f64(x)));
    }
    return Fixed(static_cast<double>(static_cast<float>(x)));
}

Result<Fixed> positive_metres(const Props& props, std::string_view key) {
    const Result<double> x = props.number(key);
    if (!x) return std::unexpected(x.error());
    if (!(*x > 0.0)) {
        return fail(fmt::format("'{}': `{}` must be a positive number of metres, got {}", props.node(), key,
                                display_f64(*x)));
    }
    return single(props, key, *x);
}

// A value the node gives as a string, for messages: Some("turn") or None.
std::optional<std::string> word_of(const json* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

Result<bool> way(const Props& props, std::string_view key, std::string_view problem) {
    const std::optional<std::string> word = word_of(props.find(key));
    if (word == "turn") return false;
    if (word == "slide") return true;
    return fail(fmt::format("'{}': {}, got {}", props.node(), problem, common::debug_option(word)));
}

std::string debug_list(const std::vector<double>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += common::debug_f64(values[i]);
    }
    return out + "]";
}

Result<std::uint64_t> read_period(const Props& props) {
    const json* value = props.find("mover_period");
    if (value == nullptr || !value->is_number()) {
        return fail(fmt::format("'{}': a mover needs a `mover_period` custom property, its cycle in seconds",
                                props.node()));
    }
    const double secs = value->get<double>();
    if (!(secs > 0.0) || !std::isfinite(secs)) {
        return fail(fmt::format("'{}': `mover_period` must be a positive number of seconds, got {}",
                                props.node(), display_f64(secs)));
    }
    const double t = secs * hz;
    if (!is_whole_ticks(secs) || std::round(t) < 1.0) {
        const double below = std::floor(t);
        return fail(
            fmt::format("'{}': `mover_period` must be a whole number of ticks at {} Hz, so the movers keep "
                        "their place over a "
                        "long run. {} s is {} ticks: use {} s or {} s",
                        props.node(), 200, display_f64(secs), display_f64(t),
                        display_f64(std::max(below, 1.0) / hz), display_f64((below + 1.0) / hz)));
    }
    if (std::round(t) >= static_cast<double>(period_limit)) {
        return fail(fmt::format("'{}': `mover_period` must be shorter than {} ticks, got {} s", props.node(),
                                period_limit, display_f64(secs)));
    }
    return ticks_of(secs);
}

Result<std::uint64_t> read_phase(const Props& props, std::uint64_t period) {
    const json* value = props.find("mover_phase");
    if (value == nullptr) return 0;
    const double phase = value->is_number() ? value->get<double>() : std::nan("");
    if (!(phase >= 0.0 && phase < 1.0)) {
        const std::string shown = value->is_number() ? display_f64(phase) : track::compact_json(*value);
        return fail(fmt::format("'{}': `mover_phase` runs from 0 up to (not including) 1, got {}",
                                props.node(), shown));
    }
    const std::uint64_t q = period * substeps_per_tick;
    const Fixed at = (Fixed(phase) * Fixed(static_cast<double>(q))).round();
    // Near the longest periods q rounds up to 2^64 as a double, which no
    // 64-bit count holds: 2^64 mod q is then what is left.
    if (at.to_f64() >= 18446744073709551616.0) return (std::uint64_t{0} - q) % q;
    return static_cast<std::uint64_t>(at.to_f64()) % q;
}

Result<Holder> read_holder(const Props& props) {
    Holder h;
    const Result<bool> slide =
        way(props, "mover_open_way", "a holder needs `mover_open_way`, `turn` or `slide`");
    if (!slide) return std::unexpected(slide.error());
    h.slide = *slide;

    const json* open = props.find("mover_open");
    if (open == nullptr || !open->is_number()) {
        return fail(fmt::format("'{}': a holder needs `mover_open`, how far it opens", props.node()));
    }
    const double x = open->get<double>();
    const bool opens = x != 0.0 && std::isfinite(x);
    if (h.slide) {
        if (!opens || std::fabs(x) > 100.0) {
            return fail(fmt::format(
                "'{}': a sliding holder opens by more than 0 and no more than {} m either way, got {}",
                props.node(), 100, display_f64(x)));
        }
        h.open = Fixed(static_cast<double>(static_cast<float>(x)));
    } else {
        if (!opens || std::fabs(x) > 360.0) {
            return fail(fmt::format(
                "'{}': a turning holder opens by more than 0 and no more than 360 degrees either way, got {}",
                props.node(), display_f64(x)));
        }
        h.open = Fixed(static_cast<double>(static_cast<float>(x * radians_per_degree)));
    }

    const json* secs = props.find("mover_open_secs");
    if (secs == nullptr || !secs->is_number()) {
        return fail(
            fmt::format("'{}': a holder needs `mover_open_secs`, how long it takes to open", props.node()));
    }
    const double s = secs->get<double>();
    if (!(s >= 0.0) || !is_whole_ticks(s) || std::round(s * hz) < 1.0) {
        return fail(fmt::format(
            "'{}': `mover_open_secs` must be a whole number of ticks at {} Hz and at least one, got {} s",
            props.node(), 200, display_f64(s)));
    }
    if (std::round(s * hz) > static_cast<double>(longest_stage)) {
        return fail(fmt::format("'{}': `mover_open_secs` may be at most {} s, got {} s", props.node(),
                                display_f64(static_cast<double>(longest_stage) / hz), display_f64(s)));
    }
    h.open_ticks = static_cast<std::uint32_t>(ticks_of(s));

    const json* delay = props.find("mover_open_delay_secs");
    if (delay != nullptr) {
        if (!delay->is_number()) {
            return fail(fmt::format("'{}': `mover_open_delay_secs` must be a number of seconds, got {}",
                                    props.node(), track::compact_json(*delay)));
        }
        const double d = delay->get<double>();
        if (!(d >= 0.0) || !is_whole_ticks(d)) {
            return fail(
                fmt::format("'{}': `mover_open_delay_secs` must be a whole number of ticks at {} Hz and not "
                            "below zero, got {} s",
                            props.node(), 200, display_f64(d)));
        }
        // As long as any other time a map gives: a holder's opening adds its
        // piece's release times to it and stays far inside 64 bits.
        if (d > track::longest_map_secs) {
            return fail(fmt::format("'{}': `mover_open_delay_secs` must be at most {} s, got {}",
                                    props.node(), display_f64(track::longest_map_secs), display_f64(d)));
        }
        h.delay = ticks_of(d);
    }
    return h;
}

Result<Fixed> sweep_degrees(const Props& props, std::string_view key, double x) {
    if (!(x > 0.0 && x <= 360.0)) {
        return fail(fmt::format("'{}': `{}` must be above 0 and no more than 360 degrees, got {}",
                                props.node(), key, display_f64(x)));
    }
    return Fixed(static_cast<double>(static_cast<float>(x * radians_per_degree)));
}

Stage stage_of(StageKind kind, std::uint32_t ticks, Fixed target, Fixed size = Fixed(0.0),
               std::uint32_t cycles = 0) {
    return {kind, ticks, target, size, cycles};
}

Result<Motion> read_snap(const Props& props, std::uint64_t period) {
    const Result<double> sweep_number = props.number("mover_sweep");
    if (!sweep_number) return std::unexpected(sweep_number.error());
    const Result<Fixed> sweep = sweep_degrees(props, "mover_sweep", *sweep_number);
    if (!sweep) return std::unexpected(sweep.error());
    const auto times = props.times(period, 6);
    if (!times) return std::unexpected(times.error());
    const auto tell = props.list("mover_tell", 2);
    if (!tell) return std::unexpected(tell.error());
    const Result<Fixed> size = props.angle("mover_tell", (*tell)[0]);
    if (!size) return std::unexpected(size.error());
    const Result<std::uint32_t> count = props.whole("mover_tell", (*tell)[1]);
    if (!count) return std::unexpected(count.error());
    const Fixed zero(0.0);
    const std::vector<Stage> stages{
        stage_of(StageKind::Hold, (*times)[0], zero),
        stage_of(StageKind::Shake, (*times)[1], zero, *size, *count),
        stage_of(StageKind::Ease, (*times)[2], *sweep),
        stage_of(StageKind::Hold, (*times)[3], zero),
        stage_of(StageKind::Shake, (*times)[4], *sweep, *size, *count),
        stage_of(StageKind::Ease, (*times)[5], zero),
    };
    const Result<Profile> profile = props.profile(stages);
    if (!profile) return std::unexpected(profile.error());
    return Snap{*profile};
}

Result<Motion> read_stamp(const Props& props, std::uint64_t period) {
    const Result<Fixed> travel = positive_metres(props, "mover_travel");
    if (!travel) return std::unexpected(travel.error());
    const auto times = props.times(period, 5);
    if (!times) return std::unexpected(times.error());
    const auto tell = props.list("mover_tell", 3);
    if (!tell) return std::unexpected(tell.error());
    const Result<Fixed> lift = props.length("mover_tell", (*tell)[0]);
    if (!lift) return std::unexpected(lift.error());
    const Result<Fixed> wobble = props.length("mover_tell", (*tell)[1]);
    if (!wobble) return std::unexpected(wobble.error());
    const Result<std::uint32_t> count = props.whole("mover_tell", (*tell)[2]);
    if (!count) return std::unexpected(count.error());
    const Fixed zero(0.0);
    const std::vector<Stage> stages{
        stage_of(StageKind::Hold, (*times)[0], zero),
        stage_of(StageKind::Shake, (*times)[1], *lift, *wobble, *count),
        stage_of(StageKind::Slam, (*times)[2], *travel),
        stage_of(StageKind::Hold, (*times)[3], zero),
        stage_of(StageKind::Ease, (*times)[4], zero),
    };
    const Result<Profile> profile = props.profile(stages);
    if (!profile) return std::unexpected(profile.error());
    return Stamp{*profile};
}

Result<Motion> read_cam(const Props& props, std::uint64_t period) {
    const Result<bool> slide = way(props, "mover_cam_way", "a cam needs `mover_cam_way`, `turn` or `slide`");
    if (!slide) return std::unexpected(slide.error());
    const Result<std::vector<double>> keys = props.numbers("mover_cam");
    if (!keys) return std::unexpected(keys.error());
    if (keys->size() < 2 || (*keys)[0] != 0.0) {
        return fail(
            fmt::format("'{}': `mover_cam` needs two keys or more, the first 0 (the pose as drawn), got {}",
                        props.node(), debug_list(*keys)));
    }
    std::vector<Fixed> values;
    values.reserve(keys->size());
    for (const double key : *keys) {
        const Result<Fixed> value = *slide ? props.length("mover_cam", key) : props.angle("mover_cam", key);
        if (!value) return std::unexpected(value.error());
        values.push_back(*value);
    }

    const std::size_t n = keys->size();
    std::vector<std::uint32_t> ticks;
    if (props.find("mover_times") != nullptr) {
        auto times = props.times(period, n);
        if (!times) return std::unexpected(times.error());
        ticks = std::move(*times);
    } else {
        if (period % n != 0) {
            return fail(
                fmt::format("'{}': {} cam keys share {} ticks unevenly: give `mover_times`, or a period that "
                            "is a whole number "
                            "of ticks per key",
                            props.node(), n, period));
        }
        const std::uint64_t each = period / n;
        if (each > longest_stage) {
            return fail(
                fmt::format("'{}': a cam key may last at most {} ticks, and these last {} each: give "
                            "`mover_times` or more keys",
                            props.node(), longest_stage, each));
        }
        ticks.assign(n, static_cast<std::uint32_t>(each));
    }
    std::vector<Stage> stages;
    stages.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        stages.push_back(stage_of(StageKind::Ease, ticks[i], values[(i + 1) % n]));
    const Result<Profile> profile = props.profile(stages);
    if (!profile) return std::unexpected(profile.error());
    return Cam{*profile, *slide};
}

Result<Motion> read_cyclic(const Props& props, std::string_view kind, std::uint64_t period) {
    if (kind == "spin") return Spin{};
    if (kind == "shuttle") {
        const json* value = props.find("mover_travel");
        if (value == nullptr || !value->is_number()) {
            return fail(fmt::format(
                "'{}': a shuttle needs a `mover_travel` custom property, its end-to-end travel in metres",
                props.node()));
        }
        const double x = value->get<double>();
        if (!(x > 0.0) || !std::isfinite(x)) {
            return fail(fmt::format("'{}': `mover_travel` must be a positive number of metres, got {}",
                                    props.node(), display_f64(x)));
        }
        const Result<Fixed> travel = single(props, "mover_travel", x);
        if (!travel) return std::unexpected(travel.error());
        return Shuttle{*travel};
    }
    if (kind == "swing") {
        const json* value = props.find("mover_sweep");
        if (value == nullptr || !value->is_number()) {
            return fail(fmt::format(
                "'{}': a swing needs a `mover_sweep` custom property, its end-to-end angle in degrees",
                props.node()));
        }
        const double x = value->get<double>();
        if (!(x > 0.0 && x <= 360.0)) {
            return fail(
                fmt::format("'{}': `mover_sweep` must be above 0 and no more than 360 degrees, got {}",
                            props.node(), display_f64(x)));
        }
        return Swing{Fixed(static_cast<double>(static_cast<float>(x * radians_per_degree)))};
    }
    if (kind == "stream") {
        const Result<Fixed> travel = positive_metres(props, "mover_travel");
        if (!travel) return std::unexpected(travel.error());
        return Stream{*travel};
    }
    if (kind == "roll") {
        const Result<Fixed> travel = positive_metres(props, "mover_travel");
        if (!travel) return std::unexpected(travel.error());
        const Result<Fixed> radius = positive_metres(props, "mover_radius");
        if (!radius) return std::unexpected(radius.error());
        return Roll{*travel, *radius};
    }
    if (kind == "snap") return read_snap(props, period);
    if (kind == "stamp") return read_stamp(props, period);
    if (kind == "cam") return read_cam(props, period);
    return fail(fmt::format(
        "'{}': unknown mover '{}'. Known: spin, shuttle, swing, snap, stamp, cam, stream, roll, holder",
        props.node(), kind));
}

// The run of ASCII letters and digits right after the first "mover_".
std::string_view kind_word_of(std::string_view key) {
    constexpr std::string_view marker = "mover_";
    const std::size_t at = key.find(marker);
    if (at == std::string_view::npos) return {};
    const std::string_view rest = key.substr(at + marker.size());
    std::size_t n = 0;
    while (n < rest.size() && ((rest[n] >= 'a' && rest[n] <= 'z') || (rest[n] >= 'A' && rest[n] <= 'Z') ||
                               (rest[n] >= '0' && rest[n] <= '9'))) {
        ++n;
    }
    return rest.substr(0, n);
}

}  // namespace

const json* Props::find(std::string_view key) const {
    if (object_ == nullptr) return nullptr;
    const auto it = object_->find(key);
    return it == object_->end() ? nullptr : &*it;
}

Result<double> Props::number(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr) return fail(fmt::format("'{}': this mover needs the number `{}`", node_, key));
    if (!value->is_number() || !std::isfinite(value->get<double>())) {
        return fail(
            fmt::format("'{}': `{}` must be a number, got {}", node_, key, track::compact_json(*value)));
    }
    return value->get<double>();
}

Result<std::vector<double>> Props::numbers(std::string_view key) const {
    const json* value = find(key);
    const auto refused = [&] {
        return fail(fmt::format("'{}': this mover needs the list `{}`", node_, key));
    };
    if (value == nullptr || !value->is_array()) return refused();
    std::vector<double> out;
    out.reserve(value->size());
    for (const json& entry : *value) {
        if (!entry.is_number() || !std::isfinite(entry.get<double>())) return refused();
        out.push_back(entry.get<double>());
    }
    return out;
}

Result<std::vector<double>> Props::list(std::string_view key, std::size_t n) const {
    Result<std::vector<double>> values = numbers(key);
    if (!values) return values;
    if (values->size() != n) {
        return fail(fmt::format("'{}': `{}` must hold {} numbers, got {}", node_, key, n, values->size()));
    }
    return values;
}

Result<std::vector<std::uint32_t>> Props::times(std::uint64_t period, std::size_t n) const {
    const Result<std::vector<double>> secs = list("mover_times", n);
    if (!secs) return std::unexpected(secs.error());
    std::vector<std::uint32_t> ticks;
    ticks.reserve(n);
    std::uint64_t total = 0;
    for (const double s : *secs) {
        if (!(s >= 0.0) || !is_whole_ticks(s)) {
            return fail(
                fmt::format("'{}': every time in `mover_times` must be a whole number of ticks at {} Hz, and "
                            "{} s is {} ticks",
                            node_, 200, display_f64(s), display_f64(s * hz)));
        }
        if (std::round(s * hz) > static_cast<double>(longest_stage)) {
            return fail(fmt::format("'{}': a stage in `mover_times` may last at most {} s, got {} s", node_,
                                    display_f64(static_cast<double>(longest_stage) / hz), display_f64(s)));
        }
        ticks.push_back(static_cast<std::uint32_t>(ticks_of(s)));
        total += ticks.back();
    }
    if (total != period) {
        return fail(
            fmt::format("'{}': the stages in `mover_times` last {} s together, and `mover_period` is {} s: "
                        "they must be the same",
                        node_, display_f64(static_cast<double>(total) / hz),
                        display_f64(static_cast<double>(period) / hz)));
    }
    return ticks;
}

Result<Fixed> Props::angle(std::string_view key, double degrees) const {
    if (!(std::fabs(degrees) <= 360.0)) {
        return fail(fmt::format("'{}': an angle in `{}` must be no more than 360 degrees either way, got {}",
                                node_, key, display_f64(degrees)));
    }
    return Fixed(static_cast<double>(static_cast<float>(degrees * radians_per_degree)));
}

Result<Fixed> Props::length(std::string_view key, double metres) const {
    if (!(std::fabs(metres) <= 1000.0)) {
        return fail(fmt::format("'{}': a distance in `{}` must be no more than {} m either way, got {}",
                                node_, key, 1000, display_f64(metres)));
    }
    return Fixed(static_cast<double>(static_cast<float>(metres)));
}

Result<std::uint32_t> Props::whole(std::string_view key, double count) const {
    if (!(count >= 0.0 && count <= 100.0) || count != std::trunc(count)) {
        return fail(fmt::format("'{}': a count in `{}` must be a whole number from 0 to {}, got {}", node_,
                                key, 100, display_f64(count)));
    }
    return static_cast<std::uint32_t>(count);
}

Result<Profile> Props::profile(const std::vector<Stage>& stages) const {
    const auto refused = [&](const std::string& text) { return fail(fmt::format("'{}': {}", node_, text)); };
    std::vector<Stage> lasting;
    for (const Stage& stage : stages) {
        if (stage.ticks > 0) lasting.push_back(stage);
    }
    if (lasting.empty()) return refused("a profile needs at least one stage that lasts a tick or more");
    if (lasting.size() > max_stages) {
        return refused(fmt::format("a profile holds at most {} stages, and this one has {}", max_stages,
                                   lasting.size()));
    }
    Fixed end(0.0);
    for (const Stage& stage : lasting) {
        if (stage.kind != StageKind::Hold) end = stage.target;
    }
    if (!(end == Fixed(0.0))) {
        return refused(fmt::format(
            "a profile must end its cycle where it began, at 0, and this one ends at {}", end.debug()));
    }
    Profile profile;
    for (const Stage& stage : lasting) {
        if (stage.kind == StageKind::Shake && stage.size < Fixed(0.0)) {
            return refused(fmt::format("a shake's size is how far it goes either way, never below 0, got {}",
                                       stage.size.display()));
        }
        profile.stages[profile.count++] = stage;
    }
    return profile;
}

Result<Vec3> mover_axis(const Props& props) {
    const json* value = props.find("mover_axis");
    if (value == nullptr) return Vec3{Fixed(0.0), Fixed(1.0), Fixed(0.0)};
    const auto refused = [&](std::string_view what) {
        return fail(
            fmt::format("'{}': `mover_axis` {}, got {}", props.node(), what, track::compact_json(*value)));
    };
    bool numbers = value->is_array() && value->size() >= 3;
    if (numbers) {
        for (const json& entry : *value) numbers = numbers && entry.is_number();
    }
    if (!numbers) return refused("must be three numbers in Blender's axes");
    const double x = (*value)[0].get<double>();
    const double y = (*value)[1].get<double>();
    const double z = (*value)[2].get<double>();
    for (const double c : {x, y, z}) {
        if (!(std::fabs(c) <= largest_f32)) return refused("must be three numbers in Blender's axes");
    }
    if (z * z + (y * y + x * x) < 1e-12) return refused("must point somewhere");

    const Fixed bx(static_cast<double>(static_cast<float>(x)));
    const Fixed by(static_cast<double>(static_cast<float>(y)));
    const Fixed bz(static_cast<double>(static_cast<float>(z)));
    const Vec3 axis{bx, bz, -by};
    const Fixed length = (axis.z * axis.z + (axis.y * axis.y + axis.x * axis.x)).sqrt();
    if (!(length > Fixed(5.960464477539063e-8))) return Vec3{};
    const Fixed inv = Fixed(1.0) / length;
    return axis * inv;
}

Result<MoverSpec> read_mover(std::string_view name, std::string_view key,
                             std::optional<std::string_view> extras, Vec3 pivot,
                             std::vector<track::SurfacedTriangle> triangles) {
    const std::string_view kind = kind_word_of(key);
    if (triangles.empty()) return fail(fmt::format("'{}': a mover has no triangles to move", name));
    const std::optional<json> object = track::extras_object(extras);
    const Props props(name, object ? &*object : nullptr);

    MoverSpec spec;
    spec.name = std::string(name);
    spec.pivot = pivot;
    if (kind == "holder") {
        const std::optional<std::string> holds = word_of(props.find("mover_holds"));
        if (!holds) {
            return fail(fmt::format("'{}': a holder needs `mover_holds`, the `phys_piece_` it holds", name));
        }
        spec.holds = *holds;
        Result<Holder> holder = read_holder(props);
        if (!holder) return std::unexpected(holder.error());
        spec.motion = *holder;
        spec.period = 1;
        spec.phase = 0;
    } else {
        const Result<std::uint64_t> period = read_period(props);
        if (!period) return std::unexpected(period.error());
        Result<Motion> motion = read_cyclic(props, kind, *period);
        if (!motion) return std::unexpected(motion.error());
        spec.motion = std::move(*motion);
        spec.period = *period;
    }
    const Result<Vec3> axis = mover_axis(props);
    if (!axis) return std::unexpected(axis.error());
    spec.axis = *axis;
    if (kind != "holder") {
        const Result<std::uint64_t> phase = read_phase(props, spec.period);
        if (!phase) return std::unexpected(phase.error());
        spec.phase = *phase;
    }
    spec.triangles = std::move(triangles);
    return spec;
}

}  // namespace game::sim::movers
