#pragma once
// The HUD's per-frame work around the drawn scene: the flag pictures of
// every line laid over their texts at the start of the frame, and at its end
// the ghost driver's name tag hung over the ghost car, sized by how many
// pixels half a metre spans there, faded out when far away, and counted for
// a scripted run's tag check.
//
//   client::hud::place_line_flags(hud, ui);                          // start of the frame
//   Camera& camera = frame_camera(graph, node, window);              // end of the frame
//   std::optional<TagSight> sight = ghost_tag_sight(s.ghosts, label, {camera, graph, node, window}, top);
//   bool shown = place_ghost_tag(hud, ui, sight, tag_shown_before, facts);
//
// The tag's widgets are moved here directly, past the HUD's cache: every
// frame the cache forgets them, so nothing else believes it already sent
// them something. A new or changed label costs one hidden frame, in which
// the UI lays the new text out before it is placed.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <glm/vec2.hpp>

#include "client/account/flags.hpp"
#include "client/hud/frame_rows.hpp"
#include "client/hud/hud.hpp"
#include "client/session/session.hpp"
#include "common/own_text.hpp"
#include "kelvane-impl/engine/user_interface_handle.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::engine {
class UserInterfaceContainer;
}

namespace client::session::frame {

inline constexpr std::string_view GHOST_TAG_LINE = "ghost_name";

// The scripted run's check of where the tag was drawn. The counters stop at
// their largest value.
struct GhostTagFacts {
    struct FarTag {
        hud::Rect drawn;
        glm::vec2 hung_from{0.0f};
        std::uint32_t frame = 0;
    };
    std::uint32_t tagged_frames = 0;  // frames the tag showed in
    std::set<std::string> names;      // every text it showed
    float max_off = 0.0f;             // px, tag's bottom centre from its point
    std::uint32_t far_frames = 0;     // frames more than 40 px off
    std::optional<FarTag> first_far;
};

inline constexpr float TAG_FAR_PX = 40.0f;

// How the tag is drawn for a span of `sep` pixels per half metre: its text
// size in whole pixels, its scale of the full size, and the spread of its
// outline.
struct TagScale {
    float size = 0.0f;
    float s = 0.0f;
    float k = 0.0f;
};
TagScale tag_scale(float sep, float hud_scale);
// The tag appears from 7 px per half metre and is whole from 10.
float tag_fade(float sep);
// Whether a screen point lies on the window, its edges included.
bool on_window(glm::vec2 p, glm::vec2 window);

// Where the tag hangs this frame: the projected anchor, the span of half a
// metre there and the tag's opacity.
struct TagSight {
    common::OwnText label;
    glm::vec2 p{0.0f};
    float sep = 0.0f;
    float alpha = 0.0f;
};
// None when there is no label, or the anchor is off the window or cannot be
// projected, or the point half a metre above it cannot.
std::optional<TagSight> sight_tag(std::optional<common::OwnText> label, std::optional<glm::vec2> p,
                                  std::optional<glm::vec2> q, glm::vec2 window, float ghost_opacity);

// Adds one shown frame to the check: the tag drawn in `r`, hung from `p`.
void count_tag(GhostTagFacts& facts, const std::string& seen, hud::Rect r, glm::vec2 p);

// The flag pictures of every HUD line are the HUD's own row of the frame's
// start (hud/frame_rows.hpp).
using client::hud::place_line_flags;

// Places the name tag for this frame (hidden without a sight) and follows
// `shown_before` (the tag showed in the last frame); counts the frame into
// `facts` when given and shown. True when the tag shows.
bool place_ghost_tag(hud::Hud& hud, hud::UserInterface& ui, const std::optional<TagSight>& sight,
                     bool& shown_before, GhostTagFacts* facts);

// The engine's interface the HUD is built in; its absence stops the program.
hud::UserInterface& hud_interface(kelvane_impl::engine::UserInterfaceContainer& interfaces,
                                  kelvane_impl::engine::UserInterfaceHandle handle);

// The game scene's camera node as this frame draws it, its matrices made
// for the window `screen` (px), so that projecting hits its pixels. A handle
// gone stale stops in the graph's own check, a node that is no camera here.
kelvane_impl::scene::camera::Camera& frame_camera(kelvane_impl::scene::graph::Graph& graph,
                                                  kelvane_impl::scene::graph::NodeHandle node,
                                                  glm::vec2 screen);

// The view the tag is projected through: the frame's camera, its node in
// `graph` and the window (px).
struct TagView {
    const kelvane_impl::scene::camera::Camera& camera;
    const kelvane_impl::scene::graph::Graph& graph;
    kelvane_impl::scene::graph::NodeHandle node;
    glm::vec2 screen{0.0f};
};

// The ghost's name with its driver's flag from `flags`; none without a
// named ghost.
// The driver's name is the site's or the room's: the tag badges its cut.
std::optional<common::OwnText> ghost_tag_label(const Ghosts& ghosts, const account::DriverFlags& flags);

// Where the ghost's tag `label` hangs this frame: `body_top` m
// over the ghost as this frame drew it; none without a label or a drawn
// ghost, or where `sight_tag` gives none.
std::optional<TagSight> ghost_tag_sight(const Ghosts& ghosts, std::optional<common::OwnText> label,
                                        const TagView& view, float body_top);

}  // namespace client::session::frame
