#pragma once
// The drawn bumpers of a track. Maps draw their pinball bumpers and bouncy
// rails as ordinary meshes inside bumper zones; the batcher cuts those
// triangles out of the merged map and measures them, post by post.
// `BumperNodes::build` then draws each bumper anew from the measures, with
// parts that can light up and move: a round post becomes a pop bumper (a
// skirt, a lit band carrying the lettering, and a ring and dome on a cap
// that can be pushed down), a rail an LED wall saying BUMPER. The result
// keeps the handles and lit materials the frame animates when a car hits a
// bumper. Built once per track load on the main thread, after the batcher.

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "client/effects/bumpers/posts.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-material/material.hpp"

namespace client::scene::map_render {
struct ScreenLight;
}

namespace client::effects::bumpers {

using kelvane_impl::scene::graph::NodeHandle;

inline constexpr std::string_view log_target = "velarkin_client::bumpers";

// The bumper shader's glow and idle values at build.
inline constexpr float stock_glow = 2.4f;
inline constexpr float stock_idle = 0.35f;

struct PopBumper {
    glm::vec3 base{0.0f};  // world position of the bumper's pivot
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    float lit_top = 0.0f;  // the lit band's top above the base: the cap's rest height
    NodeHandle skirt;
    NodeHandle cap;
};

struct Rail {
    glm::vec3 position{0.0f};  // the rail pivot's rest position
    glm::vec3 facing{0.0f};    // the wall's outward direction
    NodeHandle pivot;
};

struct Drawn {
    // The bumper's own bumper-shader materials: a pop bumper's band then
    // its ring, an LED wall's face. The frame sets "flash", "glow" and
    // "idle" on them.
    std::vector<kelvane_material::MaterialResource> lit;
    std::variant<PopBumper, Rail> shape;
    BumperCut zone;                 // the hit box; a rail's reaches 1 m further out each side
    std::optional<float> last_hit;  // s, on the frame's clock
    bool settled = true;            // nodes and flash at rest
};

struct BumperNodes {
    std::vector<Drawn> drawn;  // in post order, skipped posts left out
    float glow = stock_glow;   // the `look.bumper_glow` last applied
    float idle = stock_idle;   // the `look.bumper_idle` last applied

    // Draws post n − 1 as bumper n under `parent`, with its measure (one per
    // post, in the posts' order: other counts are a broken invariant).
    static BumperNodes build(kelvane_impl::scene::graph::Graph& graph, NodeHandle parent,
                             std::span<const BumperPost> posts,
                             std::span<const scene::map_batch::PostCut> cuts, std::string_view track);
};

// The sky's light on every bumper's materials, given once a load with the
// screens' (`scene::map_render::ScreenLight`).
void light_bumpers(const BumperNodes& bumpers, const scene::map_render::ScreenLight& light);

// A band glows when its emission has a positive squared length.
bool glows(const scene::map_batch::CutBand& band);
// Of the bands `keep` passes, the one of the largest area (of equal areas
// the later); none when none passes.
const scene::map_batch::CutBand* largest_band(
    const std::vector<scene::map_batch::CutBand>& bands,
    const std::function<bool(const scene::map_batch::CutBand&)>& keep);

// An RGBA8 colour in linear light, alpha dropped.
glm::vec3 linear(const std::array<std::uint8_t, 4>& colour);

}  // namespace client::effects::bumpers
