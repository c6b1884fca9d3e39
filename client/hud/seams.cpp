#include "client/hud/seams.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "client/app/game.hpp"
#include "client/hud/texts.hpp"

namespace velarkin_client::hud {

namespace hud_seam {

// The menu's page until the menus land: their root rows' groups, the first
// row selected.
client::hud::MenuLook stand_in_menu_look() {
    using client::hud::LineStyle;
    client::hud::MenuLook look;
    look.text = "SOLO\n  Campaign\nGAME\n  Settings\n  Controls\n  Quit";
    look.marks = {{0, LineStyle::Heading}, {1, LineStyle::Selected}, {2, LineStyle::Heading}};
    look.rows = 6;
    look.selected_line = 1;
    look.line_count = 6;
    return look;
}

kelvane_ui::UserInterface* hud_ui(Game& game, kelvane_impl::engine::PluginContext& context) {
    kelvane_impl::engine::EngineUserInterface* engine_ui = context.user_interfaces.at(game.hud_ui);
    return engine_ui ? &engine_ui->ui : nullptr;
}

// The logo across the middle of the loading screen, half its picture's
// size at s = 1, with the loading line under it.
void show_logo(Hud& h, kelvane_ui::UserInterface& ui, glm::vec2 screen, bool shown) {
    using client::hud::sent::Visible;
    h.put(ui, h.logo, Visible{shown});
    if (!shown) return;
    const float width = std::min(800.0f * h.scale, screen.x * 0.9f);
    const float height = width * 283.0f / 1600.0f;
    h.put(ui, h.logo, client::hud::sent::Position{{(screen.x - width) / 2, 0.40f * screen.y - height / 2}});
    h.put(ui, h.logo, client::hud::sent::Width{width});
    h.put(ui, h.logo, client::hud::sent::Height{height});
}

}  // namespace hud_seam

void build_hud(Game& game, kelvane_impl::engine::PluginContext& context) {
    glm::vec2 size = game.screen_size;
    if (kelvane_impl::engine::Window* window = context.graphics_context.window()) {
        const auto inner = window->inner_size();
        size = {float(inner.width), float(inner.height)};
    }
    game.screen_size = size;
    game.hud.reset();
    context.user_interfaces.remove(game.hud_ui);
    game.hud_ui = context.user_interfaces.add(kelvane_ui::UserInterface(size));
    kelvane_ui::UserInterface& ui = context.user_interfaces.at(game.hud_ui)->ui;
    const float s = client::hud::hud_scale(size.y, game.settings.hud_scale);
    game.hud.emplace(Hud::with_fonts(ui, client::hud::load_fonts(), s));
}

void screenshot_hand_off(Game&) {}
void interval_screenshot(Game&) {}

void update_hud(Game& game, kelvane_impl::engine::PluginContext& context) {
    // Each update while loading counts as one frame of the loading screen,
    // so that the load goes ahead after the frames it asks for.
    if (game.state == GameState::Loading && game.loading_frames < 255) ++game.loading_frames;
    kelvane_ui::UserInterface* ui = hud_seam::hud_ui(game, context);
    if (!game.hud || ui == nullptr) return;
    Hud& h = *game.hud;
    using client::hud::Placement;
    switch (game.state) {
        case GameState::MainMenu:
        case GameState::Handshaking: {
            static constexpr std::array<std::string_view, 1> keep{"menu"};
            h.only(*ui, keep);
            const client::hud::MenuLook look = hud_seam::stand_in_menu_look();
            h.set(*ui, "menu", look.text);
            h.set_look(*ui, "menu", look);
            h.menu_columns = {86, std::uint32_t(client::hud::count_characters(look.text))};
            break;
        }
        case GameState::Loading: {
            static constexpr std::array<std::string_view, 1> keep{"loading_map"};
            h.only(*ui, keep);
            h.set(*ui, "loading_map", client::hud::loading_dots(float(std::fmod(game.now, 1.4))));
            break;
        }
        case GameState::Playing: {
            static constexpr std::array<std::string_view, 1> keep{"timer"};
            h.only(*ui, keep);
            std::uint64_t ticks = 0;
            if (game.session && game.session->run) ticks = game.session->run->racing_ticks;
            h.set(*ui, "timer", client::hud::format_running(ticks * 50));
            break;
        }
    }
    static constexpr std::array<Placement, 3> placed{
        {{"timer", -1, 24}, {"menu", 60, 60}, {"loading_map", -1, -5}}};
    h.layout(*ui, game.screen_size, placed);
    const bool menu = game.state == GameState::MainMenu || game.state == GameState::Handshaking;
    const std::optional<client::hud::Rect> card =
        menu ? h.card_round(*ui, h.cards[0], "menu", std::nullopt, h.menu_columns[0], h.menu_columns[1])
             : std::nullopt;
    if (!menu) h.put(*ui, h.cards[0], client::hud::sent::Visible{false});
    h.place_bar(*ui, "menu", card);
    hud_seam::show_logo(h, *ui, game.screen_size, game.state == GameState::Loading);
}

}  // namespace velarkin_client::hud
