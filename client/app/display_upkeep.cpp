#include "client/app/display_upkeep.hpp"

#include <algorithm>
#include <cmath>

#include "client/app/game.hpp"
#include "client/settings/game_settings.hpp"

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

void display_upkeep(Game& game, kelvane_impl::engine::PluginContext& context) {
    kelvane_impl::engine::GraphicsContext& graphics = context.graphics_context;
    if (graphics.is_initialized()) {
        if (kelvane_impl::renderer::Renderer* renderer = graphics.renderer()) {
            renderer->crt = crt_of(game.settings);
            const kelvane_impl::engine::Window* window = graphics.window();
            const std::uint32_t inner = window ? window->inner_size().height : 0;
            renderer->render_scale =
                render_scale(game.settings.borderless, game.config.resolution.has_value(),
                             game.config.background_window, game.settings.resolution.height, inner);
        }
    }

    const session::Session* s = game.session ? &*game.session : nullptr;
    const PointerFacts pointer{
        .playing = game.state == GameState::Playing,
        .idle_s = game.now - game.inputs.window.pointer_at,
        .finish_menu_open =
            s && game.menus.finish_menu && s->run && s->run->phase == game::race::Phase::Finished &&
            (!s->aerial_view || s->aerial_view->view == session::camera::VIEW_CAR) && !s->waiting_on_finish(),
        .typing_chat = game.inputs.window.chat_draft.has_value()};
    const bool wanted = pointer_wanted(pointer);
    if (wanted != game.inputs.window.pointer_shown && graphics.is_initialized()) {
        if (kelvane_impl::engine::Window* window = graphics.window()) {
            window->set_pointer_visible(wanted);
            game.inputs.window.pointer_shown = wanted;
        }
    }

    const bool applies = game.state == GameState::Playing && !game.session_records.watch_replay && s &&
                         !s->backdrop && !s->watch_label && !s->status && s->run;
    ShiftHintFacts facts{.applies = applies};
    if (applies) {
        facts.gear = s->run->car.drivetrain.gear;
        facts.at_limit = s->run->car.engine.limiter_active;
        facts.phase = s->run->phase;
    }
    ShiftHint hint{.shown = game.hud_records.shift_hint == 1,
                   .timer = game.inputs.window.shift_hint_timer,
                   .seen = game.settings.shift_hint_seen};
    const bool first_time = step_shift_hint(hint, facts, context.dt);
    game.hud_records.shift_hint = hint.shown ? 1 : 0;
    game.inputs.window.shift_hint_timer = hint.timer;
    game.settings.shift_hint_seen = hint.seen;
    if (first_time) {
        game.saving.dirty = true;
        game.saving.save_at = game.now + 0.7;
    }
}

}  // namespace client::app
