#include "client/app/display_upkeep.hpp"

#include <algorithm>
#include <cmath>

#include "client/settings/game_settings.hpp"
#include "kelvane-impl/engine/window.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::app {

kelvane_impl::renderer::CrtSettings crt_of(const client::settings::GameSettings& s) {
    return {.strength = s.retro_tv,
            .curve = s.tv_curve,
            .scanlines = s.tv_scanlines,
            .lines = s.tv_lines,
            .grille = s.tv_grille,
            .glow = s.tv_glow,
            .fringe = s.tv_fringe,
            .vignette = s.tv_vignette,
            .vignette_size = s.tv_vignette_size,
            .black_level = s.tv_black,
            .roll = s.tv_roll};
}

float render_scale(bool borderless, bool resolution_given, bool background_window,
                   std::uint32_t wanted_height, std::uint32_t inner_height) {
    float scale = 1.0f;
    if (borderless && !resolution_given && !background_window && inner_height > 0)
        scale = static_cast<float>(wanted_height) / static_cast<float>(inner_height);
    if (!std::isfinite(scale)) return 1.0f;
    return std::clamp(scale, 0.25f, 1.0f);
}

bool pointer_wanted(const PointerFacts& f) {
    const bool idle = std::isnan(f.idle_s) || f.idle_s >= 2.0;
    if (f.playing && idle && !f.finish_menu_open) return f.typing_chat;
    return true;
}

bool step_shift_hint(ShiftHint& hint, const ShiftHintFacts& f, float dt) {
    if (!f.applies) {
        hint.timer = 0.0f;
        hint.shown = false;
        return false;
    }
    if (hint.shown) {
        if (f.gear != 1) hint.shown = false;
        return false;
    }
    if (hint.seen) return false;
    hint.timer = f.at_limit ? hint.timer + dt : 0.0f;
    if (f.gear != 1 || f.phase != game::race::Phase::Racing) hint.timer = 0.0f;
    if (hint.timer <= 1.0f) return false;
    hint.shown = true;
    hint.seen = true;
    return true;
}

void display_upkeep(kelvane_impl::engine::GraphicsContext& graphics, client::settings::GameSettings& settings,
                    const ClientConfig& config, client::input::WindowInput& window,
                    client::hud::HudRecords& hud_records, client::settings::SettingsSaving& saving,
                    const DisplayFacts& facts) {
    if (graphics.is_initialized()) {
        if (kelvane_impl::renderer::Renderer* renderer = graphics.renderer()) {
            renderer->crt = crt_of(settings);
            const kelvane_impl::engine::Window* shown = graphics.window();
            const std::uint32_t inner = shown ? shown->inner_size().height : 0;
            renderer->render_scale =
                render_scale(settings.borderless, config.resolution.has_value(), config.background_window,
                             settings.resolution.height, inner);
        }
    }

    const session::SessionView& s = facts.session;
    const PointerFacts pointer{
        .playing = facts.playing,
        .idle_s = facts.now - window.pointer_at,
        .finish_menu_open =
            s.exists() && facts.finish_menu && s.run && s.run->phase == game::race::Phase::Finished &&
            (!s.drawing->aerial_view || s.drawing->aerial_view->view == session::camera::VIEW_CAR) &&
            !s.room->waiting_on_finish(),
        .typing_chat = window.chat_draft.has_value()};
    const bool wanted = pointer_wanted(pointer);
    if (wanted != window.pointer_shown && graphics.is_initialized()) {
        if (kelvane_impl::engine::Window* shown = graphics.window()) {
            shown->set_pointer_visible(wanted);
            window.pointer_shown = wanted;
        }
    }

    const bool applies = facts.playing && !facts.watch_replay && s.exists() && !s.backdrop &&
                         !s.identity->watch_label && !s.room->status && s.run;
    ShiftHintFacts hint_facts{.applies = applies};
    if (applies) {
        hint_facts.gear = s.run->car.drivetrain.gear;
        hint_facts.at_limit = s.run->car.engine.limiter_active;
        hint_facts.phase = s.run->phase;
    }
    ShiftHint hint{.shown = hud_records.shift_hint == 1,
                   .timer = window.shift_hint_timer,
                   .seen = settings.shift_hint_seen};
    const bool first_time = step_shift_hint(hint, hint_facts, facts.dt);
    hud_records.shift_hint = hint.shown ? 1 : 0;
    window.shift_hint_timer = hint.timer;
    settings.shift_hint_seen = hint.seen;
    if (first_time) {
        saving.dirty = true;
        saving.save_at = facts.now + 0.7;
    }
}

}  // namespace client::app
