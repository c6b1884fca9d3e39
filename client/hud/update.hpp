#pragma once
// The HUD's own layout of a step: the main menu's page on its card, and
// every shown line, the logo, the tachometer, the car diagram and the cards
// placed for the window. What fills the lines is the HUD's update
// (hud/hud_records.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "client/hud/hud.hpp"

namespace client::hud {

// Where the logo goes: across the middle while loading, over the card in
// the menu, or nowhere.
enum class LogoMode : std::uint8_t { None, Menu, Loading };

// The main menu's page: its look on the card (as wide as its longest line,
// held inside the window, the text drawn smaller when the page would not fit
// a window of `screen` pixels, but never under the smallest letters: a page
// taller than the card holds at those is drawn through a window of its
// lines that follows the selected row, `follow_selected`), the curtain
// behind it when no track is shown, and the status line. Only the menu's
// lines stay shown.
void show_menu_page(Hud& h, kelvane_ui::UserInterface& ui, const client::hud::MenuLook& look,
                    glm::vec2 screen, bool curtain, const common::OwnText& status);

// What of this step's race moves other lines: an award on show, the
// effects active and the meter rows held.
struct TyreReading {
    float slip = 0.0f;  // the tyre's grip use, 1 at its limit
    bool on_ground = false;
    float steer = 0.0f;  // rad
};
struct RaceFigures {
    std::optional<std::array<TyreReading, 4>> tyres;  // of the car on show, in wheel order
    bool award_shown = false;
    std::size_t effects = 0;
    std::size_t meter_rows = 0;
    bool circuit = false;  // the circuit of the day is on show
    bool medals = false;   // the medal table is on show
    // The room's talk is set to show: its region at the left is kept for
    // it whether a line stands in it this step or not.
    bool chat = false;
};

// The tachometer dial: its 24 lamps in their colours on a 270° arc round
// the gear, the speed, its unit and the surface line stacked right of it,
// placed by the sizes the UI last laid out; every lamp hidden while the
// tachometer is.
void place_dial(Hud& h, kelvane_ui::UserInterface& ui, glm::vec2 screen);

// Where a line stands depends on the window, the HUD's size and which lines
// show, never on how wide its text is this step: the rooms below are those
// of the widest texts each can show.
// The speed stack right of the dial: three digits of speed, either unit,
// and the surface line over water on the widest surface with both assists
// held; in pixels.
float speed_stack_room(const Hud& h);
// The left edge of the small car seen from above, clear of that stack.
float diagram_left(const Hud& h);
// The room from right of the top middle's lines (the timer, the
// checkpoints and the split at their widest) to the window's right margin:
// what the rows of the circuit of the day are broken to.
float top_right_room(const Hud& h, glm::vec2 screen);

// The width the chat's rows are broken to: its region at the left, from
// the window's margin to about a third of the window, clear of the lines
// centred at the top at their widest and, where that leaves it a third of
// the HUD's room or more, of the effect meters' widest label, in pixels.
// Where it does not, the effect meters make way for it.
float chat_room(const Hud& h, glm::vec2 screen);
// The strip right of the chat's region, as much room again on the right,
// that a line centred beside the chat is broken within (a quarter of the
// window at the least), in pixels.
float beside_chat_strip(const Hud& h, glm::vec2 screen);
// The strip the effects' lines are broken within while the chat's region
// is kept: `beside_chat_strip` where that region reaches up beside the
// effects' line, else 0 (their own rows); 0 with no `effects` active. In
// pixels.
float effects_strip(const Hud& h, glm::vec2 screen, std::size_t effects);
// The width of the effect meters' widest label (their labels' face is the
// effects' detail face), in pixels.
float meter_label_room(const Hud& h);

// The width of the right column's medal table at its widest texts (a
// place and a name of twelve letters, a time with its tick), in pixels.
float medal_table_room(const Hud& h);
// The finish card's room beside the medal table: the width, in pixels,
// from the window's left margin to the table's column at its widest, less
// the gap between them; and whether the card, at the smallest letters the
// window allows for its `columns`, stands whole in it. Neither depends on
// this step's texts, so the card keeps its side for the window and the
// HUD size.
float finish_card_room_beside(const Hud& h, glm::vec2 screen);
bool finish_card_fits_beside(const Hud& h, glm::vec2 screen, std::uint32_t columns);
// The room the lines and headlines centred at the top have between the
// side columns that show (the medal table, the circuit of the day beside
// the timer), whatever those show this step; the window less its margins
// without them. In pixels.
float centre_room(const Hud& h, glm::vec2 screen, bool table, bool circuit);

// The lowest edge of the side columns (the circuit of the day and the
// medal table) as the UI last laid them out; 0 with none drawn.
float side_columns_bottom(const Hud& h, const kelvane_ui::UserInterface& ui);

// The room the award's line takes under the award's headline, at scale 1.
inline constexpr float AWARD_LINE_UNDER = 52.8f + 44.0f;

// How far down, in pixels, a centred banner's headline at its whole size
// and its own row `y` moves to stand under the side columns' lowest edge:
// as far as that where the room between them is narrower than it, else 0;
// none where the window has no room under them for it and `under` pixels
// more (then it is drawn within that room). Its room set to the window's.
std::optional<float> headline_drop(Hud& h, const kelvane_ui::UserInterface& ui, glm::vec2 screen,
                                   Banner& banner, float y, float under, bool table, bool circuit);

// Whether the room's talk shows rows in its region at the left.
bool talk_shows(const Hud& h, const kelvane_ui::UserInterface& ui);

// The room left of the side columns that show (the medal table's column
// at its widest, the circuit of the day beside the timer), in pixels, from
// the window's left margin to the gap before them, and the x it is
// centred on: where the award's headline and its line stand when the
// columns leave them too little room at their row, the window none under
// them and the room's talk no rows at the left. Neither depends on this
// step's texts.
struct AwardBeside {
    float axis = 0.0f;
    float room = 0.0f;
};
AwardBeside award_beside(const Hud& h, glm::vec2 screen, bool table, bool circuit);

// The room of the award's line: the window's less its margins where its
// row stands under the side columns as the UI last laid them out (a medal
// table without the track's board ends above it, or the award stands
// under it), the award's where it stands over the room's talk (its region
// kept: `talk`), else `centre_room`.
float award_line_room(Hud& h, const kelvane_ui::UserInterface& ui, glm::vec2 screen, bool table, bool circuit,
                      bool talk);

// Where the room's talk keeps its region up beside the award's own row (a
// window at the HUD's room, or the HUD's size 2), the award stands over
// the talk: its headlines' blocks under the lines at the top, centred in
// the room left of the side columns (`award_beside`) at the size the
// widest of them has there, so that every award stands alike; its line
// under the tallest, broken to that room; the talk's rows under the line.
// None where the award's headline shows nothing, stands over the finish
// card, or keeps clear of the talk's region (kept: `talk`) where it
// stands. In pixels.
struct AwardOverTheTalk {
    float top = 0.0f;       // the headlines' blocks' top
    float letters = 0.0f;   // the widest headline's letters' height
    float axis = 0.0f;      // what the headlines and the line are centred on
    float room = 0.0f;      // what the line is broken to
    float line_top = 0.0f;  // the line's top
};
std::optional<AwardOverTheTalk> award_over_the_talk(Hud& h, const kelvane_ui::UserInterface& ui,
                                                    glm::vec2 screen, bool table, bool circuit, bool talk);

// The rows an award's line as drawn takes: none while it shows nothing.
std::size_t award_line_rows(std::string_view line);

// The rows of the talk's region (kept: `talk`) left under the award's line
// where the award stands over the talk (the newest lines the chat shows
// then), given the rows its line is broken into; `CHAT_ROWS` elsewhere.
std::size_t chat_rows_under_the_award(Hud& h, const kelvane_ui::UserInterface& ui, glm::vec2 screen,
                                      bool table, bool circuit, bool talk, std::size_t line_rows);

// Places every shown line, the logo, the tachometer and the cards for a
// window of `screen` pixels.
void place_lines(Hud& h, kelvane_ui::UserInterface& ui, glm::vec2 screen, LogoMode logo,
                 const RaceFigures& race = {});

}  // namespace client::hud
