#pragma once
// Reflection probes along a track's racing lines: one cube capture per point
// placed along the strands, plus one that can follow the car, and the pair of
// captures (with their blend) that surrounds any point. Nodes marked by
// `keep_out_of_captures` are drawn by no probe.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::scene::env_probes {

using NodeHandle = kelvane_impl::scene::graph::NodeHandle;
using TextureResource = kelvane_texture::texture_resource::TextureResource;

// A racing line as a strand: its points, one up direction per point, and
// whether it is a loop.
struct Strand {
    std::vector<glm::vec3> points;
    std::vector<glm::vec3> ups;
    bool closed = false;
};

// The strands of routes given in file order: each route's stretches that no
// earlier route comes within 1.5 m of, reaching one point into the covered
// stretch on either side. A route no earlier one comes near is one strand,
// closed as the route.
std::vector<Strand> strands_of(const std::vector<Strand>& routes);

// The strands of the racing lines in "racing_line.json" beside a map file.
// None when the path has no folder, the folder holds no readable line file,
// or the file is broken (logged as an error).
std::optional<std::vector<Strand>> route_strands(const std::filesystem::path& map_path);

struct ProbedStrand {
    std::vector<glm::vec3> points;
    std::vector<float> along;  // a closed strand has one more entry: its full length
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    float spacing = 0.0f;  // between neighbouring probes along the strand
    bool closed = false;
};

// Where the probes of a set of strands go, before any node is made.
struct Placement {
    std::vector<ProbedStrand> strands;
    std::vector<glm::vec3> points;  // capture points, in probe order
    float total = 0.0f;             // the strands' summed length, m
    float spacing = 0.0f;           // the spacing rule's value, m
};
Placement place(const std::vector<Strand>& strands);

struct SkyDomeReach {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

struct EnvProbes {
    std::vector<NodeHandle> probes;
    std::vector<TextureResource> captures;
    std::vector<glm::vec3> positions;
    std::vector<ProbedStrand> strands;
    TextureResource follow_capture;
    NodeHandle follow_probe;
    std::optional<glm::vec3> follow_at;

    // The two probes around a point and the weight of the second.
    static std::tuple<std::uint64_t, std::uint64_t, float> pair_at(const std::vector<ProbedStrand>& strands,
                                                                   glm::vec3 point);
    // The captures a car at `car` mirrors, and the weight of the second.
    std::tuple<const TextureResource&, const TextureResource&, float> mirror_for_car(glm::vec3 car) const;
    // The car probe captures 0.3 m over the car the camera follows, along
    // its up; cars near it mirror that capture from then on.
    void follow_car(kelvane_impl::scene::graph::Graph& graph, glm::vec3 position, glm::quat rotation);
};

// Builds the probes in the graph. `strands` are the racing lines beside the
// map (none: one probe over the start, and an error line says so).
std::shared_ptr<EnvProbes> build(kelvane_impl::scene::graph::Graph& graph, std::string_view track_name,
                                 std::optional<std::vector<Strand>> strands, glm::vec3 start,
                                 glm::vec3 bounds_min, glm::vec3 bounds_max, std::optional<SkyDomeReach> dome,
                                 bool follow_capture);

// Render mask 4 on the node and its whole subtree: no probe draws them.
void keep_out_of_captures(kelvane_impl::scene::graph::Graph& graph, NodeHandle node);

}  // namespace client::scene::env_probes
