#include "client/scene/movers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "game/sim/collision/world.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-math/aabb.hpp"

namespace client::scene::movers {

namespace ks = kelvane_impl::scene;
namespace sm = game::sim::movers;
using ks::graph::NodeHandle;

namespace {

bool holds(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

std::string vec_text(glm::vec3 v) {
    return fmt::format("[{}, {}, {}]", v.x, v.y, v.z);
}

std::array<std::array<float, 4>, 4> rows_of(const glm::mat4& g) {
    return {{{g[0][0], g[0][1], g[0][2], g[0][3]},
             {g[1][0], g[1][1], g[1][2], g[1][3]},
             {g[2][0], g[2][1], g[2][2], g[2][3]},
             {g[3][0], g[3][1], g[3][2], g[3][3]}}};
}

glm::vec3 vec(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

glm::quat quat(const game::sim::Quat& q) {
    return glm::quat(static_cast<float>(q.w.to_f64()), static_cast<float>(q.x.to_f64()),
                     static_cast<float>(q.y.to_f64()), static_cast<float>(q.z.to_f64()));
}

const sm::Profile* profile_of(const sm::Motion& motion) {
    if (const auto* snap = std::get_if<sm::Snap>(&motion)) return &snap->profile;
    if (const auto* stamp = std::get_if<sm::Stamp>(&motion)) return &stamp->profile;
    if (const auto* cam = std::get_if<sm::Cam>(&motion)) return &cam->profile;
    return nullptr;
}

// The parent's local matrix of a node; a node without a live parent is a
// broken invariant of the copied tree.
const glm::mat4& parent_matrix(const ks::graph::Graph& graph, NodeHandle node) {
    const NodeHandle parent = graph[node].base().parent;
    if (!graph.is_valid_handle(parent)) common::panic("a mover or body node of the track has no parent");
    return graph[parent].base().local_transform().matrix();
}

kelvane_math::AxisAlignedBoundingBox drawn_bounds(const ks::graph::Graph& graph, NodeHandle root) {
    kelvane_math::AxisAlignedBoundingBox box;
    std::vector<NodeHandle> stack{root};
    while (!stack.empty()) {
        const NodeHandle handle = stack.back();
        stack.pop_back();
        const auto& node = graph[handle];
        if (handle != root && holds(common::ascii_lower(node.base().name().text()), "no_col")) continue;
        if (const auto* mesh = node.cast<ks::mesh::Mesh>())
            box.add_box(mesh->local_bounding_box().transform(mesh->base.global_transform));
        for (const NodeHandle child : node.base().children) stack.push_back(child);
    }
    return box;
}

void lamps_and_spinners(const ks::graph::Graph& graph, MoverNode& mover) {
    std::vector<NodeHandle> stack{mover.node};
    while (!stack.empty()) {
        const NodeHandle handle = stack.back();
        stack.pop_back();
        const auto& base = graph[handle].base();
        const std::string name = common::ascii_lower(base.name().text());
        if (holds(name, "alert_on"))
            mover.lamps.push_back({handle, true});
        else if (holds(name, "alert_off"))
            mover.lamps.push_back({handle, false});
        else if (holds(name, "cycle_wheel"))
            mover.spinners.push_back(
                {handle, *base.local_transform().local_position(), *base.local_transform().local_rotation()});
        for (const NodeHandle child : base.children) stack.push_back(child);
    }
}

}  // namespace

float off_identity(const glm::mat4& m) {
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            const float d = m[c][r] - (c == r ? 1.0f : 0.0f);
            sum += d * d;
        }
    return std::sqrt(sum);
}

common::Result<Gathered> gather(const ks::graph::Graph& graph, const game::track::Track& track,
                                std::string_view name, const NamedMovers& movers, const NamedBodies& bodies) {
    constexpr std::string_view target = "velarkin_client::map_render";
    Gathered out;
    for (const sm::Mover& mover : track.movers) {
        const std::string& mover_name = mover.name ? *mover.name : std::string();
        const auto found = std::find_if(movers.begin(), movers.end(),
                                        [&](const auto& entry) { return entry.first == mover_name; });
        if (found == movers.end())
            return common::fail(fmt::format(
                "track '{}': the mover '{}' has no node of that name in the render model", name, mover_name));
        const glm::mat4& m = parent_matrix(graph, found->second.node);
        if (!(off_identity(m) < 1e-4f))
            return common::fail(
                fmt::format("track '{}': the mover '{}' hangs under a node that is moved or turned ({}), "
                            "which it cannot be "
                            "drawn through",
                            name, mover_name, rows_of(m)));

        const kelvane_math::AxisAlignedBoundingBox drawn = drawn_bounds(graph, found->second.node);
        kelvane_math::AxisAlignedBoundingBox collided;
        if (mover.world) {
            collided.min = vec(mover.world->bounds.min + mover.pivot);
            collided.max = vec(mover.world->bounds.max + mover.pivot);
        }
        float apart = 0.0f;
        for (int i = 0; i < 3; ++i) {
            apart = std::max(apart, std::abs(drawn.min[i] - collided.min[i]));
            apart = std::max(apart, std::abs(drawn.max[i] - collided.max[i]));
        }
        common::log::info(target,
                          "track model '{}': mover '{}' drawn {}..{}, collided {}..{}, {:.3f} m apart", name,
                          mover_name, vec_text(drawn.min), vec_text(drawn.max), vec_text(collided.min),
                          vec_text(collided.max), apart);

        MoverNode node;
        node.node = found->second.node;
        node.rest_rotation = found->second.rest_rotation;
        node.offset = found->second.offset;
        lamps_and_spinners(graph, node);
        out.movers.push_back(std::move(node));
    }
    common::log::info(target, "track model '{}': {} moving parts", name, out.movers.size());

    for (const auto& body : track.pieces.bodies) {
        const std::string& body_name = body.name ? *body.name : std::string();
        const auto found = std::find_if(bodies.begin(), bodies.end(),
                                        [&](const auto& entry) { return entry.first == body_name; });
        if (found == bodies.end())
            return common::fail(fmt::format(
                "track '{}': the body '{}' has no node of that name in the render model", name, body_name));
        if (!(off_identity(parent_matrix(graph, found->second)) < 1e-4f))
            return common::fail(
                fmt::format("track '{}': the body '{}' hangs under a node that is moved or turned, which it "
                            "cannot be drawn "
                            "through",
                            name, body_name));
        out.bodies.push_back(found->second);
    }
    common::log::info(target, "track model '{}': {} bodies in {} pieces", name, out.bodies.size(),
                      track.pieces.pieces.size());
    return out;
}

std::uint32_t substep_of(float alpha) {
    const float s = std::floor(4.0f * alpha);
    if (!(s > 0.0f)) return 0;
    return s >= 3.0f ? 3u : static_cast<std::uint32_t>(s);
}

std::uint64_t cycle_position(const sm::Mover& mover, std::uint64_t tick, std::uint32_t substep) {
    const std::uint64_t period = mover.period;
    if (period == 0) common::panic("a mover with a period of 0 ticks");
    return ((tick % period) * 4 + substep + mover.phase) % (4 * period);
}

bool moving(const sm::Mover& mover, std::uint64_t cycle) {
    const sm::Profile* profile = profile_of(mover.motion);
    if (profile == nullptr) return false;
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < profile->count; ++i) {
        const std::uint64_t length = 4 * static_cast<std::uint64_t>(profile->stages[i].ticks);
        if (cycle < start + length) {
            if (static_cast<std::uint32_t>(profile->stages[i].kind) >= 2) return true;
            return i > 0 && static_cast<std::uint32_t>(profile->stages[i - 1].kind) >= 2;
        }
        start += length;
    }
    common::panic(fmt::format("{} substeps is past the {} in a cycle of this profile", cycle, start));
}

glm::quat blend_rotation(glm::quat from, glm::quat to, float alpha) {
    const glm::quat a = glm::normalize(from);
    const glm::quat b = glm::normalize(to);
    const glm::quat sum = a * (1.0f - alpha) + b * alpha;
    // Opposite signs of one rotation cancel half way: the current one stands in.
    if (!(glm::length(sum) >= 1e-6f)) return b;
    return glm::normalize(sum);
}

void place_movers(MapNodes& nodes, ks::graph::Graph& graph, const game::track::Track& track,
                  std::uint64_t run_tick, float alpha) {
    if (nodes.movers.size() != track.movers.size())
        common::panic(fmt::format("the renderer holds {} moving parts and the track has {}",
                                  nodes.movers.size(), track.movers.size()));
    const std::uint32_t s = substep_of(alpha);
    const std::uint64_t t = run_tick > 0 ? run_tick - 1 : 0;
    nodes.carriers.movers.resize(track.movers.size());
    for (std::size_t i = 0; i < track.movers.size(); ++i) {
        const sm::Mover& mover = track.movers[i];
        const MoverNode& n = nodes.movers[i];
        auto& base = graph[n.node].base_mut();
        if (const auto* holder = std::get_if<sm::Holder>(&mover.motion);
            holder && t >= holder->delay + holder->open_ticks) {
            base.set_visibility(false);
            nodes.carriers.movers[i].kind = 0;
            continue;
        }
        base.set_visibility(true);
        const sm::MoverPose pose = mover.pose(t, s);
        const glm::quat q = glm::normalize(quat(pose.orientation));
        const glm::vec3 p = vec(pose.position);
        const glm::vec3 position = p + q * (n.offset - vec(mover.pivot));
        const glm::quat rotation = q * n.rest_rotation;
        base.local_transform_mut().set_local_position(position).set_local_rotation(rotation);
        nodes.carriers.movers[i] = {1, q, p};

        const std::uint64_t c = cycle_position(mover, t, s);
        const bool still = !moving(mover, c);
        for (const MoverLamp& lamp : n.lamps)
            graph[lamp.node].base_mut().set_visibility(lamp.lit_while_moving != still);

        if (n.spinners.empty()) continue;
        const float f = static_cast<float>(static_cast<double>(c) / static_cast<double>(4 * mover.period));
        const float half = 3.14159265f * f;
        const glm::quat spin(std::cos(half), 0.0f, std::sin(half), 0.0f);
        const glm::quat inverse = glm::inverse(rotation);
        for (const Spinner& spinner : n.spinners) {
            const glm::vec3 anchor = n.rest_rotation * spinner.rest_position + n.offset;
            graph[spinner.node]
                .base_mut()
                .local_transform_mut()
                .set_local_position(inverse * (anchor - position))
                .set_local_rotation(inverse * n.rest_rotation * spinner.rest_rotation * spin);
        }
    }
}

}  // namespace client::scene::movers

namespace client::scene {

void MapNodes::place_bodies(kelvane_impl::scene::graph::Graph& graph,
                            std::span<const game::sim::Shared<game::sim::bodies::PieceRun>> pieces,
                            std::span<const game::sim::bodies::BodyPose> before, float alpha) {
    ropes.place(graph, pieces, before, alpha);
    if (rest_poses.size() < bodies.size()) rest_poses.resize(bodies.size());
    carriers.bodies.resize(bodies.size());
    std::size_t o = 0;
    for (const auto& piece : pieces) {
        for (const game::sim::bodies::BodyState& c : piece->bodies) {
            if (o >= bodies.size()) return;
            RestPose& e = rest_poses[o];
            const std::uint8_t hidden = c.lost ? 1 : 0;
            const game::sim::bodies::BodyPose* b = o < before.size() ? &before[o] : nullptr;
            const bool still = b != nullptr && b->first == c.position && b->second == c.orientation;
            // The cheap path of a resting pile: one comparison and no scene change.
            if (still && e.state == hidden && e.position[0] == c.position.x.to_f64() &&
                e.position[1] == c.position.y.to_f64() && e.position[2] == c.position.z.to_f64() &&
                e.rotation[0] == c.orientation.x.to_f64() && e.rotation[1] == c.orientation.y.to_f64() &&
                e.rotation[2] == c.orientation.z.to_f64() && e.rotation[3] == c.orientation.w.to_f64()) {
                ++o;
                continue;
            }
            const std::array<double, 4> cq{c.orientation.x.to_f64(), c.orientation.y.to_f64(),
                                           c.orientation.z.to_f64(), c.orientation.w.to_f64()};
            const std::array<double, 3> cp{c.position.x.to_f64(), c.position.y.to_f64(),
                                           c.position.z.to_f64()};
            if (still || before.empty())
                e = {cq, cp, hidden};
            else
                e.state = 2;

            glm::vec3 position;
            glm::quat rotation;
            const glm::vec3 now(static_cast<float>(cp[0]), static_cast<float>(cp[1]),
                                static_cast<float>(cp[2]));
            const glm::quat turned(static_cast<float>(cq[3]), static_cast<float>(cq[0]),
                                   static_cast<float>(cq[1]), static_cast<float>(cq[2]));
            if (b != nullptr) {
                const glm::vec3 was(static_cast<float>(b->first.x.to_f64()),
                                    static_cast<float>(b->first.y.to_f64()),
                                    static_cast<float>(b->first.z.to_f64()));
                const glm::quat was_turned(
                    static_cast<float>(b->second.w.to_f64()), static_cast<float>(b->second.x.to_f64()),
                    static_cast<float>(b->second.y.to_f64()), static_cast<float>(b->second.z.to_f64()));
                const float rest = 1.0f - alpha;
                position = rest == 0.0f ? now * alpha : was * rest + now * alpha;
                rotation = movers::blend_rotation(was_turned, turned, alpha);
            } else {
                position = now;
                rotation = glm::normalize(turned);
            }
            const float k = c.lost ? 0.0f : 1.0f;
            auto& base = graph[bodies[o]].base_mut();
            base.local_transform_mut()
                .set_local_position(position)
                .set_local_rotation(rotation)
                .set_local_scale(glm::vec3(k));
            base.set_visibility(!c.lost);
            carriers.bodies[o] = c.lost ? Carrier{} : Carrier{1, rotation, position};
            ++o;
        }
    }
}

}  // namespace client::scene
