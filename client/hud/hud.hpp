#pragma once
// The HUD: the overlay of named text lines, plates, lamps, cards, logo,
// meter rows, headline banners and the many-coloured "menu" and "finish"
// blocks, all widgets of the UI toolkit built once when the graphics context
// exists (`Hud::with_fonts`) and afterwards only shown, hidden, moved,
// recoloured and filled.
//
//   client::hud::Hud hud = client::hud::Hud::with_fonts(ui, client::hud::load_fonts(),
//                                                       client::hud::HeadlineAssets::load(), s);
//   hud.set(ui, "timer", client::hud::format_running(race_time));
//   hud.set(ui, "menu", look.text);
//   hud.set_look(ui, "menu", look);                       // row styles and the highlight bar
//   hud.layout(ui, {w, h}, {{"timer", -1, 24}, {"menu", 60, 60}});
//   auto card = hud.card_round(ui, hud.cards[0], "menu", std::nullopt, 86, columns);
//   hud.place_bar(ui, "menu", card);
//   std::optional<std::uint32_t> row = hud.line_at(ui, "menu", pointer, look.rows);
//
// Every property change goes through one cache (`Hud::put`), so a step that
// changes nothing sends the UI nothing; font sizes and texts go straight to
// the UI. Every message the HUD sends is counted (`messages_sent`). Messages
// take effect when the UI next updates, so read-back (`drawn`, `bounds`,
// `line_at`, the widths the layout reads) shows the previous state until then.
//
// Sizes are given at HUD scale 1 and multiplied by the scale s (`hud_scale`).
// Broken invariants (a name no line or block has where one is required)
// stop the process with a sentence saying so.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include "client/hud/headline_art.hpp"
#include "common/own_text.hpp"
#include "client/hud/headline_motion.hpp"
#include "client/hud/menu_look.hpp"
#include "client/hud/page_window.hpp"
#include "client/paint/banner/banner.hpp"
#include "client/paint/flags/flags.hpp"
#include "kelvane-texture/texture_resource.hpp"
#include "kelvane-ui/font/font.hpp"
#include "kelvane-ui/text/formatted_text.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace client::hud {

using kelvane_ui::Color;
using kelvane_ui::FontResource;
using kelvane_ui::UserInterface;
using kelvane_ui::WidgetHandle;

enum class Face : std::uint8_t { Mono = 0, Italic = 1, Semi = 2 };

// What becomes of a line while the session follows another driver: a line
// of the own car and run is emptied (the timer and the split only when the
// own finish is not awaited); the others show what their fill gives them.
enum class Spectating : std::uint8_t { Shown, Emptied, EmptiedUnlessAwaitingFinish };

// One named line as built: its face, size at s = 1, colour and the point its
// widgets are first given (placement codes are only read by the layout),
// whether the layout puts it back at that point each step (`anchored`; the
// others the layout places where it works out, update.cpp), and what a
// spectator sees of it.
struct LineSpec {
    std::string_view name;
    Face face;
    float size;
    Color colour;
    float x;
    float y;
    bool anchored;
    Spectating spectating;
};

constexpr Color line_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color{r, g, b, 255};
}

// Every named line of the HUD, one row each: a new line is a row here and
// its fill (hud/hud_records.cpp), whose name is checked against these rows
// when it compiles (`LineName`).
inline constexpr auto LINES = std::to_array<LineSpec>({
    {"rpm", Face::Semi, 19, line_rgba(170, 176, 170), 40, -48, false, Spectating::Emptied},
    {"gear", Face::Italic, 54, line_rgba(156, 242, 58), 0, 0, false, Spectating::Emptied},
    {"speed", Face::Italic, 40, line_rgba(238, 238, 238), 0, 0, false, Spectating::Emptied},
    {"speed_unit", Face::Semi, 19, line_rgba(170, 176, 170), 0, 0, false, Spectating::Emptied},
    {"timer", Face::Italic, 40, line_rgba(255, 255, 255), -1, 24, true,
     Spectating::EmptiedUnlessAwaitingFinish},
    {"checkpoints", Face::Semi, 22, line_rgba(200, 220, 255), -1, 76, true, Spectating::Emptied},
    {"split", Face::Semi, 30, line_rgba(255, 255, 255), -1, 108, true,
     Spectating::EmptiedUnlessAwaitingFinish},
    {"effects", Face::Semi, 22, line_rgba(120, 220, 255), -1, 142, true, Spectating::Emptied},
    {"effects_detail", Face::Semi, 16, line_rgba(190, 225, 240), -1, 170, true, Spectating::Emptied},
    {"status", Face::Mono, 22, line_rgba(210, 210, 210), -640, -34, true, Spectating::Shown},
    {"tab", Face::Mono, 22, line_rgba(255, 255, 255), -1, 60, true, Spectating::Shown},
    {"spectate", Face::Semi, 22, line_rgba(255, 220, 120), -1, -230, true, Spectating::Shown},
    {"menu", Face::Mono, 28, line_rgba(238, 238, 238), 60, 60, false, Spectating::Shown},
    // Twelve rows over the hint's row (`CHAT_TOP_ABOVE_BOTTOM`).
    {"chat", Face::Semi, 22, line_rgba(230, 230, 230), 24, -490.8f, true, Spectating::Shown},
    {"debug", Face::Mono, 16, line_rgba(180, 255, 180), 24, 24, true, Spectating::Shown},
    {"notice", Face::Semi, 22, line_rgba(238, 238, 238), -1, 210, false, Spectating::Emptied},
    {"map", Face::Semi, 22, line_rgba(255, 255, 255), -2, 24, false, Spectating::Shown},
    {"circuit", Face::Mono, 22, line_rgba(185, 190, 200), -2, 56, false, Spectating::Shown},
    {"medals", Face::Semi, 22, line_rgba(230, 230, 230), -2, 56, false, Spectating::Emptied},
    {"medal_times", Face::Semi, 22, line_rgba(230, 230, 230), -2, 56, false, Spectating::Emptied},
    {"hint", Face::Semi, 22, line_rgba(235, 235, 235), -1, -170, false, Spectating::Emptied},
    {"assists", Face::Mono, 16, line_rgba(225, 232, 225), 24, 140, true, Spectating::Shown},
    {"tuning", Face::Semi, 22, line_rgba(255, 200, 70), -1, 210, false, Spectating::Shown},
    {"finish", Face::Mono, 28, line_rgba(255, 255, 255), -1, -4, false, Spectating::Emptied},
    {"award_line", Face::Semi, 44, line_rgba(255, 255, 255), -1, -2, false, Spectating::Emptied},
    {"loading_map", Face::Semi, 22, line_rgba(156, 242, 58), -1, 70, false, Spectating::Shown},
    {"ghost_name", Face::Semi, 32, line_rgba(235, 235, 240), 0, 0, false, Spectating::Shown},
});

inline constexpr std::size_t LINE_COUNT = LINES.size();
inline constexpr std::size_t ANCHORED_LINES =
    static_cast<std::size_t>(std::ranges::count_if(LINES, &LineSpec::anchored));
const std::array<LineSpec, LINE_COUNT>& line_table();

constexpr bool is_line(std::string_view name) {
    return std::ranges::any_of(LINES, [name](const LineSpec& line) { return line.name == name; });
}

// The name of a line the HUD fills. Written as a string literal it is held
// to the table when it compiles: a name no row has does not build. A name
// worked out as the game runs says so (`LineName{name}`) and is looked up
// then.
class LineName {
public:
    template <std::size_t N>
    consteval LineName(const char (&name)[N]) : name_(name, N - 1) {  // NOLINT: a literal converts
        if (!is_line(name_)) throw "the HUD has no line of this name";
    }
    constexpr explicit LineName(std::string_view name) : name_(name) {}
    constexpr operator std::string_view() const { return name_; }  // NOLINT: read as the name

private:
    std::string_view name_;
};
// The table entry of a named line; none for a name no line has.
const LineSpec* find_line_spec(std::string_view name);

// The headline banners, which the layout places by name as it does lines:
// the start's countdown and the award.
inline constexpr auto BANNERS = std::to_array<std::string_view>({"countdown", "award"});

constexpr bool is_banner(std::string_view name) {
    return std::ranges::find(BANNERS, name) != BANNERS.end();
}

// The name of what a placement puts: a line of the table or a banner.
// Written as a string literal it is held to the two when it compiles, as a
// `LineName` is to the lines; a name worked out as the game runs says so
// (`PlacedName{name}`), and the layout passes over one it has nothing of.
class PlacedName {
public:
    template <std::size_t N>
    consteval PlacedName(const char (&name)[N]) : name_(name, N - 1) {  // NOLINT: a literal converts
        if (!is_line(name_) && !is_banner(name_)) throw "the HUD has no line or banner of this name";
    }
    constexpr explicit PlacedName(std::string_view name) : name_(name) {}
    constexpr PlacedName(LineName line) : name_(line) {}           // NOLINT: a line is placed by name
    constexpr operator std::string_view() const { return name_; }  // NOLINT: read as the name

private:
    std::string_view name_;
};

struct HudFonts {
    FontResource mono;    // DejaVu Sans Mono Bold
    FontResource italic;  // Exo 2 Bold Italic
    FontResource semi;    // Exo 2 SemiBold
    // The headlines' lettering (Black Ops One), read by the banner painter.
    std::shared_ptr<const paint::GlyphFace> letters;
};

// Reads a face whole from the data files and wraps it as a UI font with the
// fallback faces and pages of 1024. An unreadable file stops the process
// with "cannot read <path>: <reason>", a file that is no font with
// "failed to parse font <path>: <reason>".
FontResource load_face(const std::filesystem::path& path, std::vector<FontResource> fallbacks);
// The three HUD faces from data/fonts/ under the data root (the working
// folder by default), the two Exo 2 faces falling back on the mono face.
HudFonts load_fonts(const std::filesystem::path& data_root = {});

// The files the headline looks are made from: the planet's and the sparks'
// shader definitions and the land picture the planet's world map is drawn
// from.
struct HeadlineAssets {
    std::string globe_face;                // data/shaders/globe_face.ron
    std::vector<std::uint8_t> world_land;  // data/ui/world_land.png
    std::string firework_spark;            // data/shaders/firework_spark.ron

    // Reads the three under the data root (the working folder by default);
    // an unreadable file stops the process with "cannot read <path>:
    // <reason>".
    static HeadlineAssets load(const std::filesystem::path& data_root = {});
};

// The HUD scale of a window: s = max(window height / 1620, 1) × the player's
// HUD scale preference, so the HUD grows on tall screens; but no larger
// than the window holds. Every line a race shows at once has its place in a
// window of HUD_ROOM units, so a window smaller than that at s draws the
// whole HUD at min(width / HUD_ROOM.x, height / HUD_ROOM.y) instead, the
// same factor in every state of the race (640 × 360 at 0.58 at any HUD
// size, 960 × 540 at 0.87, 1280 × 720 at 1.16 at the HUD size 2). The
// room is the one that holds the fullest state: a room's talk, its circuit,
// a notice and the four effects a car can carry at once (a turbo, the
// rocket, the overdrive and skis), their detail and their meter rows. What
// would not fit is fitted by the layout (the menu page drawn smaller,
// `menu_scale`).
inline constexpr glm::vec2 HUD_ROOM{1104.0f, 621.0f};
float hud_scale(glm::vec2 window, float preference);
// The scale of the main menu and the loading text: the HUD's, but a window
// smaller than 1280 × 720 draws them smaller with it, by
// min(width / 1280, height / 720), since at the HUD's scale the menu card
// runs out of the window's right edge and its last lines under the status
// line (the page is fitted further by `menu_fit`); the shrink stops at a
// quarter, so a window reported as 0 × 0 (minimised) never asks for fonts
// of size 0.
float menu_scale(glm::vec2 window, float preference);
// The smallest font size, in pixels, of the menu screens' lines besides the
// page (the status line, the tuning line, the loading text): 13 pixels,
// whose capitals stand 9 pixels tall, in any window from 640 × 360 up, and
// smaller with the window below that. The menu's logo and margins shrink
// with `menu_scale` apart from these lines, which would otherwise be 8
// pixels tall in a 640 × 360 window.
inline constexpr float SMALLEST_LETTERS_PX = 13.0f;
// The font size, in pixels, whose capitals stand 9 pixels tall (the mono
// face's are 0.729 of its size): what a page wider than a small window is
// drawn at, at the least, rather than run past its edge.
inline constexpr float NINE_PIXEL_CAPITALS_PX = 12.35f;
float menu_text_floor(glm::vec2 window);

// One widget property change, as the cache compares them. Floats compare
// with plain floating-point equality, so not-a-number is always sent again.
namespace sent {
struct Visible {
    bool value;
};
struct Position {
    glm::vec2 value;
};
struct Width {
    float value;
};
struct Height {
    float value;
};
struct Background {
    Color value;
};
struct Opacity {
    std::optional<float> value;
};
struct Transform {
    glm::mat3 value;
};
}  // namespace sent
using Sent = std::variant<sent::Visible, sent::Position, sent::Width, sent::Height, sent::Background,
                          sent::Opacity, sent::Transform>;
bool same_sent(const Sent& a, const Sent& b);

// A character range (characters, end exclusive) drawn in its own colour.
struct ColorRange {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    Color color;

    friend bool operator==(const ColorRange&, const ColorRange&) = default;
};

// The cell of the flag atlas or of the thumbs texture a picture is drawn
// from: a flag's atlas index, or a thumb's two choices.
struct PictureCell {
    paint::flags::PicKind kind = paint::flags::PicKind::Flag;
    bool down = false;
    bool lit = false;
    std::uint32_t country = 0;

    friend bool operator==(const PictureCell&, const PictureCell&) = default;
};

// One image widget of a line's picture layer. Records are never dropped:
// one without a picture is hidden and waits to be used again.
struct PictureImage {
    paint::flags::PicKind texture = paint::flags::PicKind::Flag;  // the texture it shows
    PictureCell cell;                                             // its UV rectangle's cell
    std::optional<paint::flags::Pic> picture;                     // none while hidden
    float x = 0.0f;  // top left, in the text widget's coordinates
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    WidgetHandle image;
};

// One named line: eight dark outline copies, the text drawn over them, and
// a hidden picture layer at the same point; with what it was last given.
struct HudText {
    std::array<WidgetHandle, 8> outlines;
    WidgetHandle text;
    WidgetHandle pictures;
    float outline = 1.0f;   // factor of the outline radius
    std::string_view name;  // in the line table; empty for a meter row's line
    Face face = Face::Semi;
    float size = 0.0f;  // at s = 1

    std::optional<std::string> last_text;
    paint::flags::Split split;
    std::optional<std::pair<std::string, std::vector<ColorRange>>> last_colored;
    bool runs_on_text = false;  // the main text carries text runs
    bool colour_runs = false;   // and some of them are colours
    bool has_pictures = false;  // the outline copies carry picture runs
    // The plain text the pictures on screen were laid for; empty for none.
    std::string laid_for;
    std::vector<PictureImage> picture_images;
    // The UI's text widget was seen holding `split.plain`, and no other text
    // was sent it since: only the HUD sends a line its texts, so it still
    // holds it and need not be compared again.
    bool plain_held = false;
    // What the pictures were last laid from: the UI, its count of texts laid
    // out so far, and whether the line's text was visible. While all three
    // stay the same and no new text was set, no glyph of the line can have
    // moved, so laying again would change nothing.
    struct PicturesRead {
        const UserInterface* ui = nullptr;
        std::uint64_t text_layouts = 0;
        bool visible = false;
    };
    std::optional<PicturesRead> pictures_read;
    // The point and outline radius the line was last placed at: its ten
    // widgets are only looked at again when one of them moved.
    std::optional<std::array<float, 3>> placed;
    // Hidden under the scoreboard: drawn again, with the text it holds, once
    // it is no longer covered.
    bool covered = false;
    // The share of its size it is drawn at, where the window has no room
    // for it whole (the timer).
    float fit = 1.0f;
    // A line whose rows the placement rule may break again narrower (a
    // notice, a hint): the text as it was set, its colours, the width its
    // rows are broken to (0 for as set) and the rows that gives.
    struct Rebroken {
        common::OwnText whole;
        std::vector<ColorRange> colors;
        float room = 0.0f;
        common::OwnText rows;
        // Its narrower breaks, for the text's length and the HUD's scale
        // they were worked out at: the room, the widest row and the rows.
        struct Break {
            float room = 0.0f;
            float widest = 0.0f;
            std::size_t rows = 0;
        };
        mutable std::vector<Break> breaks;
        mutable std::pair<std::size_t, float> breaks_for{0, 0.0f};
    };
    std::optional<Rebroken> rebroken;
};

// A many-coloured block: one mono text layer per row style over the line of
// the same name, and the highlight bar behind the selected row.
struct Styled {
    std::array<std::pair<LineStyle, WidgetHandle>, 5> layers;
    WidgetHandle bar;
    bool bar_shown = false;
    std::uint32_t row = 0;
    std::uint32_t rows = 0;
    // Each layer's text as last sent, so that an unchanged page sends nothing.
    std::array<std::optional<std::string>, 5> sent_layers;
    // The page in the block, whole, and the lines of it drawn, for a page
    // taller than its card (`Hud::show_page`): the pointer's row is read
    // through them (`Hud::line_at`). `room` is the lines the card last held;
    // 0 holds any page.
    MenuLook page;
    PageWindow window;
    std::uint32_t room = 0;
};

// One painted headline: its art and a texture per layer (main, slanted
// fill, flag, bar, and the planet when the art has one).
struct Painted {
    paint::banner::Art art;
    std::vector<kelvane_texture::texture_resource::TextureResource> textures;
};
// (text, tint, letter height in whole pixels)
using PaintedKey = std::tuple<std::string, std::uint8_t, std::uint32_t>;

// The three art images show the flag, the bar and the lettering.
struct BannerSlot {
    std::array<WidgetHandle, 24> images;
    std::array<WidgetHandle, 3> art;
    WidgetHandle globe_image;
    std::shared_ptr<const Painted> shown;  // the art its images were last sent
    // The revealed share each art image and the globe were last sent.
    std::array<float, 4> reveals{-1.0f, -1.0f, -1.0f, -1.0f};
    bool hidden = false;  // every image of the slot was last put hidden
};

struct Headline {
    std::string text;
    std::uint8_t tint = 0;
    float start = 0.0f;  // s
};
struct PreviousHeadline {
    std::string text;
    float replaced_at = 0.0f;  // s
    std::uint8_t tint = 0;
    float start = 0.0f;  // s
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Where the HUD's placement rule put a piece one step, away from its own
// place: how far it moved from it, at the share of its size and in the
// form of its rows it was drawn in (0 its own rows, 1 on the first of its
// narrower breaks). The rule keeps it there while that place holds.
struct Kept {
    float dx = 0.0f;
    float dy = 0.0f;
    float fit = 1.0f;
    std::size_t form = 0;

    friend bool operator==(const Kept&, const Kept&) = default;
};

// The smallest rectangle that holds both.
inline Rect united(const Rect& a, const Rect& b) {
    const float x = std::min(a.x, b.x);
    const float y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

// A headline banner ("countdown", "award").
// Where a headline reads while the finish card is up: the top of its band
// and its height, in pixels, the axis it is centred on and the height of
// its letters.
struct HeadlineBand {
    float top = 0.0f;
    float height = 0.0f;  // the headline's block and, while it shows, the award's line under it
    float axis = 0.0f;
    float letters = 0.0f;
    float line = 0.0f;  // the award's line's rows and the gap over them, within `height`
};

struct Banner {
    std::vector<WidgetHandle> sparks;  // 816
    // The sparks from this one on were last put hidden: an update without
    // fireworks need not ask the cache about each of the 816 again.
    std::size_t sparks_from_hidden = std::numeric_limits<std::size_t>::max();
    std::array<BannerSlot, 2> slots;
    Headline current;
    std::optional<PreviousHeadline> previous;
    float now = 0.0f;  // s, of the last `set_banner`
    // Its own place at the last placement (x code, y in pixels, the window)
    // and the block its headlines stand in at rest as drawn; none with
    // nothing on show.
    struct PlacedAt {
        float x_code = 0.0f;
        float y = 0.0f;
        glm::vec2 screen{0.0f};
    };
    std::optional<PlacedAt> placed_at;
    std::optional<Rect> block;
    // The share of its size it is drawn at, where the window has no room
    // for it whole.
    float fit = 1.0f;
    // The room between the side columns, in pixels, where its headline
    // crosses them and the window has no room for it under them; 0 for
    // the window's whole width.
    float room = 0.0f;
    // Where the HUD's placement rule moved it: the top middle of the block
    // it is drawn in, in pixels. None where it stands at its own place.
    // `block` follows it.
    std::optional<glm::vec2> moved_to;
    // The x, in pixels, its headlines are centred on where its own place
    // is not the window's middle (the award beside the side columns); 0
    // for the window's middle.
    float axis = 0.0f;
    // Hidden under the scoreboard: its headlines go on running unseen.
    bool covered = false;
    // What the HUD's placement rule keeps standing clear of its block this
    // step: a headline that comes in larger than it rests, or grows as it
    // leaves, grows no further than these leave it room.
    std::vector<Rect> clear_of;
};

// A meter row: track, fill and marker bars, a small label and a larger value.
struct MeterRow {
    std::array<WidgetHandle, 3> bars;
    HudText label;
    HudText value;
    glm::vec2 span{0.0f};
    std::optional<std::string> last;
    bool fresh = true;
    // Where this step's placement drew its bars and texts; none while the
    // row is hidden.
    std::optional<Rect> block;
    // Hidden under the scoreboard.
    bool covered = false;
};

// One running effect as its meter row shows it.
struct EffectMeter {
    std::uint8_t kind = 0;  // the effect's kind
    bool until_reset = false;
    float value = 0.0f;    // s left
    float maximum = 0.0f;  // s in all
};
// A meter row as the HUD holds it: kept while its effect runs and through
// its fade once the effect has ended.
struct HeldMeter {
    EffectMeter meter;
    double start = 0.0;                        // s
    std::optional<double> ending_at;           // s
    float row_y = 0.0f;                        // at HUD scale 1, gliding to its place
    std::optional<std::uint8_t> written_kind;  // the label its row holds
};

// The speed readout: rev lamp colours and the gear, speed and unit texts.
struct Tach {
    std::vector<Color> lamps;
    common::OwnText gear;
    common::OwnText speed;
    common::OwnText unit;
};

// A placement entry, in HUD pixels at s = 1; some negative values are codes
// (centre, right-align, fractions of the height; see `Hud::layout`).
struct Placement {
    PlacedName name;
    float x;
    float y;
};

// How the HUD's maps order their names: shorter first, then byte by byte.
// Every line, banner and block is looked up by name many times a step, and
// HUD names are short and mostly of different lengths, so most comparisons
// end at the lengths.
struct NameOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        return false;
    }
};

// The mono face's advance per em (1233/2048): the width of a character of
// the menu and finish cards.
inline constexpr float MONO_ADVANCE = 0.60205078125f;
// The mono face's line height per em (2384/2048, its ascender and
// descender): the height of a row of the menu and finish cards.
inline constexpr float MONO_LINE = 1.1640625f;

class Hud {
public:
    // Builds every widget once, hidden or empty, in the UI's root.
    // The headline looks (the planet's and the sparks' materials) are made
    // first, from the assets.
    static Hud with_fonts(UserInterface& ui, HudFonts fonts, const HeadlineAssets& assets, float scale);

    // ---- the widget update cache ----
    void put(UserInterface& ui, WidgetHandle widget, const Sent& value);
    // Forgets what `put` last sent the widget, for a widget moved directly
    // elsewhere: the next `put` of any kind sends again.
    void forget_sent(WidgetHandle widget);
    // Every message this HUD sent the UI so far.
    std::uint64_t messages_sent() const { return messages_sent_; }

    // ---- line content ----
    // Plain text (flags and thumbs pictures included); names no line has are
    // ignored.
    // Every line, banner and tag takes own text: the game's words, or
    // outside text through its cut (common/own_text.hpp).
    void set(UserInterface& ui, LineName name, const common::OwnText& text);
    // Text whose character ranges are drawn in their own colours; every empty
    // line of it gets one space so that its ranges keep their lines.
    void set_colored(UserInterface& ui, LineName name, const common::OwnText& text,
                     std::span<const ColorRange> colors);
    // Empties every line and hides every banner not named, and drops the
    // effect meter bars.
    void only(UserInterface& ui, std::span<const std::string_view> keep);
    void set_tach(UserInterface& ui, std::optional<Tach> tach);
    // Takes this step's effect meters (`effects` of them active): an effect
    // new to the list starts its row now, one gone from it starts ending and
    // is dropped once faded; eight rows at most.
    void set_effect_meters(std::size_t effects, std::span<const EffectMeter> rows, double now);
    void set_finish_columns(std::string_view text);
    // The runs that give each picture's two spaces the mono face at the
    // line's size; none on mono lines.
    std::vector<kelvane_ui::TextRun> flag_runs(std::string_view name,
                                               std::span<const paint::flags::Pic> pictures) const;

    // ---- layout and scale ----
    void layout(UserInterface& ui, glm::vec2 screen, std::span<const Placement> entries);
    // The point, in pixels, where `layout` puts an entry's line (its top
    // left) by the size the UI last laid it out at; for a banner, its x code
    // and the y it is placed at.
    // `size`, when given, is the line's in place of the one the UI laid it
    // out at.
    glm::vec2 point_of(const UserInterface& ui, glm::vec2 screen, const Placement& entry,
                       std::optional<glm::vec2> size = std::nullopt) const;
    void put_text(UserInterface& ui, std::string_view name, glm::vec2 point);
    // Hides a line under the scoreboard, or shows it again, keeping its text;
    // while covered, a new text keeps it hidden.
    void cover(UserInterface& ui, std::string_view name, bool covered);
    // Whether the line waits hidden for room, its text kept.
    bool waiting(std::string_view name) const { return line(name).covered; }
    // The same for a banner: hidden at once, or placed again where it was.
    void cover_banner(UserInterface& ui, Banner& banner, bool covered);
    void set_scale(UserInterface& ui, float scale);
    // Draws a line at `fit` of its size; sends nothing when that is the
    // share in force.
    void set_fit(UserInterface& ui, std::string_view name, float fit);
    // The smallest font size, in pixels, of every line but the menu page
    // (whose own fit keeps its columns in line); 0 in play. Sends nothing
    // when the floor is the one in force.
    void set_text_floor(UserInterface& ui, float pixels);
    // The scoreboard's font size, 22 × s × factor, for a table fitted to
    // the window's width; kept through scale changes like the menu's, and
    // sends nothing when the factor is the one in force.
    void set_size(UserInterface& ui, float factor);
    // The menu text's size, 28 × s × factor, for a page shrunk to fit its
    // window; sends nothing when the factor is the one in force.
    void set_menu_factor(UserInterface& ui, float factor);
    // The finish table's size, 28 × s × factor, for a table shrunk to fit
    // under the award in a low window; sends nothing when unchanged.
    void set_finish_factor(UserInterface& ui, float factor);
    // A mono block's (the menu's, the finish table's) size, 28 × s × factor,
    // with `held` the factor in force; sends nothing when unchanged.
    void set_block_factor(UserInterface& ui, std::string_view name, float& held, float factor);
    // Fits a card around a line (b columns of the mono face wide when b is not
    // 0); none, and the card hidden, when the line is hidden.
    std::optional<Rect> card_round(UserInterface& ui, WidgetHandle card, std::string_view name,
                                   std::optional<Rect> extra, std::uint32_t a, std::uint32_t b);
    // Lays a block's layers over its line and its bar behind the selected row.
    void place_bar(UserInterface& ui, std::string_view name, std::optional<Rect> card);

    // ---- headlines ----
    void set_banner(std::string_view name, const common::OwnText& text, std::uint8_t tint, float now);
    // Starts painting the ten known headlines at the current scale on a
    // thread of their own (the worker pool under it), so that building the
    // HUD never waits for them; `art_of` takes them in once all are done.
    // A paint still under way for an earlier scale stops: the headlines it
    // has not begun are left unpainted. Nothing without a letter face.
    void paint_ahead();
    // Takes in the headlines painted ahead when they are all done.
    void take_painted_ahead();
    // Makes the art's textures and keeps them under the key.
    std::shared_ptr<const Painted> upload(PaintedKey key, paint::banner::Art art);
    // The kept art of a headline at the current scale, painted on a miss;
    // none without a letter face.
    // `pixels` the lettering's height, 0 for the current scale's.
    std::shared_ptr<const Painted> art_of(std::string_view text, std::uint8_t tint, std::uint32_t pixels = 0);
    // The art at the current scale, or painted smaller where that is wider
    // than `room` pixels; then at `fit` of that size.
    std::shared_ptr<const Painted> art_within(std::string_view text, std::uint8_t tint, float room,
                                              float fit = 1.0f);
    // The width a banner's headline is drawn within: the window's less its
    // side margins, or the room between the side columns the layout gave
    // it where it could not stand under them (`Banner::room`). A headline
    // wider than that is drawn smaller.
    float headline_room(const Banner& banner, glm::vec2 screen) const {
        return banner.room > 0.0f ? banner.room : screen.x - 48.0f * scale;
    }
    // Animates and places both slots of a banner (x code −1 centres it).
    void place_banner(UserInterface& ui, Banner& banner, float x_code, float y, glm::vec2 screen);
    // The block the banner's headline on show stands in at rest at its own
    // place and its whole size, whatever share and place it is drawn at:
    // what the HUD's placement rule weighs. None with nothing on show.
    std::optional<Rect> banner_whole(Banner& banner, float x_code, float y, glm::vec2 screen);
    // The same for a headline it may show, at the banner's room.
    std::optional<Rect> headline_whole(const Banner& banner, std::string_view text, std::uint8_t tint,
                                       float x_code, float y, glm::vec2 screen);
    // Its steps, slot by slot: a slot without a headline hidden; the art's
    // textures sent when the slot shows other art; the art's origin; the
    // three layers and the record's planet; the band of light; and for a
    // current world record the fireworks, whose count of sparks shown is
    // the answer.
    void hide_slot(UserInterface& ui, BannerSlot& slot);
    void show_art(UserInterface& ui, BannerSlot& slot, const std::shared_ptr<const Painted>& art);
    glm::vec2 banner_origin(const paint::banner::Art& art, float x_code, float y, glm::vec2 screen,
                            float axis = 0.0f) const;
    void place_art(UserInterface& ui, BannerSlot& slot, const paint::banner::Art& art, glm::vec2 origin,
                   const headline_motion::Pieces& pieces, bool record, float now);
    void place_sweep(UserInterface& ui, BannerSlot& slot, const paint::banner::Art& art, glm::vec2 origin,
                     const headline_motion::Sweep& sweep);
    std::size_t place_fireworks(UserInterface& ui, Banner& banner, const paint::banner::Art& art,
                                glm::vec2 origin, glm::vec2 screen, float age, float opacity);
    // Gives the globe material the record's mapping of the map onto its
    // letters and the turn of the planet at `now` (s).
    void turn_globe(const paint::banner::Art& art, float now);
    // Places one art image of a headline: its size in pixels, the art's
    // origin, the layer's offset from it, the art height in pixels; the
    // share it last revealed, so that a still image is sent nothing.
    void place_piece(UserInterface& ui, WidgetHandle image, glm::vec2 size, glm::vec2 origin,
                     glm::vec2 offset, float unit, const headline_motion::Piece& piece, float& revealed);
    std::map<PaintedKey, std::shared_ptr<const Painted>> painted;
    struct PaintedAhead {
        std::uint32_t pixels = 0;
        std::vector<paint::banner::Art> arts;
    };
    // The headlines being painted ahead. Replaced or destroyed, it tells the
    // paint to stop and waits only for the headlines already begun: a paint
    // for a scale that is gone, or for a HUD that is, is of no use.
    struct PaintingAhead {
        std::future<PaintedAhead> done;
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);

        PaintingAhead() = default;
        PaintingAhead(const PaintingAhead&) = delete;
        PaintingAhead& operator=(const PaintingAhead&) = delete;
        PaintingAhead(PaintingAhead&&) noexcept = default;
        PaintingAhead& operator=(PaintingAhead&& other) noexcept {
            halt();
            done = std::move(other.done);
            stop = std::move(other.stop);
            return *this;
        }
        ~PaintingAhead() { halt(); }
        void halt() const {
            if (stop) stop->store(true, std::memory_order_relaxed);
        }
    };
    PaintingAhead painting_ahead;

    // ---- pictures in lines ----
    // Lays the line's flags and thumbs over their two spaces once the UI
    // holds the line's new text; true when any image moved, changed, showed
    // or hid (the UI then wants one more layout before drawing).
    bool place_flags_of(UserInterface& ui, std::string_view name);
    // What a line or a headline shows now: the drawn text with the laid
    // pictures' characters over their spaces.
    std::string shown(const UserInterface& ui, std::string_view name) const;

    // ---- read-back ----
    // The characters the line's text widget holds now.
    std::string drawn(const UserInterface& ui, std::string_view name) const;
    Rect bounds(const UserInterface& ui, std::string_view name) const;
    // How wide the line's face draws a text of one row at the line's size,
    // in pixels (0 while its font is not loaded).
    float width_in(std::string_view name, std::string_view text) const;
    // The height of one row of a line's face at its size, in pixels.
    float row_height(std::string_view name) const;
    // The widest a text of `pattern` draws in the line's face with its
    // every 0 one of the digits.
    float widest_digits(std::string_view name, std::string_view pattern) const;
    // The room of the medal table's times: its widest time with the tick
    // after it.
    float medal_times_room() const;
    // The text with each of its rows wider than `room` pixels in the line's
    // face broken at its spaces into rows that are not.
    common::OwnText rows_within(std::string_view name, const common::OwnText& text, float room) const;
    // Whether the placement rule may break the line's rows narrower than
    // they were set: the lines that tell the player something (a notice, a
    // hint, the spectator's line, an unchecked run's status).
    static bool rebreaks(std::string_view name);
    // The line's size as it was set, and each narrower break of its rows
    // that holds fewer letters a row: the room it is broken to and the size
    // it then takes, widest first. Measured in the line's face from the size
    // the UI last laid the line out at.
    struct Breaks {
        glm::vec2 whole{0.0f};
        std::vector<std::pair<float, glm::vec2>> narrower;
    };
    Breaks breaks_of(const UserInterface& ui, std::string_view name) const;
    // Draws the line's text broken to `room` pixels a row (0: as it was
    // set); it stays so for the texts set after, until the rule says again.
    void break_within(UserInterface& ui, std::string_view name, float room);
    // Which of the n equal rows of the line lies under the point: the right
    // edge counts as inside, the bottom edge does not. For a block drawn
    // through a window of its n lines, the rows are those drawn and the
    // answer the page's line that the row shows.
    std::optional<std::uint32_t> line_at(const UserInterface& ui, std::string_view name, glm::vec2 point,
                                         std::uint32_t n) const;
    // Writes the block's five style layers from a menu look.
    void set_look(UserInterface& ui, std::string_view name, const MenuLook& look);
    // Shows a menu page in the block and its line: the whole page when the
    // card holds it, else the lines of it that a window of `room` lines
    // (none: the room the block last had) shows around the selected row,
    // moved from where it stood only as far as that row needs.
    void show_page(UserInterface& ui, LineName name, const MenuLook& look,
                   std::optional<std::uint32_t> room = std::nullopt);
    // The block's page shown again in a card of `room` lines.
    void fit_page(UserInterface& ui, LineName name, std::uint32_t room);

    // ---- what it holds ----
    std::array<WidgetHandle, 5> plates;
    std::array<WidgetHandle, 4> tiles;
    std::array<WidgetHandle, 24> lamps;
    std::optional<std::vector<Color>> tach_colors;
    // The dial centre, scale and colours the lamps were last placed for, so
    // that a step in which none of them changed looks at no lamp; none once
    // the lamps were hidden.
    struct LampsPlaced {
        glm::vec2 centre{0.0f};
        float scale = 0.0f;
        std::vector<Color> colours;
    };
    std::optional<LampsPlaced> lamps_placed;
    // The tachometer waits under the scoreboard: its lamps hidden, its
    // lines kept.
    bool dial_waits = false;
    // Where the placement rule moved each piece last step, by the piece's
    // name: the piece stays there while it has no room at its own place and
    // that place is still free, rather than jump as what stands beside it
    // changes.
    std::map<std::string, Kept, std::less<>> kept;
    std::array<MeterRow, 8> meter_rows;
    std::vector<WidgetHandle> meter_bars;  // the effect meters on show
    std::vector<HeldMeter> meters_held;    // in row order
    double meters_now = 0.0;               // s, of the last `set_effect_meters`
    HudFonts fonts;
    // The world-record planet's material, shared by both banners' globe
    // images; its "along", "down" and "scroll" follow the record on show.
    kelvane_material::MaterialResource globe;
    // The fireworks' material and streak, shared by every spark image.
    SparkLook spark;
    std::map<std::string, HudText, NameOrder> lines;
    std::map<std::string, Banner, NameOrder> banners;
    std::map<std::string, Styled, NameOrder> styled;
    WidgetHandle blackout;
    WidgetHandle dim;
    std::array<WidgetHandle, 2> cards;
    WidgetHandle logo;
    std::array<std::uint32_t, 2> menu_columns{0, 0};
    float menu_factor = 1.0f;    // the menu text's size against 28 × s
    float menu_logo = 1.0f;      // the menu logo's size against its usual, 0.5 for a page that needs the room
    float menu_left = 60.0f;     // the menu text's left edge, at scale 1; nearer the edge for a wide page
    float text_floor = 0.0f;     // pixels; the smallest size of a line but the menu's
    float finish_factor = 1.0f;  // the finish table's size against 28 × s
    // The band the finish card left a headline this step, over the card.
    std::optional<HeadlineBand> over_the_card;
    // Where the hint's row puts it this step, while it shows: a headline
    // moved down keeps its line above it.
    std::optional<Rect> hint_at;
    // The circuit of the day's block at its widest this room can word it,
    // in pixels (0 with none): its left edge stands where that puts it,
    // whatever the room line says this step.
    float circuit_width = 0.0f;
    float tab_factor = 1.0f;     // the scoreboard's size against 22 × s
    std::uint32_t finish_columns = 0;
    float scale = 1.0f;
    // `medal_times_room` as last measured, at the scale and least text size
    // it was measured at: shaping its ten texts each step cost four times
    // the rest of a step that changes nothing.
    struct MeasuredRoom {
        float scale = -1.0f;
        float floor = -1.0f;
        float width = 0.0f;
    };
    mutable MeasuredRoom medal_times_measured;

    // Sends a message and counts it. A widget's text is no such message: it
    // goes in as own text (`send_text`), and a message of any kind could be
    // text, so each is sent as its own kind.
    template <class Message>
    void send(UserInterface& ui, WidgetHandle widget, Message message) {
        static_assert(!std::is_same_v<Message, kelvane_ui::msg::Text>,
                      "a widget's text is common::OwnText: Hud::send_text takes it");
        static_assert(!std::is_same_v<Message, kelvane_ui::ToWidget>,
                      "a message of any kind may be text, which is common::OwnText only: send it as its own kind");
        deliver(ui, widget, kelvane_ui::ToWidget(std::move(message)));
    }
    // Writes a widget's text, counted: own text, each picture in it (a flag,
    // a thumb) as the two spaces it is laid over. Answers those pictures.
    std::vector<paint::flags::Pic> send_text(UserInterface& ui, WidgetHandle widget, const common::OwnText& text);

private:
    void deliver(UserInterface& ui, WidgetHandle widget, kelvane_ui::ToWidget message);
    HudText& line(std::string_view name);
    const HudText& line(std::string_view name) const;
    void set_line(UserInterface& ui, HudText& line, std::string_view text);
    void place_line(UserInterface& ui, HudText& line, glm::vec2 point, float radius);

    // What each widget was last sent, by kind: a slot per widget index, so a
    // step that changes nothing costs a look at one slot per value. A slot
    // of an older generation belongs to a widget that is gone.
    struct SentSlot {
        std::uint32_t generation = 0;
        std::array<std::optional<Sent>, std::variant_size_v<Sent>> last;
    };
    std::vector<SentSlot> sent_;
    std::uint64_t messages_sent_ = 0;
};

// The eight outline offsets around a line's point for the radius r: a circle
// of radius r about a point 1.5r below it.
std::array<glm::vec2, 8> outline_offsets(float r);

// The headline texts with their tints, in the order they are painted ahead.
struct KnownHeadline {
    std::string_view text;
    std::uint8_t tint;
};
inline constexpr std::array<KnownHeadline, 10> KNOWN_HEADLINES{{{"3", 0},
                                                                {"2", 0},
                                                                {"1", 0},
                                                                {"GO", 0},
                                                                {"FINISH", 0},
                                                                {"WORLD RECORD", 5},
                                                                {"AUTHOR MEDAL", 1},
                                                                {"GOLD MEDAL", 2},
                                                                {"SILVER MEDAL", 3},
                                                                {"BRONZE MEDAL", 4}}};

// The headline lettering's pixel size at a HUD scale: round(72 × s).
std::uint32_t headline_pixels(float scale);

// The logo picture built into the program (1600 × 283), decoded on first
// use and shared by every HUD for the life of the process.
kelvane_texture::texture_resource::TextureResource logo_texture();

}  // namespace client::hud
