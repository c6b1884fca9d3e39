// Gathering a map: the node walk over every scene, then the checks and
// assemblies that need the whole map, with every problem collected into one
// message.

#include <algorithm>

#include <fmt/format.h>

#include "common/log_name.hpp"

#include "common/numeric.hpp"
#include "game/sim/bodies/assemble.hpp"
#include "game/sim/bodies/density.hpp"
#include "game/sim/features/assemble.hpp"
#include "game/track/decoded_cost.hpp"
#include "game/track/map_glb.hpp"
#include "game/track/mesh.hpp"
#include "game/track/node_name.hpp"
#include "game/track/node_walk.hpp"
#include "game/track/start_check.hpp"
#include "game/track/track.hpp"

namespace game::track {

namespace {

// A holder opens this many ticks after its piece's release and delay.
constexpr std::uint64_t holder_lag_ticks = 241;

void check_starts(Builder& b) {
    if (b.starts.empty()) {
        b.problems.emplace_back("no `start` marker. A track has exactly one, where every run begins");
        return;
    }
    if (b.starts.size() == 1) return;
    std::string names;
    for (const StartMarker& s : b.starts) {
        if (!names.empty()) names += ", ";
        names += fmt::format("'{}'", common::log::name(s.node_name));
    }
    b.problems.push_back(
        fmt::format("{} start markers ({}), but a track has exactly one `start`", b.starts.size(), names));
}

void assemble_pieces(Builder& b) {
    std::vector<sim::bodies::PieceNode> nodes = std::move(b.piece_nodes);
    b.piece_nodes.clear();
    common::Result<sim::bodies::Pieces> pieces = sim::bodies::file::assemble(std::move(nodes));
    if (pieces) {
        b.pieces = std::move(*pieces);
    } else {
        b.problems.push_back(pieces.error().message);
    }
    for (const BodyDensity& d : b.densities) {
        const common::Result<void> applied = sim::bodies::apply_density(b.pieces, d.body, d.density);
        if (!applied) b.problems.push_back(applied.error().message);
    }
    std::vector<std::string> problems = sim::features::assemble(b.feature_nodes, b.triggers, b.pieces);
    for (std::string& p : problems) b.problems.push_back(std::move(p));
}

// Holders open on their piece's release; every other held piece waits for
// its mover, and a piece with a release that no mover holds lets itself go.
void match_holders(Builder& b) {
    std::vector<bool> held(b.pieces.pieces.size(), false);
    for (sim::movers::MoverSpec& m : b.movers) {
        if (!m.holds) continue;
        const auto piece = std::ranges::find_if(b.pieces.pieces, [&](const sim::bodies::PieceSpec& p) {
            return p.name && strip_blender_suffix(*p.name) == *m.holds;
        });
        if (piece == b.pieces.pieces.end()) {
            b.problems.push_back(fmt::format("'{}': `mover_holds` names '{}', which is no piece of the track",
                                             common::log::name(m.name), common::log::name(*m.holds)));
            continue;
        }
        if (!piece->release) {
            b.problems.push_back(fmt::format(
                "'{}': it holds '{}', which has no release time (`piece_release_secs`) to open at",
                common::log::name(m.name), common::log::name(*m.holds)));
            continue;
        }
        if (auto* holder = std::get_if<sim::movers::Holder>(&m.motion)) {
            constexpr std::string_view overflow = "a holder's opening tick overflows 64 bits";
            holder->delay = common::checked_add(holder->delay, piece->release->at, overflow);
            holder->delay = common::checked_add(holder->delay, piece->release->delay, overflow);
            holder->delay = common::checked_add(holder->delay, holder_lag_ticks, overflow);
        }
        held[static_cast<std::size_t>(piece - b.pieces.pieces.begin())] = true;
    }
    for (std::size_t i = 0; i < b.pieces.pieces.size(); ++i) {
        sim::bodies::PieceSpec& p = b.pieces.pieces[i];
        p.held = p.release.has_value() && !held[i];
    }
}

// Gates by number, then letter (none first), keeping walk order on ties.
std::vector<Checkpoint> group_gates(Builder& b) {
    std::ranges::stable_sort(b.gates, [](const GateMarker& x, const GateMarker& y) {
        if (x.number != y.number) return x.number < y.number;
        return x.letter < y.letter;
    });
    CheckpointGrouping grouping = group_checkpoints(b.gates);
    for (std::string& p : grouping.problems) b.problems.push_back(std::move(p));
    return std::move(grouping.checkpoints);
}

// The refusal of a track for its problems, one to a line.
std::unexpected<common::Error> unusable(std::string_view name, std::string_view source,
                                        const std::vector<std::string>& problems) {
    std::string out;
    for (const std::string& p : problems) {
        if (!out.empty()) out += "\n  - ";
        out += p;
    }
    return common::fail(fmt::format("track '{}' at {} cannot be used:\n  - {}", common::log::name(name),
                                    common::log::path_text(source), out));
}

}  // namespace

common::Result<Gathered> Track::gather(std::span<const std::uint8_t> bytes, std::string_view name,
                                       std::string_view source) {
    const common::Result<gltf::Glb> glb = read_map_glb(bytes);
    if (!glb) {
        return common::fail(fmt::format("track '{}' at {} is not a valid GLB: {}", common::log::name(name),
                                        common::log::path_text(source), glb.error().message));
    }
    if (!glb->bin) {
        return common::fail(fmt::format("track '{}' at {} has no binary chunk. Export as GLB, not glTF.",
                                        common::log::name(name), common::log::path_text(source)));
    }
    for (const gltf::Buffer& buffer : glb->document.buffers) {
        if (buffer.uri) {
            return common::fail(fmt::format(
                "track '{}' at {} references an external buffer '{}'. Export as a single GLB.",
                common::log::name(name), common::log::path_text(source), common::log::name(*buffer.uri)));
        }
    }

    Gathered out;
    Builder& b = out.builder;
    const gltf::Document& doc = glb->document;
    // The drawing builds every mesh of the file, decoration too: a map it
    // would refuse is refused here, so the server serves no track its drivers
    // cannot open. It is refused for those meshes alone, once each: the walk
    // would meet them again and tell the same fault in its own words.
    for (std::uint32_t mesh = 0; mesh < doc.meshes.size(); ++mesh) {
        if (auto undrawable = undrawable_primitive(doc, mesh, *glb->bin))
            b.problems.push_back(std::move(*undrawable));
    }
    // So is a map whose pictures it cannot decode, or that costs it more
    // than a track may.
    if (b.problems.empty()) b.problems = undecodable_model(doc, *glb->bin);
    if (!b.problems.empty()) return unusable(name, source, b.problems);
    for (const gltf::Scene& scene : doc.scenes) {
        for (const std::uint32_t root : scene.nodes)
            visit_node(b, NodeMatrix::identity(), doc, *glb->bin, root);
    }

    check_starts(b);
    if (b.starts.size() == 1 && !b.triangles.empty()) {
        if (auto problem = start_problem(b.triangles, b.starts.front()))
            b.problems.push_back(std::move(*problem));
    }
    if (b.finishes.size() != 1) {
        b.problems.push_back(fmt::format("expected exactly one `finish` mesh, found {}", b.finishes.size()));
    }
    assemble_pieces(b);
    match_holders(b);
    out.checkpoints = group_gates(b);
    if (b.triangles.empty()) b.problems.emplace_back("no collision geometry");
    if (b.movers.size() > max_track_movers) {
        b.problems.push_back(
            fmt::format("{} movers, but a track may have at most {}", b.movers.size(), max_track_movers));
    }
    if (!b.problems.empty()) return unusable(name, source, b.problems);

    canonical_order(b.triangles);
    for (sim::movers::MoverSpec& m : b.movers) canonical_order(m.triangles);
    return out;
}

}  // namespace game::track
