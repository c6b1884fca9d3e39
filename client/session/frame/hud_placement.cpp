// The HUD's work in the drawn frame: line flags first, the ghost's name tag
// last, once the camera stands where this frame draws from.
#include "client/hud/run_lines.hpp"
#include "client/session/frame/hud_placement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "client/settings/game_settings.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/engine/user_interfaces.hpp"

namespace client::session::frame {

namespace {

constexpr float TAG_ABOVE_BODY_M = 0.6f;
constexpr float TAG_STEP_M = 0.5f;
constexpr float FULL_SIZE_PX = 32.0f;
constexpr float LEAST_SPREAD = 0.7f;

// The outline copies' offsets at scale 1, the same ring every HUD line's
// outline is drawn with.
constexpr std::array<glm::vec2, 8> OUTLINE{{{1.0f, 1.5f},
                                            {0.71f, 2.21f},
                                            {0.0f, 2.5f},
                                            {-0.71f, 2.21f},
                                            {-1.0f, 1.5f},
                                            {-0.71f, 0.79f},
                                            {0.0f, 0.5f},
                                            {0.71f, 0.79f}}};

void add_saturating(std::uint32_t& counter) {
    if (counter < std::numeric_limits<std::uint32_t>::max()) ++counter;
}

const kelvane_ui::Widget& widget_of(const hud::UserInterface& ui, hud::WidgetHandle handle) {
    const kelvane_ui::Widget* w = ui.try_get(handle);
    if (w == nullptr)
        common::panic(fmt::format("the HUD line '{}' has a widget that is gone", GHOST_TAG_LINE));
    return *w;
}

}  // namespace

TagScale tag_scale(float sep, float hud_scale) {
    const float full = FULL_SIZE_PX * hud_scale;
    float size = std::isnan(sep) ? full : std::min(full, sep);
    size = std::max(std::round(size), 1.0f);
    const float s = size / full;
    return {size, s, std::max(hud_scale * s, LEAST_SPREAD)};
}

float tag_fade(float sep) {
    return std::clamp((sep - 7.0f) / 3.0f, 0.0f, 1.0f);
}

bool on_window(glm::vec2 p, glm::vec2 window) {
    return p.x >= 0.0f && p.x <= window.x && p.y >= 0.0f && p.y <= window.y;
}

std::optional<TagSight> sight_tag(std::optional<common::OwnText> label, std::optional<glm::vec2> p,
                                  std::optional<glm::vec2> q, glm::vec2 window, float ghost_opacity) {
    if (!label || !p || !on_window(*p, window) || !q) return std::nullopt;
    const float sep = glm::distance(*p, *q);
    return TagSight{std::move(*label), *p, sep, ghost_opacity * tag_fade(sep)};
}

void count_tag(GhostTagFacts& facts, const std::string& seen, hud::Rect r, glm::vec2 p) {
    add_saturating(facts.tagged_frames);
    facts.names.insert(seen);
    const float below = std::abs(r.y + r.height - p.y);
    const float beside = std::abs(r.x + 0.5f * r.width - p.x);
    const float off = std::isnan(beside) ? below : std::max(below, beside);
    if (std::isnan(facts.max_off) || off > facts.max_off) facts.max_off = off;
    if (off > TAG_FAR_PX) {
        add_saturating(facts.far_frames);
        if (!facts.first_far) facts.first_far = GhostTagFacts::FarTag{r, p, facts.tagged_frames};
    }
}

bool place_ghost_tag(hud::Hud& hud, hud::UserInterface& ui, const std::optional<TagSight>& sight,
                     bool& shown_before, GhostTagFacts* facts) {
    auto found = hud.lines.find(GHOST_TAG_LINE);
    if (found == hud.lines.end()) common::panic(fmt::format("the HUD has no line '{}'", GHOST_TAG_LINE));
    hud::HudText& line = found->second;

    // The tag's widgets are moved here, past the cache: it must not believe
    // it already sent them anything, nor `set` the text it last gave.
    hud.forget_sent(line.text);
    for (const hud::WidgetHandle copy : line.outlines) hud.forget_sent(copy);
    hud.forget_sent(line.pictures);
    line.last_text.reset();

    bool shown = false;
    TagScale scale{};
    paint::flags::Split split;
    if (sight) {
        split = paint::flags::split(sight->label);
        const std::string now = hud.drawn(ui, GHOST_TAG_LINE);
        if (now != split.plain) {
            // A new or changed label: sent now, placed once the UI laid it out.
            const std::vector<kelvane_ui::TextRun> runs = hud.flag_runs(GHOST_TAG_LINE, split.pictures);
            auto send_text = [&](hud::WidgetHandle w) {
                hud.send_text(ui, w, sight->label);
                hud.send(ui, w, kelvane_ui::msg::TextRuns{runs});
            };
            send_text(line.text);
            for (const hud::WidgetHandle copy : line.outlines) send_text(copy);
            line.runs_on_text = true;
            line.has_pictures = line.has_pictures || !runs.empty();
        } else {
            shown = sight->alpha > 0.0f && !sight->label.empty();
            scale = tag_scale(sight->sep, hud.scale);
        }
    }
    // The pictures are laid only once the UI is seen holding this text.
    if (line.split.plain != split.plain) {
        line.plain_held = false;
        line.pictures_read.reset();
    }
    line.split = std::move(split);

    if (shown && !widget_of(ui, line.text).visible) {
        auto show = [&](hud::WidgetHandle w) {
            if (!widget_of(ui, w).visible) hud.send(ui, w, kelvane_ui::msg::Visibility{true});
        };
        show(line.text);
        for (const hud::WidgetHandle copy : line.outlines) show(copy);
        // The queued visibility has to reach the widgets for their size to
        // be laid out, so this pass takes the messages too.
        ui.update(ui.screen_size(), 0.0f);
    }

    const glm::vec2 laid = widget_of(ui, line.text).actual_size;
    const glm::vec2 p = sight ? sight->p : glm::vec2(0.0f);
    const float x0 = p.x - 0.5f * laid.x * scale.s;
    const float y0 = p.y - laid.y * scale.s;
    const float alpha = sight ? std::min(sight->alpha, 1.0f) : 0.0f;
    glm::mat3 transform(1.0f);
    transform[0][0] = scale.s;
    transform[1][1] = scale.s;
    // The flag layer shows only with a flag in the label.
    auto place = [&](hud::WidgetHandle w, glm::vec2 offset, bool visible) {
        if (widget_of(ui, w).visible != visible) hud.send(ui, w, kelvane_ui::msg::Visibility{visible});
        if (!shown) return;
        hud.send(ui, w, kelvane_ui::msg::DesiredPosition{{x0 + offset.x * scale.k, y0 + offset.y * scale.k}});
        hud.send(ui, w, kelvane_ui::msg::RenderTransform{transform});
        hud.send(ui, w, kelvane_ui::msg::Opacity{alpha});
    };
    place(line.text, {0.0f, 0.0f}, shown);
    for (std::size_t n = 0; n < OUTLINE.size(); ++n) place(line.outlines[n], OUTLINE[n], shown);
    place(line.pictures, {0.0f, 0.0f}, shown && !line.split.pictures.empty());

    hud.place_flags_of(ui, GHOST_TAG_LINE);
    if (shown || shown_before) ui.update(ui.screen_size(), 0.0f);
    shown_before = shown;

    if (shown && facts != nullptr)
        count_tag(*facts, hud.shown(ui, GHOST_TAG_LINE), hud.bounds(ui, GHOST_TAG_LINE), p);
    return shown;
}

hud::UserInterface& hud_interface(kelvane_impl::engine::UserInterfaceContainer& interfaces,
                                  kelvane_impl::engine::UserInterfaceHandle handle) {
    kelvane_impl::engine::EngineUserInterface* entry = interfaces.at(handle);
    if (entry == nullptr) common::panic("The container must have at least one user interface.");
    return entry->ui;
}

kelvane_impl::scene::camera::Camera& frame_camera(kelvane_impl::scene::graph::Graph& graph,
                                                  kelvane_impl::scene::graph::NodeHandle node,
                                                  glm::vec2 screen) {
    using kelvane_impl::scene::camera::Camera;
    graph.update_hierarchical_data_for(node);
    auto* camera = graph[node].cast_mut<Camera>();
    if (camera == nullptr) common::panic("the game's camera node is a camera");
    camera->update_matrices(screen);
    return *camera;
}

std::optional<common::OwnText> ghost_tag_label(const Ghosts& ghosts, const account::DriverFlags& flags) {
    if (!ghosts.run || !ghosts.run->name) return std::nullopt;
    return settings::shown_badge(flags.of(*ghosts.run->name), common::ShownText::cut(*ghosts.run->name, hud::WATCHED_NAME_LETTERS));
}

std::optional<TagSight> ghost_tag_sight(const Ghosts& ghosts, std::optional<common::OwnText> label,
                                        const TagView& view, float body_top) {
    if (!label || !ghosts.drawn) return std::nullopt;
    const auto& [pose, opacity] = *ghosts.drawn;
    const float top = body_top + TAG_ABOVE_BODY_M;
    const glm::vec3 anchor = pose.position + pose.orientation * glm::vec3(0.0f, top, 0.0f);
    const glm::vec3 up = glm::vec3(view.graph[view.node].base().global_transform[1]);
    return sight_tag(std::move(label), view.camera.project(anchor, view.screen),
                     view.camera.project(anchor + TAG_STEP_M * up, view.screen), view.screen, opacity);
}

}  // namespace client::session::frame
