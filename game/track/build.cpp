// Building a Track from gathered content: the static collision world with
// its water and belt zones, every mover with a world of its own, and the
// bounds that hold it all. Also the two entry points that run every step.

#include <memory>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include <tbb/parallel_invoke.h>
#include "common/log_name.hpp"

#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "common/whole_file.hpp"
#include "game/track/drive_hash.hpp"
#include "game/track/start_check.hpp"
#include "game/track/track.hpp"

namespace game::track {

namespace {

using sim::Fixed;
using sim::Vec3;
using sim::collision::Box;
using sim::collision::CollisionWorld;
using sim::movers::Mover;
using sim::movers::MoverSpec;

constexpr std::string_view log_target = "game::track";

std::string period_secs(std::uint64_t ticks) {
    return common::fixed_decimals(static_cast<double>(ticks) / 200.0, 3);
}

// The checks of a mover's motion that the reader leaves to the builder.
common::Result<void> check_motion(const MoverSpec& spec) {
    using namespace sim::movers;
    if (spec.period < 1) common::panic("a mover's period must be at least one tick");
    const auto profile_of = [](const Motion& m) -> const Profile* {
        if (const auto* s = std::get_if<Snap>(&m)) return &s->profile;
        if (const auto* s = std::get_if<Stamp>(&m)) return &s->profile;
        if (const auto* c = std::get_if<Cam>(&m)) return &c->profile;
        return nullptr;
    };
    if (const Profile* p = profile_of(spec.motion); p != nullptr && p->ticks() != spec.period) {
        common::panic(
            fmt::format("a {} mover's stages last {} ticks and its period is {}: they must be the same",
                        kind_word(spec.motion), p->ticks(), spec.period));
    }
    if (const auto* roll = std::get_if<Roll>(&spec.motion)) {
        if (!(roll->roll_radius > Fixed(0.0))) {
            return common::fail(
                fmt::format("a roll needs a radius above 0 to roll on, got {}", roll->roll_radius.debug()));
        }
        const Vec3 n = spec.axis.normalized();
        const Vec3 across{n.z - n.y * Fixed(0.0), n.x * Fixed(0.0) - n.z * Fixed(0.0),
                          n.y * Fixed(0.0) - n.x};
        if (!(across.length() > Fixed(0.1))) {
            return common::fail(
                fmt::format("a roll runs along the ground, never straight up or down, and its axis is {}",
                            spec.axis.debug()));
        }
    }
    if (const auto* holder = std::get_if<Holder>(&spec.motion); holder != nullptr && holder->open_ticks < 1) {
        common::panic("a holder opens over at least one tick");
    }
    return {};
}

common::Result<Mover> build_mover(MoverSpec spec, std::string_view name, std::string_view source) {
    const auto refused = [&](const std::string& text) {
        return common::fail(fmt::format("track '{}' at {}: mover '{}': {}", common::log::name(name),
                                        common::log::path_text(source), common::log::name(spec.name), text));
    };
    if (const common::Result<void> checked = check_motion(spec); !checked)
        return refused(checked.error().message);

    for (SurfacedTriangle& t : spec.triangles) {
        t.a -= spec.pivot;
        t.b -= spec.pivot;
        t.c -= spec.pivot;
    }
    common::Result<sim::collision::BuiltWorld> built = CollisionWorld::build(std::move(spec.triangles));
    if (!built) return refused(built.error().message);

    Fixed radius(0.0);
    for (const sim::collision::Triangle& t : built->world.triangles) {
        for (const Vec3& p : {t.a, t.b, t.c}) radius = radius.max(p.length());
    }
    const std::size_t triangle_count = built->world.triangles.size();

    Mover mover;
    mover.name = std::make_shared<const std::string>(spec.name);
    mover.motion = spec.motion;
    mover.world = std::make_shared<const CollisionWorld>(std::move(built->world));
    mover.pivot = spec.pivot;
    mover.axis = spec.axis.normalized();
    mover.period = spec.period;
    mover.phase = spec.phase;
    mover.radius = radius;

    const std::string_view kind = sim::movers::kind_word(mover.motion);
    const Fixed speed = mover.top_surface_speed();
    if (!(speed <= Fixed(top_mover_speed))) {
        return common::fail(
            fmt::format("track '{}' at {}: mover '{}' ({}, {} s) moves its surface at {} m/s, past the {} "
                        "m/s a mover may reach. "
                        "Lengthen `mover_period`, or make the mover smaller",
                        common::log::name(name), common::log::path_text(source), common::log::name(spec.name),
                        kind, period_secs(mover.period), speed.debug(), Fixed(top_mover_speed).debug()));
    }
    if (triangle_count >= sim::collision::max_world_triangles) {
        return common::fail(
            fmt::format("track '{}' at {}: mover '{}' has {} triangles, past the {} a mover may have",
                        common::log::name(name), common::log::path_text(source), common::log::name(spec.name),
                        triangle_count, sim::collision::max_world_triangles));
    }
    common::log::info(
        log_target,
        "track '{}': mover '{}' {} every {} s, {} triangles ({} degenerate dropped), surface up to {} m/s",
        common::log::name(name), common::log::name(spec.name), kind, period_secs(mover.period),
        triangle_count, built->dropped, speed.debug());
    return mover;
}

// The folder that holds a map file names its track.
std::optional<std::string> folder_name(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    const std::filesystem::path last = parent.filename();
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    const std::string text = last.string();
    if (common::lossy_utf8(text) != text) return std::nullopt;
    return text;
}

}  // namespace

common::Result<Track> Track::build(Gathered gathered, const Sha256Digest& file_hash,
                                   const DriveHash& drive_hash, std::string_view name,
                                   std::string_view source) {
    Builder& b = gathered.builder;
    if (b.starts.empty() || b.finishes.empty()) {
        common::panic("a gathered track has its start and its finish");
    }
    Track track;
    track.name = std::string(name);
    track.start = b.starts.front().start;

    common::Result<sim::collision::BuiltWorld> built = CollisionWorld::build(std::move(b.triangles));
    if (!built)
        return common::fail(fmt::format("track '{}' at {}: {}", common::log::name(name),
                                        common::log::path_text(source), built.error().message));
    track.collision = std::move(built->world);
    track.dropped = built->dropped;
    // Gathering checked the start against the map's own triangles; cleaning
    // the world may have taken the ground below it away.
    if (auto problem = start_problem(track.collision, b.starts.front())) {
        return common::fail(fmt::format("track '{}' at {} cannot be used:\n  - {}", common::log::name(name),
                                        common::log::path_text(source), *problem));
    }
    track.collision.water = std::move(b.water);
    track.collision.surface_zones = std::move(b.surface_zones);
    track.bounds = track.collision.bounds;

    track.movers.reserve(b.movers.size());
    for (MoverSpec& spec : b.movers) {
        common::Result<Mover> mover = build_mover(std::move(spec), name, source);
        if (!mover) return std::unexpected(std::move(mover.error()));
        track.bounds.grow(mover->world_bounds());
        track.movers.push_back(std::move(*mover));
    }
    const std::size_t triangles = track.collision.triangles.size();
    if (triangles >= sim::collision::max_world_triangles) {
        return common::fail(
            fmt::format("track '{}' at {} has {} collision triangles, past the {} a track may have",
                        common::log::name(name), common::log::path_text(source), triangles,
                        sim::collision::max_world_triangles));
    }

    common::log::info(
        log_target,
        "track '{}': {} triangles ({} degenerate dropped), start at {}, {} checkpoints, {} special "
        "blocks, {} water volumes, {} movers, bounds {}..{}",
        common::log::name(name), triangles, track.dropped, track.start.position.debug(), b.gates.size(),
        b.effect_zones.size(), track.collision.water.size(), track.movers.size(), track.bounds.min.debug(),
        track.bounds.max.debug());

    track.checkpoints = std::move(gathered.checkpoints);
    track.effect_zones = std::move(b.effect_zones);
    track.pieces = std::move(b.pieces);
    track.air_zones = std::move(b.air_zones);
    track.file_hash = file_hash;
    track.drive_hash = drive_hash;
    track.finish = b.finishes.front();
    track.sun = b.sun;
    return track;
}

// The two hashes are pure functions of what they read, so each is taken
// beside other work on the pool: the file's hash beside gathering, the drive
// hash beside the build of the worlds (which is handed its own copy of the
// triangles the hash reads). On one thread they simply run in turn.
common::Result<Track> Track::from_glb(std::vector<std::uint8_t> bytes, std::string_view name,
                                      std::string_view source) {
    Sha256Digest file_hash{};
    common::Result<Gathered> gathered = common::fail("the map was not gathered");
    tbb::parallel_invoke([&] { file_hash = sha256(bytes); }, [&] { gathered = gather(bytes, name, source); });
    if (!gathered) return std::unexpected(std::move(gathered.error()));
    bytes = {};  // the file is no longer needed while the worlds are built

    DriveHash drive_hash{};
    Gathered to_build = *gathered;
    common::Result<Track> track = common::fail("the track was not built");
    tbb::parallel_invoke([&] { drive_hash = DriveHasher::of(*gathered); },
                         [&] { track = build(std::move(to_build), file_hash, DriveHash{}, name, source); });
    if (!track) return track;
    track->drive_hash = drive_hash;
    return track;
}

common::Result<Track> Track::load(const std::filesystem::path& path) {
    const std::string shown = common::lossy_utf8(path.string());
    auto bytes = common::read_named_file(path, common::NamedFile{"track", max_map_file_size});
    if (!bytes) return std::unexpected(std::move(bytes.error()));

    const std::optional<std::string> name = folder_name(path);
    if (!name)
        return common::fail(
            fmt::format("track path {} has no parent folder to name it", common::log::path_text(shown)));
    return from_glb(std::move(*bytes), *name, shown);
}

}  // namespace game::track
