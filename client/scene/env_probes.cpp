#include "client/scene/env_probes.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"

namespace client::scene::env_probes {
namespace {

constexpr std::string_view log_target = "velarkin_client::map_render";
constexpr glm::vec3 probe_height{0.0f, 10000.0f, 0.0f};

std::uint64_t nearest_count(float value) {
    if (!(value > 0.0f)) return 0;
    const double rounded = std::round(static_cast<double>(value));
    if (rounded >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

// Segment i of a strand, the closing one of a loop wrapping to the first point.
std::pair<glm::vec3, glm::vec3> segment(const std::vector<glm::vec3>& points, std::size_t i) {
    return {points[i], points[(i + 1) % points.size()]};
}

std::size_t segment_count(const ProbedStrand& strand) {
    if (strand.points.size() < 2) return 0;
    return strand.closed ? strand.points.size() : strand.points.size() - 1;
}

}  // namespace

Placement place(const std::vector<Strand>& strands) {
    Placement placement;
    for (const Strand& strand : strands) {
        ProbedStrand probed;
        probed.points = strand.points;
        probed.closed = strand.closed;
        probed.along.push_back(0.0f);
        for (std::size_t i = 0; i + 1 < strand.points.size(); ++i)
            probed.along.push_back(probed.along.back() +
                                   glm::length(strand.points[i + 1] - strand.points[i]));
        if (strand.closed && !strand.points.empty())
            probed.along.push_back(probed.along.back() +
                                   glm::length(strand.points.front() - strand.points.back()));
        placement.total += probed.along.back();
        placement.strands.push_back(std::move(probed));
    }
    const float share = std::max(49.0f - 2.0f * static_cast<float>(strands.size()), 1.0f);
    placement.spacing = std::max(placement.total / share, 80.0f);

    std::uint64_t first = 0;
    for (std::size_t s = 0; s < strands.size(); ++s) {
        ProbedStrand& probed = placement.strands[s];
        const Strand& strand = strands[s];
        const float length = probed.along.back();
        float step = 0.0f;
        if (length > 0.0f) {
            const std::uint64_t n = nearest_count(length / placement.spacing);
            if (probed.closed) {
                probed.count = std::clamp<std::uint64_t>(n, 2, 48);
                step = length / static_cast<float>(probed.count);
            } else {
                probed.count = n == 0 ? 2 : std::min<std::uint64_t>(n, 47) + 1;
                step = length / static_cast<float>(probed.count - 1);
            }
        } else {
            probed.count = 1;
        }
        probed.first = first;
        probed.spacing = step;
        if (first > std::numeric_limits<std::uint64_t>::max() - probed.count)
            common::panic("attempt to add with overflow");
        first += probed.count;

        for (std::uint64_t k = 0; k < probed.count; ++k) {
            const float at = static_cast<float>(k) * step;
            const std::size_t segments = segment_count(probed);
            glm::vec3 point = strand.points.empty() ? glm::vec3(0.0f) : strand.points.front();
            glm::vec3 up = strand.ups.empty() ? glm::vec3(0.0f, 1.0f, 0.0f) : strand.ups.front();
            for (std::size_t i = 0; i < segments; ++i) {
                if (probed.along[i + 1] < at && i + 1 < segments) continue;
                const float span = std::max(probed.along[i + 1] - probed.along[i], 0.000001f);
                const float t = std::clamp((at - probed.along[i]) / span, 0.0f, 1.0f);
                const auto [a, b] = segment(strand.points, i);
                const std::size_t j = (i + 1) % strand.points.size();
                const glm::vec3 ua = i < strand.ups.size() ? strand.ups[i] : glm::vec3(0, 1, 0);
                const glm::vec3 ub = j < strand.ups.size() ? strand.ups[j] : glm::vec3(0, 1, 0);
                point = a + (b - a) * t;
                up = ua + (ub - ua) * t;
                break;
            }
            const float up_length = glm::length(up);
            placement.points.push_back(point + (up_length > 0.000001f ? up / up_length : glm::vec3(0, 1, 0)));
        }
    }
    return placement;
}

std::tuple<std::uint64_t, std::uint64_t, float> EnvProbes::pair_at(const std::vector<ProbedStrand>& strands,
                                                                   glm::vec3 point) {
    float best = 3.4028235e38f;
    std::size_t best_strand = 0;
    float at = 0.0f;
    for (std::size_t s = 0; s < strands.size(); ++s) {
        const ProbedStrand& strand = strands[s];
        for (std::size_t i = 0; i < segment_count(strand); ++i) {
            const auto [a, b] = segment(strand.points, i);
            const glm::vec3 ab = b - a;
            const float length2 = glm::dot(ab, ab);
            const float t = length2 > 0.0f ? std::clamp(glm::dot(point - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
            const glm::vec3 off = point - (a + ab * t);
            const float d2 = glm::dot(off, off);
            if (d2 < best) {
                best = d2;
                best_strand = s;
                at = strand.along[i] + t * (strand.along[i + 1] - strand.along[i]);
            }
        }
    }
    if (strands.empty()) return {0, 0, 0.0f};
    const ProbedStrand& strand = strands[best_strand];
    if (strand.count > 1 && strand.spacing > 0.0f) {
        if (strand.along.empty()) common::panic("a line has a first point");
        if (strand.closed) {
            const float length = strand.along.back();
            at = std::fmod(at, length);
            if (at < 0.0f) at += length;
        }
        const float steps = std::floor(at / strand.spacing);
        std::uint64_t k = steps > 0.0f ? static_cast<std::uint64_t>(steps) : 0;
        k = std::min(k, strand.closed ? strand.count - 1 : strand.count - 2);
        const float f =
            std::clamp((at - static_cast<float>(k) * strand.spacing) / strand.spacing, 0.0f, 1.0f);
        return {strand.first + k, strand.first + (k + 1) % strand.count, f * f * (3.0f - 2.0f * f)};
    }
    return {strand.first, strand.first, 0.0f};
}

std::tuple<const TextureResource&, const TextureResource&, float> EnvProbes::mirror_for_car(
    glm::vec3 car) const {
    if (follow_at && glm::length(*follow_at - car) <= 4.0f) return {follow_capture, follow_capture, 0.0f};
    const auto [a, b, blend] = pair_at(strands, car);
    if (a >= captures.size() || b >= captures.size())
        common::panic("index out of bounds: the probe index is beyond the captures");
    return {captures[a], captures[b], blend};
}

namespace {

NodeHandle build_probe(kelvane_impl::scene::graph::Graph& graph, const char* name, glm::vec3 capture,
                       std::uint64_t resolution, float z_near, float z_far, float faces_per_second,
                       kelvane_impl::scene::probe::UpdateMode mode, TextureResource& target) {
    namespace ks = kelvane_impl::scene;
    const NodeHandle handle =
        ks::probe::ReflectionProbeBuilder(
            ks::base::BaseBuilder().with_name(name).with_local_transform(
                ks::transform::TransformBuilder().with_local_position(probe_height).build()))
            .with_rendering_local_position(capture - probe_height)
            .with_resolution(resolution)
            .with_z_near(z_near)
            .with_z_far(z_far)
            .with_faces_per_second(faces_per_second)
            .with_ambient_lighting_color(kelvane_core::color::Color{120, 120, 120, 255})
            .with_environment_lighting_source(ks::EnvironmentLightingSource::SkyBox)
            .with_update_mode(mode)
            .build(graph);
    auto* probe = graph[handle].cast_mut<ks::probe::ReflectionProbe>();
    if (probe == nullptr) common::panic("a probe node is a reflection probe");
    // Every group but 1 and 2: what is kept out of captures carries only 4.
    probe->base.render_mask.set_value_and_mark(ks::graph::physics::BitMask{~std::uint32_t{6}});
    target = probe->render_target;
    {
        auto guard = target.untyped.lock();
        auto* texture =
            guard->state.is_ok() ? dynamic_cast<kelvane_texture::Texture*>(guard->state.data()) : nullptr;
        if (texture == nullptr) common::panic("a render target is made loaded");
        texture->set_minification_filter(kelvane_texture::TextureMinificationFilter::LinearMipMapLinear);
    }
    return handle;
}

}  // namespace

void EnvProbes::follow_car(kelvane_impl::scene::graph::Graph& graph, glm::vec3 position, glm::quat rotation) {
    // A scene made without a car probe (a windowless one) mirrors by the strands alone.
    if (!graph.is_valid_handle(follow_probe)) return;
    auto* probe = graph[follow_probe].cast_mut<kelvane_impl::scene::probe::ReflectionProbe>();
    if (probe == nullptr) common::panic("a probe node is a reflection probe");
    const glm::vec3 capture = position + rotation * glm::vec3(0.0f, 0.3f, 0.0f);
    probe->rendering_position.set_value_and_mark(capture - probe_height);
    follow_at = position;
}

std::shared_ptr<EnvProbes> build(kelvane_impl::scene::graph::Graph& graph, std::string_view track_name,
                                 std::optional<std::vector<Strand>> strands, glm::vec3 start,
                                 glm::vec3 bounds_min, glm::vec3 bounds_max, std::optional<SkyDomeReach> dome,
                                 bool follow_capture) {
    const auto began = std::chrono::steady_clock::now();
    if (!strands || strands->empty()) {
        if (!strands)
            common::log::error(log_target,
                               "track '{}' has no racing line beside it, so its cars mirror the world over "
                               "its start only",
                               track_name);
        strands = std::vector<Strand>{Strand{{start}, {glm::vec3(0.0f, 1.0f, 0.0f)}, false}};
    }
    Placement placement = place(*strands);

    auto probes = std::make_shared<EnvProbes>();
    probes->strands = placement.strands;
    for (std::size_t i = 0; i < placement.points.size(); ++i) {
        const glm::vec3 point = placement.points[i];
        const float z_far = dome ? glm::length(point - dome->centre) + dome->radius + 100.0f : 2000.0f;
        const std::string name = "env_probe_" + std::to_string(i);
        TextureResource target;
        const NodeHandle handle = build_probe(graph, name.c_str(), point, 256, 0.3f, z_far, 120.0f,
                                              kelvane_impl::scene::probe::UpdateMode::Once, target);
        probes->probes.push_back(handle);
        probes->captures.push_back(std::move(target));
        probes->positions.push_back(point);
    }
    float follow_far = glm::length(bounds_max - bounds_min) + 2000.0f;
    if (dome) {
        float farthest = 0.0f;
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 c((corner & 1) ? bounds_max.x : bounds_min.x,
                              (corner & 2) ? bounds_max.y : bounds_min.y,
                              (corner & 4) ? bounds_max.z : bounds_min.z);
            farthest = std::max(farthest, glm::length(c - dome->centre));
        }
        follow_far = farthest + dome->radius + 100.0f;
    }
    probes->follow_probe = build_probe(graph, "env_probe_follow", start, 1024, 0.2f, follow_far, 30.0f,
                                       follow_capture ? kelvane_impl::scene::probe::UpdateMode::FaceEachFrame
                                                      : kelvane_impl::scene::probe::UpdateMode::Once,
                                       probes->follow_capture);

    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    common::log::info(
        log_target,
        "env probes: {} along {} m of racing line in {} stretches, about {} m apart, {} px faces, "
        "placed in {:.1f} ms",
        probes->probes.size(), placement.total, placement.strands.size(), placement.spacing, 256, ms);
    return probes;
}

void keep_out_of_captures(kelvane_impl::scene::graph::Graph& graph, NodeHandle node) {
    std::vector<NodeHandle> stack{node};
    while (!stack.empty()) {
        const NodeHandle next = stack.back();
        stack.pop_back();
        auto* found = graph.try_get_mut(next);
        if (found == nullptr)
            common::panic("called `Result::unwrap()` on an `Err` value: the handle names no node");
        for (const NodeHandle child : found->base().children) stack.push_back(child);
        found->base_mut().render_mask.set_value_and_mark(kelvane_impl::scene::graph::physics::BitMask{4});
    }
}

}  // namespace client::scene::env_probes
