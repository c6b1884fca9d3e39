#include "client/hud/hud.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "client/hud/logo_png.hpp"
#include "client/hud/utf8.hpp"
#include "client/scene/assets.hpp"
#include "common/panic.hpp"
#include "kelvane-ui/font/access.hpp"

namespace client::hud {

namespace hud_build {

constexpr Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return Color{r, g, b, a};
}

constexpr Color OUTLINE_COLOUR = rgba(10, 13, 10, 115);
constexpr Color SHADOW_COLOUR = rgba(10, 13, 10, 255);
constexpr Color LIME = rgba(156, 242, 58);
constexpr std::array<Color, 5> STYLE_COLOURS{rgba(156, 242, 58), rgba(233, 255, 138), rgba(196, 200, 194),
                                             rgba(146, 152, 146), rgba(255, 190, 92)};
constexpr float MENU_SIZE = 28.0f;
constexpr float LABEL_SIZE = 16.0f;
constexpr float VALUE_SIZE = 20.0f;
constexpr std::size_t SPARKS = 816;

// Lines whose rows stand apart by 0.3 of their size.
bool spaced(std::string_view name) {
    return name == "medals" || name == "circuit" || name == "medal_times";
}

kelvane_ui::Brush solid(Color c) {
    return kelvane_ui::brush::Solid{c};
}

WidgetHandle add_hidden(UserInterface& ui, kelvane_ui::Widget widget) {
    widget.visible = false;
    return ui.add(std::move(widget));
}

WidgetHandle border(UserInterface& ui, Color background, Color stroke, kelvane_ui::Thickness width,
                    float radius) {
    return add_hidden(ui, kelvane_ui::make_border(solid(background), solid(stroke), width, radius));
}

WidgetHandle plate(UserInterface& ui, float radius) {
    return border(ui, rgba(238, 238, 238, 80), rgba(0, 0, 0, 0), kelvane_ui::Thickness::uniform(0), radius);
}

WidgetHandle highlight_bar(UserInterface& ui) {
    kelvane_ui::Widget w = kelvane_ui::make_border(solid(LIME), solid(LIME), {4, 0, 0, 0});
    w.background = solid(rgba(156, 242, 58, 44));
    w.visible = false;
    return ui.add(std::move(w));
}

WidgetHandle image(UserInterface& ui) {
    return add_hidden(ui, kelvane_ui::make_image());
}

// An image drawn through a material of its own.
WidgetHandle image_with(UserInterface& ui,
                        std::optional<kelvane_texture::texture_resource::TextureResource> texture,
                        const kelvane_material::MaterialResource& material) {
    kelvane_ui::Widget w = kelvane_ui::make_image(std::move(texture));
    w.as<kelvane_ui::widget_kind::Image>()->material = material;
    return add_hidden(ui, std::move(w));
}

const FontResource& face_of(const HudFonts& fonts, Face face) {
    switch (face) {
        case Face::Mono:
            return fonts.mono;
        case Face::Italic:
            return fonts.italic;
        case Face::Semi:
            return fonts.semi;
    }
    return fonts.semi;
}

kelvane_ui::widget_kind::Text& text_of(UserInterface& ui, WidgetHandle widget) {
    // Only the toolkit's own read-back is const; building still holds the
    // widget it just added.
    const kelvane_ui::Widget* w = ui.try_get(widget);
    auto* text = w ? const_cast<kelvane_ui::Widget*>(w)->as<kelvane_ui::widget_kind::Text>() : nullptr;
    if (text == nullptr) common::panic("a HUD line is a text");
    return *text;
}

HudText build_text(float s, UserInterface& ui, Color colour, const FontResource& font, float x, float y,
                   float size) {
    HudText line;
    const float f = size * s;
    const std::array<glm::vec2, 8> offsets = outline_offsets(s);
    for (std::size_t i = 0; i < 8; ++i) {
        kelvane_ui::Widget w = kelvane_ui::make_text(font, f);
        w.as<kelvane_ui::widget_kind::Text>()->formatted.brush = solid(OUTLINE_COLOUR);
        w.desired_position = glm::vec2(x, y) + offsets[i];
        line.outlines[i] = ui.add(std::move(w));
    }
    kelvane_ui::Widget main = kelvane_ui::make_text(font, f);
    main.desired_position = {x, y};
    auto& formatted = main.as<kelvane_ui::widget_kind::Text>()->formatted;
    formatted.brush = solid(colour);
    formatted.shadow = kelvane_ui::TextShadow{true, solid(SHADOW_COLOUR), 0.045f * f, {0.0f, 0.0f}};
    line.text = ui.add(std::move(main));
    kelvane_ui::Widget layer = kelvane_ui::make_canvas();
    layer.desired_position = {x, y};
    line.pictures = add_hidden(ui, std::move(layer));
    line.outline = 1.0f;
    return line;
}

void set_spacing(UserInterface& ui, Hud& hud, const HudText& line, float spacing) {
    text_of(ui, line.text);
    hud.send(ui, line.text, kelvane_ui::msg::LineSpacing{spacing});
    for (WidgetHandle w : line.outlines) {
        text_of(ui, w);
        hud.send(ui, w, kelvane_ui::msg::LineSpacing{spacing});
    }
}

void send_font_size(UserInterface& ui, Hud& hud, const HudText& line, float size) {
    hud.send(ui, line.text, kelvane_ui::msg::FontSize{size});
    for (WidgetHandle w : line.outlines) hud.send(ui, w, kelvane_ui::msg::FontSize{size});
}

}  // namespace hud_build

const std::array<LineSpec, LINE_COUNT>& line_table() {
    return LINES;
}

const LineSpec* find_line_spec(std::string_view name) {
    for (const LineSpec& spec : line_table())
        if (spec.name == name) return &spec;
    return nullptr;
}

FontResource load_face(const std::filesystem::path& path, std::vector<FontResource> fallbacks) {
    std::vector<std::uint8_t> bytes = client::scene::assets::read(path);
    kelvane_ui::FontFallbacks tried;
    for (FontResource& f : fallbacks) tried.push_back(std::move(f.untyped));
    auto font =
        kelvane_ui::Font::from_memory(std::move(bytes), kelvane_ui::default_page_size, std::move(tried));
    if (!font) common::panic(fmt::format("failed to parse font {}: {}", path.string(), font.error().message));
    return kelvane_ui::make_font_resource(std::move(*font));
}

HudFonts load_fonts(const std::filesystem::path& data_root) {
    HudFonts fonts;
    fonts.mono = load_face(data_root / "data/fonts/DejaVuSansMono-Bold.ttf", {});
    fonts.italic = load_face(data_root / "data/fonts/Exo2-BoldItalic.ttf", {fonts.mono});
    fonts.semi = load_face(data_root / "data/fonts/Exo2-SemiBold.ttf", {fonts.mono});
    auto letters = paint::GlyphFace::read(
        data_root / "data/brand/Velarkin-Brand-Package/07-Fonts/BlackOpsOne-Regular.ttf");
    if (!letters) common::panic(letters.error());
    fonts.letters = std::make_shared<const paint::GlyphFace>(std::move(*letters));
    return fonts;
}

HeadlineAssets HeadlineAssets::load(const std::filesystem::path& data_root) {
    HeadlineAssets loaded;
    loaded.globe_face = client::scene::assets::read_to_string(data_root / "data/shaders/globe_face.ron");
    loaded.world_land = client::scene::assets::read(data_root / "data/ui/world_land.png");
    loaded.firework_spark =
        client::scene::assets::read_to_string(data_root / "data/shaders/firework_spark.ron");
    return loaded;
}

float hud_scale(glm::vec2 window, float preference) {
    const float wanted = std::max(window.y / 1620.0f, 1.0f) * preference;
    // A minimised window reports nothing: the HUD keeps a size.
    if (!(window.x > 0.0f) || !(window.y > 0.0f)) return wanted;
    return std::min(wanted, std::min(window.x / HUD_ROOM.x, window.y / HUD_ROOM.y));
}

float menu_scale(glm::vec2 window, float preference) {
    // The window the menu screen was laid out for.
    constexpr glm::vec2 laid_out{1280.0f, 720.0f};
    const float grown = std::max(window.y / 1620.0f, 1.0f);
    const float fitted = std::max(std::min(window.x / laid_out.x, window.y / laid_out.y), 0.25f);
    return std::min(grown, fitted) * preference;
}

float menu_text_floor(glm::vec2 window) {
    // The smallest window the floor holds in whole.
    constexpr glm::vec2 smallest{640.0f, 360.0f};
    const float below = std::clamp(std::min(window.x / smallest.x, window.y / smallest.y), 0.0f, 1.0f);
    return SMALLEST_LETTERS_PX * below;
}

std::array<glm::vec2, 8> outline_offsets(float r) {
    return {glm::vec2(r, 1.5f * r),    glm::vec2(0.71f * r, 2.21f * r),
            glm::vec2(0.0f, 2.5f * r), glm::vec2(-0.71f * r, 2.21f * r),
            glm::vec2(-r, 1.5f * r),   glm::vec2(-0.71f * r, 0.79f * r),
            glm::vec2(0.0f, 0.5f * r), glm::vec2(0.71f * r, 0.79f * r)};
}

std::uint32_t headline_pixels(float scale) {
    const float k = std::round(72.0f * scale);
    if (!(k > 0.0f)) return 0;
    if (k >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(k);
}

kelvane_texture::texture_resource::TextureResource logo_texture() {
    static const kelvane_texture::texture_resource::TextureResource logo = [] {
        const std::string_view png = logo_png();
        auto decoded = kelvane_texture::Texture::load_from_memory(
            std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()), {});
        if (!decoded)
            common::panic(
                fmt::format("data/ui/logo.png: the engine cannot load it: {}", decoded.error().debug()));
        return kelvane_texture::texture_resource::TextureResource::new_embedded(
            std::make_unique<kelvane_texture::Texture>(std::move(*decoded)));
    }();
    return logo;
}

bool same_sent(const Sent& a, const Sent& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, sent::Transform>) {
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 3; ++r)
                        if (!(x.value[c][r] == y.value[c][r])) return false;
                return true;
            } else if constexpr (std::is_same_v<T, sent::Position>) {
                // A line placed from the sizes the UI measured can come out a
                // rounding step apart on alternate steps (937.19995, then
                // 937.20001): no place on screen, yet sent every step. A
                // thousandth of a pixel apart is the same place.
                constexpr float same_place = 1.0f / 1024.0f;
                return std::fabs(x.value.x - y.value.x) < same_place &&
                       std::fabs(x.value.y - y.value.y) < same_place;
            } else {
                return x.value == y.value;
            }
        },
        a);
}

Hud Hud::with_fonts(UserInterface& ui, HudFonts fonts, const HeadlineAssets& assets, float s) {
    using namespace hud_build;
    Hud hud;
    hud.globe = globe_material(assets.globe_face, assets.world_land);
    hud.spark = spark_material(assets.firework_spark);
    hud.scale = s;
    hud.fonts = fonts;
    const kelvane_ui::Thickness none = kelvane_ui::Thickness::uniform(0);
    // Large enough to cover any screen.
    auto cover = [&](Color background) {
        kelvane_ui::Widget w = kelvane_ui::make_border(solid(background), solid(rgba(0, 0, 0, 0)), none);
        w.width = 4096;
        w.height = 4096;
        return add_hidden(ui, std::move(w));
    };
    hud.blackout = cover(rgba(0, 0, 0, 255));
    hud.dim = cover(rgba(43, 47, 43, 190));
    constexpr std::array<float, 5> plate_radii{2, 4, 7, 2, 1};
    for (std::size_t i = 0; i < 5; ++i) hud.plates[i] = plate(ui, plate_radii[i]);
    for (WidgetHandle& t : hud.tiles) t = plate(ui, 3);
    for (WidgetHandle& c : hud.cards)
        c = border(ui, rgba(43, 47, 43, 218), LIME, kelvane_ui::Thickness::uniform(3), 2);
    const std::array<WidgetHandle, 2> bars{highlight_bar(ui), highlight_bar(ui)};
    {
        kelvane_ui::Widget logo = kelvane_ui::make_image(logo_texture());
        logo.visible = false;
        hud.logo = ui.add(std::move(logo));
    }

    for (const LineSpec& spec : line_table()) {
        HudText line = build_text(s, ui, spec.colour, face_of(fonts, spec.face), spec.x, spec.y, spec.size);
        line.name = spec.name;
        line.face = spec.face;
        line.size = spec.size;
        if (spaced(spec.name)) set_spacing(ui, hud, line, 0.3f * spec.size * s);
        hud.lines.emplace(std::string(spec.name), std::move(line));
    }

    for (MeterRow& row : hud.meter_rows) {
        constexpr float radius = 3.5f;
        row.bars[0] = border(ui, rgba(255, 255, 255, 45), rgba(10, 13, 10, 140),
                             kelvane_ui::Thickness::uniform(1), radius);
        row.bars[1] = border(ui, rgba(255, 255, 255, 255), rgba(0, 0, 0, 0), none, radius);
        row.bars[2] = border(ui, rgba(255, 255, 255, 220), rgba(0, 0, 0, 0), none, radius);
        row.label = build_text(s, ui, rgba(255, 255, 255), fonts.semi, 0, 0, LABEL_SIZE);
        row.label.face = Face::Semi;
        row.label.size = LABEL_SIZE;
        row.value = build_text(s, ui, rgba(238, 238, 238), fonts.italic, 0, 0, VALUE_SIZE);
        row.value.face = Face::Italic;
        row.value.size = VALUE_SIZE;
    }

    for (std::string_view name : BANNERS) {
        Banner banner;
        banner.sparks.reserve(SPARKS);
        for (std::size_t i = 0; i < SPARKS; ++i)
            banner.sparks.push_back(image_with(ui, hud.spark.streak, hud.spark.material));
        for (BannerSlot& slot : banner.slots) {
            for (WidgetHandle& a : slot.art) a = image(ui);
            slot.globe_image = image_with(ui, std::nullopt, hud.globe);
            for (WidgetHandle& im : slot.images) im = image(ui);
        }
        hud.banners.emplace(std::string(name), std::move(banner));
    }

    for (WidgetHandle& lamp : hud.lamps)
        lamp = border(ui, rgba(255, 255, 255, 255), rgba(0, 0, 0, 0), none, 4.5f);

    std::size_t bar = 0;
    for (std::string_view name : {"menu", "finish"}) {
        Styled block;
        for (std::size_t i = 0; i < 5; ++i) {
            kelvane_ui::Widget w = kelvane_ui::make_text(fonts.mono, MENU_SIZE * s);
            w.as<kelvane_ui::widget_kind::Text>()->formatted.brush = solid(STYLE_COLOURS[i]);
            block.layers[i] = {LineStyle(i), ui.add(std::move(w))};
        }
        block.bar = bars[bar++];
        hud.styled.emplace(std::string(name), block);
    }
    hud.paint_ahead();
    return hud;
}

void Hud::deliver(UserInterface& ui, WidgetHandle widget, kelvane_ui::ToWidget message) {
    ++messages_sent_;
    ui.send(widget, std::move(message));
}

std::vector<paint::flags::Pic> Hud::send_text(UserInterface& ui, WidgetHandle widget, const common::OwnText& text) {
    paint::flags::Split split = paint::flags::split(text);
    deliver(ui, widget, kelvane_ui::msg::Text{std::move(split.plain)});
    return std::move(split.pictures);
}

void Hud::forget_sent(WidgetHandle widget) {
    if (widget.index < sent_.size()) sent_[widget.index].last = {};
}

void Hud::put(UserInterface& ui, WidgetHandle widget, const Sent& value) {
    if (widget.index >= sent_.size()) sent_.resize(std::size_t(widget.index) + 1);
    SentSlot& slot = sent_[widget.index];
    if (slot.generation != widget.generation) slot = SentSlot{widget.generation, {}};
    std::optional<Sent>& last = slot.last[value.index()];
    if (last && same_sent(*last, value)) return;
    last = value;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, sent::Visible>)
                send(ui, widget, kelvane_ui::msg::Visibility{v.value});
            else if constexpr (std::is_same_v<T, sent::Position>)
                send(ui, widget, kelvane_ui::msg::DesiredPosition{v.value});
            else if constexpr (std::is_same_v<T, sent::Width>)
                send(ui, widget, kelvane_ui::msg::Width{v.value});
            else if constexpr (std::is_same_v<T, sent::Height>)
                send(ui, widget, kelvane_ui::msg::Height{v.value});
            else if constexpr (std::is_same_v<T, sent::Background>)
                send(ui, widget, kelvane_ui::msg::Background{hud_build::solid(v.value)});
            else if constexpr (std::is_same_v<T, sent::Opacity>)
                send(ui, widget, kelvane_ui::msg::Opacity{v.value});
            else
                send(ui, widget, kelvane_ui::msg::RenderTransform{v.value});
        },
        value);
}

HudText& Hud::line(std::string_view name) {
    auto found = lines.find(name);
    if (found == lines.end()) common::panic(fmt::format("the HUD has no line '{}'", name));
    return found->second;
}

const HudText& Hud::line(std::string_view name) const {
    auto found = lines.find(name);
    if (found == lines.end()) common::panic(fmt::format("the HUD has no line '{}'", name));
    return found->second;
}

std::vector<kelvane_ui::TextRun> Hud::flag_runs(std::string_view name,
                                                std::span<const paint::flags::Pic> pictures) const {
    const LineSpec* spec = find_line_spec(name);
    if (spec == nullptr) common::panic(fmt::format("the HUD has no line '{}'", name));
    std::vector<kelvane_ui::TextRun> runs;
    if (spec->face == Face::Mono) return runs;
    for (const paint::flags::Pic& pic : pictures) {
        kelvane_ui::TextRun run;
        run.begin = pic.position;
        run.end = pic.position + 2;
        run.font = fonts.mono;
        run.font_size = spec->size * scale;
        runs.push_back(std::move(run));
    }
    return runs;
}

void Hud::set_line(UserInterface& ui, HudText& l, std::string_view text) {
    // The same text again changes nothing, pictures and their runs included,
    // unless colours lie on it that a plain text must take away.
    if (!l.colour_runs && l.last_text && *l.last_text == text) return;
    l.last_text = std::string(text);
    l.last_colored.reset();
    l.colour_runs = false;
    l.plain_held = false;
    l.pictures_read.reset();
    paint::flags::Split split = paint::flags::split(text);
    deliver(ui, l.text, kelvane_ui::msg::Text{split.plain});
    if (l.runs_on_text) {
        l.runs_on_text = false;
        send(ui, l.text, kelvane_ui::msg::TextRuns{{}});
    }
    // A waiting line is laid out unseen (`cover`), so that what it holds
    // is measured as it will be drawn.
    const bool shown = !text.empty();
    put(ui, l.text, sent::Visible{shown});
    for (WidgetHandle w : l.outlines) {
        deliver(ui, w, kelvane_ui::msg::Text{split.plain});
        put(ui, w, sent::Visible{shown});
    }
    put(ui, l.pictures, sent::Visible{!split.pictures.empty() && !l.covered});
    if (!split.pictures.empty()) {
        std::vector<kelvane_ui::TextRun> runs = flag_runs(l.name, split.pictures);
        send(ui, l.text, kelvane_ui::msg::TextRuns{runs});
        for (WidgetHandle w : l.outlines) send(ui, w, kelvane_ui::msg::TextRuns{runs});
        l.runs_on_text = true;
        l.has_pictures = true;
    } else {
        if (l.has_pictures)
            for (WidgetHandle w : l.outlines) send(ui, w, kelvane_ui::msg::TextRuns{{}});
        l.has_pictures = false;
    }
    l.split = std::move(split);
}

bool Hud::rebreaks(std::string_view name) {
    return name == "notice" || name == "status" || name == "hint" || name == "spectate";
}

namespace {

// The text a line that the rule may break again shows: as it was set, or
// its rows broken to the room the rule last gave it. Kept, so that the same
// text set again is broken once.
const common::OwnText& rows_to_show(const Hud& h, HudText& l, std::string_view name, const common::OwnText& own,
                                    std::span<const ColorRange> colors) {
    if (!l.rebroken) l.rebroken.emplace();
    HudText::Rebroken& r = *l.rebroken;
    if (r.whole == own && std::ranges::equal(r.colors, colors)) return r.room > 0.0f ? r.rows : r.whole;
    if (!(r.whole == own)) r.breaks.clear();
    r.whole = own;
    r.colors.assign(colors.begin(), colors.end());
    r.rows = r.room > 0.0f ? h.rows_within(name, own, r.room) : common::OwnText();
    return r.room > 0.0f ? r.rows : r.whole;
}

}  // namespace

void Hud::set(UserInterface& ui, LineName line_name, const common::OwnText& own) {
    const std::string_view name = line_name;
    auto found = lines.find(name);
    if (found == lines.end()) return;
    const std::string_view text = rebreaks(name) ? std::string_view(rows_to_show(*this, found->second, name, own, {}))
                                                 : std::string_view(own);
    set_line(ui, found->second, text);
}

void Hud::set_colored(UserInterface& ui, LineName line_name, const common::OwnText& own,
                      std::span<const ColorRange> colors) {
    const std::string_view name = line_name;
    auto found = lines.find(name);
    const std::string_view text = found != lines.end() && rebreaks(name)
                                      ? std::string_view(rows_to_show(*this, found->second, name, own, colors))
                                      : std::string_view(own);
    if (found != lines.end() && found->second.last_colored && found->second.last_colored->first == text &&
        std::ranges::equal(found->second.last_colored->second, colors))
        return;
    // Every empty line gets one space, so that a range over it has a
    // character to colour and the rows stay where the ranges expect them.
    std::string spaced;
    std::vector<std::uint32_t> added;
    bool line_start = true;
    const std::u32string chars = decode(text);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == U'\n' || c == U'\r') {
            if (line_start) {
                spaced += ' ';
                added.push_back(std::uint32_t(i));
            }
            append_utf8(spaced, c);
            line_start = true;
        } else {
            append_utf8(spaced, c);
            line_start = false;
        }
    }
    if (line_start && !chars.empty()) spaced += ' ';
    auto shift = [&](std::uint32_t at) {
        return at + std::uint32_t(std::ranges::count_if(added, [&](std::uint32_t a) { return a < at; }));
    };
    if (found == lines.end()) return;
    HudText& l = found->second;
    // The runs sent below replace whatever runs the text had.
    l.runs_on_text = false;
    l.colour_runs = false;
    set_line(ui, l, spaced);
    std::vector<kelvane_ui::TextRun> runs;
    for (const ColorRange& range : colors) {
        kelvane_ui::TextRun run;
        run.begin = shift(range.begin);
        run.end = shift(range.end);
        run.brush = hud_build::solid(range.color);
        runs.push_back(std::move(run));
    }
    for (kelvane_ui::TextRun& run : flag_runs(name, l.split.pictures)) runs.push_back(std::move(run));
    send(ui, l.text, kelvane_ui::msg::TextRuns{std::move(runs)});
    l.runs_on_text = true;
    l.colour_runs = true;
    l.last_colored.emplace(std::string(text), std::vector<ColorRange>(colors.begin(), colors.end()));
}

void Hud::only(UserInterface& ui, std::span<const std::string_view> keep) {
    auto kept = [&](std::string_view name) { return std::ranges::find(keep, name) != keep.end(); };
    meter_bars.clear();
    meters_held.clear();
    for (auto& [name, l] : lines)
        if (!kept(name)) set_line(ui, l, "");
    for (auto& [name, banner] : banners) {
        if (kept(name)) continue;
        banner.current = Headline{"", 0, banner.now};
        banner.previous.reset();
        for (WidgetHandle w : banner.sparks) put(ui, w, sent::Visible{false});
        for (const BannerSlot& slot : banner.slots) {
            for (WidgetHandle w : slot.images) put(ui, w, sent::Visible{false});
            for (WidgetHandle w : slot.art) put(ui, w, sent::Visible{false});
            put(ui, slot.globe_image, sent::Visible{false});
        }
    }
}

void Hud::set_tach(UserInterface& ui, std::optional<Tach> tach) {
    if (!tach) {
        tach_colors.reset();
        set(ui, "gear", "");
        set(ui, "speed", "");
        set(ui, "speed_unit", "");
        return;
    }
    tach_colors = std::move(tach->lamps);
    set(ui, "gear", tach->gear);
    set(ui, "speed", tach->speed);
    set(ui, "speed_unit", tach->unit);
}

void Hud::set_finish_columns(std::string_view text) {
    std::uint32_t widest = 0;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find('\n', begin);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view row = text.substr(begin, end - begin);
        if (!last && !row.empty() && row.back() == '\r') row.remove_suffix(1);
        widest = std::max(widest, std::uint32_t(count_characters(row)));
        if (last) break;
        begin = end + 1;
    }
    finish_columns = widest;
}

void Hud::place_line(UserInterface& ui, HudText& l, glm::vec2 point, float radius) {
    // The same tolerance as a single position's (see same_sent); a NaN is
    // never the same place.
    constexpr float same_place = 1.0f / 1024.0f;
    if (l.placed && std::fabs((*l.placed)[0] - point.x) < same_place &&
        std::fabs((*l.placed)[1] - point.y) < same_place && (*l.placed)[2] == radius)
        return;
    l.placed = std::array<float, 3>{point.x, point.y, radius};
    put(ui, l.text, sent::Position{point});
    put(ui, l.pictures, sent::Position{point});
    const std::array<glm::vec2, 8> offsets = outline_offsets(radius);
    for (std::size_t i = 0; i < 8; ++i) put(ui, l.outlines[i], sent::Position{point + offsets[i]});
}

glm::vec2 Hud::point_of(const UserInterface& ui, glm::vec2 screen, const Placement& entry,
                        std::optional<glm::vec2> size) const {
    const float W = screen.x;
    const float H = screen.y;
    const float s = scale;
    auto width_of = [&](const HudText& l) {
        if (size && l.name == entry.name) return size->x;
        const kelvane_ui::Widget* w = ui.try_get(l.text);
        return w ? w->actual_size.x : 0.0f;
    };
    float y = 0.0f;
    if (entry.y == -2.0f)
        y = 0.30f * H;
    else if (entry.y == -3.0f)
        y = 0.45f * H;
    else if (entry.y == -4.0f)
        y = 0.50f * H;
    else if (entry.y == -5.0f)
        y = 0.55f * H;
    else if (entry.y == -6.0f)
        y = 0.40f * H;
    else if (entry.y == -7.0f)
        y = 0.56f * H;
    else if (entry.y < 0.0f)
        y = H + entry.y * s;
    else
        y = entry.y * s;
    auto found = lines.find(entry.name);
    if (found == lines.end()) return {entry.x, y};
    const HudText& l = found->second;
    float x = 0.0f;
    if (entry.x == -1.0f)
        x = (W - width_of(l)) / 2.0f;
    else if (entry.x == -2.0f)
        x = W - width_of(l) - 24.0f * s;
    else if (entry.x == -9.0f)
        x = W - 24.0f * s - medal_times_room() - 14.0f * s - width_of(l);
    else if (entry.x == -10.0f)
        // The medal table's times stand at the room of the widest, a tick
        // after it included, so a tick that comes with a finish moves
        // nothing.
        x = W - 24.0f * s - medal_times_room();
    else if (entry.x < 0.0f)
        // Anchored from the right edge: a line too long for a small
        // window moves left rather than past the edge.
        x = std::max(0.0f, std::min(W + entry.x * s, W - width_of(l) - 24.0f * s));
    else
        x = entry.x * s;
    // Anchored from the bottom edge: a line of more rows than the space
    // under its anchor moves up rather than past the edge.
    if (entry.y < -7.0f) {
        const kelvane_ui::Widget* w = ui.try_get(l.text);
        if (w != nullptr) y = std::max(0.0f, std::min(y, H - (size ? size->y : w->actual_size.y)));
    }
    return {x, y};
}

void Hud::layout(UserInterface& ui, glm::vec2 screen, std::span<const Placement> entries) {
    for (const Placement& entry : entries) {
        const glm::vec2 at = point_of(ui, screen, entry);
        if (auto banner = banners.find(entry.name); banner != banners.end()) {
            place_banner(ui, banner->second, entry.x, at.y, screen);
            continue;
        }
        auto found = lines.find(entry.name);
        if (found == lines.end()) continue;
        HudText& l = found->second;
        place_line(ui, l, at, l.outline * scale);
    }
}

void Hud::put_text(UserInterface& ui, std::string_view name, glm::vec2 point) {
    auto found = lines.find(name);
    if (found == lines.end()) common::panic("no entry found for key");
    place_line(ui, found->second, point, scale);
}

void Hud::cover(UserInterface& ui, std::string_view name, bool covered) {
    HudText& l = line(name);
    l.covered = covered;
    // Unseen, not hidden: the UI goes on laying the line out, so its size
    // is that of the text it holds now when the HUD next asks whether it
    // has room (a hidden widget keeps the size it last had shown).
    const std::optional<float> seen = covered ? std::optional<float>(0.0f) : std::nullopt;
    const bool holds = l.last_text && !l.last_text->empty();
    put(ui, l.text, sent::Visible{holds});
    put(ui, l.text, sent::Opacity{seen});
    for (WidgetHandle w : l.outlines) {
        put(ui, w, sent::Visible{holds});
        put(ui, w, sent::Opacity{seen});
    }
    put(ui, l.pictures, sent::Visible{!covered && !l.split.pictures.empty()});
}

void Hud::set_scale(UserInterface& ui, float s) {
    const std::uint32_t pixels_before = headline_pixels(scale);
    scale = s;
    if (headline_pixels(s) != pixels_before) {
        painted.clear();
        paint_ahead();
    }
    // The menu, the finish table and the scoreboard keep the size they were
    // fitted to against the new scale.
    for (const LineSpec& spec : line_table()) {
        const HudText& l = line(spec.name);
        const float size = spec.name == "menu"     ? spec.size * s * menu_factor
                           : spec.name == "finish" ? spec.size * s * finish_factor
                           : spec.name == "tab"    ? std::max(spec.size * s * tab_factor, text_floor)
                                                   : std::max(spec.size * s * l.fit, text_floor);
        hud_build::send_font_size(ui, *this, l, size);
        if (hud_build::spaced(spec.name)) hud_build::set_spacing(ui, *this, l, 0.3f * spec.size * s);
    }
    for (auto& [name, block] : styled) {
        const float factor = name == "menu" ? menu_factor : name == "finish" ? finish_factor : 1.0f;
        for (const auto& [style, w] : block.layers)
            send(ui, w, kelvane_ui::msg::FontSize{hud_build::MENU_SIZE * s * factor});
    }
    for (const MeterRow& row : meter_rows) {
        hud_build::send_font_size(ui, *this, row.label, hud_build::LABEL_SIZE * s);
        hud_build::send_font_size(ui, *this, row.value, hud_build::VALUE_SIZE * s);
    }
}

void Hud::set_fit(UserInterface& ui, std::string_view name, float fit) {
    HudText& l = line(name);
    if (fit == l.fit) return;
    l.fit = fit;
    hud_build::send_font_size(ui, *this, l, std::max(l.size * scale * fit, text_floor));
}

void Hud::set_text_floor(UserInterface& ui, float pixels) {
    if (pixels == text_floor) return;
    text_floor = pixels;
    set_scale(ui, scale);
}

void Hud::set_size(UserInterface& ui, float factor) {
    if (factor == tab_factor) return;
    tab_factor = factor;
    auto found = lines.find("tab");
    if (found == lines.end()) return;
    hud_build::send_font_size(ui, *this, found->second, std::max(22.0f * scale * factor, text_floor));
}

void Hud::set_block_factor(UserInterface& ui, std::string_view name, float& held, float factor) {
    if (factor == held) return;
    held = factor;
    const float size = hud_build::MENU_SIZE * scale * factor;
    auto found = lines.find(name);
    if (found != lines.end()) hud_build::send_font_size(ui, *this, found->second, size);
    auto block = styled.find(name);
    if (block == styled.end()) return;
    for (const auto& [style, w] : block->second.layers) send(ui, w, kelvane_ui::msg::FontSize{size});
}

void Hud::set_finish_factor(UserInterface& ui, float factor) {
    set_block_factor(ui, "finish", finish_factor, factor);
}

void Hud::set_menu_factor(UserInterface& ui, float factor) {
    set_block_factor(ui, "menu", menu_factor, factor);
}

std::optional<Rect> Hud::card_round(UserInterface& ui, WidgetHandle card, std::string_view name,
                                    std::optional<Rect> extra, std::uint32_t a, std::uint32_t b) {
    const HudText& l = line(name);
    const kelvane_ui::Widget* text = ui.try_get(l.text);
    if (text == nullptr || !text->visible) {
        put(ui, card, sent::Visible{false});
        return std::nullopt;
    }
    const kelvane_ui::UiRect r = ui.screen_bounds(l.text);
    float left = r.position.x;
    float top = r.position.y;
    float right = left + r.size.x;
    float bottom = top + r.size.y;
    // A menu or a table shrunk to fit its window has narrower columns.
    const float factor = name == "menu" ? menu_factor : name == "finish" ? finish_factor : 1.0f;
    if (b != 0) right = left + hud_build::MENU_SIZE * scale * factor * MONO_ADVANCE * float(std::max(a, b));
    if (extra) {
        left = std::min(left, extra->x);
        top = std::min(top, extra->y);
        right = std::max(right, extra->x + extra->width);
        bottom = std::max(bottom, extra->y + extra->height);
    }
    const float m = 24.0f * scale;
    const Rect out{left - m, top - m, right - left + 2 * m, bottom - top + 2 * m};
    put(ui, card, sent::Position{{out.x, out.y}});
    put(ui, card, sent::Width{out.width});
    put(ui, card, sent::Height{out.height});
    put(ui, card, sent::Visible{true});
    return out;
}

void Hud::place_bar(UserInterface& ui, std::string_view name, std::optional<Rect> card) {
    auto block_found = styled.find(name);
    auto line_found = lines.find(name);
    if (block_found == styled.end() || line_found == lines.end()) common::panic("no entry found for key");
    Styled& block = block_found->second;
    const HudText& l = line_found->second;
    const kelvane_ui::Widget* text = ui.try_get(l.text);
    const glm::vec2 at = text ? text->desired_position : glm::vec2(0.0f);
    for (const auto& [style, w] : block.layers) {
        put(ui, w, sent::Position{at});
        if (!card) put(ui, w, sent::Visible{false});
    }
    if (!card || !block.bar_shown) {
        put(ui, block.bar, sent::Visible{false});
        return;
    }
    const kelvane_ui::UiRect r = ui.screen_bounds(l.text);
    const float rows = float(std::max<std::uint32_t>(block.rows, 1));
    const float h = r.size.y / rows;
    const float y = r.position.y + float(block.row) * h - 2.0f * scale;
    put(ui, block.bar, sent::Position{{card->x + 12.0f * scale, y}});
    put(ui, block.bar, sent::Width{card->width - 24.0f * scale});
    put(ui, block.bar, sent::Height{h + 4.0f * scale});
    put(ui, block.bar, sent::Visible{true});
}

void Hud::set_banner(std::string_view name, const common::OwnText& own, std::uint8_t tint, float now) {
    const std::string_view text = own;
    auto found = banners.find(name);
    if (found == banners.end()) common::panic(fmt::format("the HUD has no headline '{}'", name));
    Banner& banner = found->second;
    banner.now = now;
    const bool changes = text != banner.current.text || (!text.empty() && tint != banner.current.tint);
    if (!changes) return;
    // A headline replaced while the banner lies hidden under the scoreboard
    // leaves unseen: it does not swell out over what comes once the
    // scoreboard has gone.
    if (banner.covered)
        banner.previous.reset();
    else if (!banner.current.text.empty())
        banner.previous =
            PreviousHeadline{banner.current.text, now, banner.current.tint, banner.current.start};
    banner.current = Headline{std::string(text), tint, now};
}

std::string Hud::drawn(const UserInterface& ui, std::string_view name) const {
    const HudText& l = line(name);
    const kelvane_ui::FormattedText* text = ui.formatted_text(l.text);
    if (text == nullptr)
        common::panic(fmt::format("HUD line '{}' is not a text widget: {}", name, "no live text widget"));
    return text->text();
}

float Hud::widest_digits(std::string_view name, std::string_view pattern) const {
    float widest = 0.0f;
    for (char digit = '0'; digit <= '9'; ++digit) {
        std::string text(pattern);
        std::ranges::replace(text, '0', digit);
        widest = std::max(widest, width_in(name, text));
    }
    return widest;
}

float Hud::medal_times_room() const {
    MeasuredRoom& m = medal_times_measured;
    // Measured again for another size, or while the font was not loaded yet.
    if (m.scale != scale || m.floor != text_floor || m.width <= 0.0f)
        m = {scale, text_floor, widest_digits("medal_times", "0:00.0000  \u2713")};
    return m.width;
}

float Hud::width_in(std::string_view name, std::string_view text) const {
    const HudText& l = line(name);
    const float size = std::max(l.size * scale, text_floor);
    const std::u32string characters = decode(text);
    const std::optional<float> width =
        kelvane_ui::with_font(hud_build::face_of(fonts, l.face).untyped, [&](kelvane_ui::Font& face) {
            float sum = 0.0f;
            for (const kelvane_ui::ShapedGlyph& g : face.shape(characters, size)) sum += g.advance;
            return sum;
        });
    return width.value_or(0.0f);
}

float Hud::row_height(std::string_view name) const {
    const HudText& l = line(name);
    const float size = std::max(l.size * scale, text_floor);
    const std::optional<float> height =
        kelvane_ui::with_font(hud_build::face_of(fonts, l.face).untyped,
                              [&](kelvane_ui::Font& face) { return face.metrics(size).line_height(); });
    return height.value_or(size);
}

common::OwnText Hud::rows_within(std::string_view name, const common::OwnText& text, float room) const {
    constexpr std::size_t npos = std::string_view::npos;
    common::OwnText out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const common::OwnText row = text.piece(start, end == npos ? npos : end - start);
        if (start > 0) out += "\n";
        if (width_in(name, row.view()) <= room) {
            out += row;
        } else {
            // Word by word, a row as long as the room holds.
            common::OwnText held;
            std::size_t at = 0;
            while (at <= row.size()) {
                const std::size_t space = row.find(' ', at);
                const common::OwnText word = row.piece(at, space == npos ? npos : space - at);
                const common::OwnText longer = held.empty() ? word : held + " " + word;
                // A word wider than the room stays with the row it follows:
                // a row of it alone would be as wide.
                if (!held.empty() && width_in(name, longer.view()) > room && width_in(name, word.view()) <= room) {
                    out += held;
                    out += "\n";
                    held = word;
                } else {
                    held = longer;
                }
                if (space == npos) break;
                at = space + 1;
            }
            out += held;
        }
        if (end == npos) break;
        start = end + 1;
    }
    return out;
}

Hud::Breaks Hud::breaks_of(const UserInterface& ui, std::string_view name) const {
    Breaks out;
    const HudText& l = line(name);
    const kelvane_ui::Widget* w = ui.try_get(l.text);
    if (!l.rebroken || l.rebroken->whole.empty() || w == nullptr) return out;
    // The widest of a text's rows, and how many there are.
    const auto measure = [&](std::string_view text) {
        float widest = 0.0f;
        std::size_t rows = 0;
        for (std::size_t start = 0; start <= text.size(); ++rows) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            widest = std::max(widest, width_in(name, text.substr(start, end - start)));
            start = end + 1;
        }
        return std::pair{widest, std::max<std::size_t>(rows, 1)};
    };
    // The UI's box round the rows as it drew them: its outline's margin
    // beside the widest row and the height of a row.
    const auto [drawn_widest, drawn_rows] = measure(drawn(ui, name));
    const float margin = std::max(w->actual_size.x - drawn_widest, 0.0f);
    const float row = w->actual_size.y / static_cast<float>(drawn_rows);
    const common::OwnText& whole = l.rebroken->whole;
    const auto [widest, rows] = measure(whole);
    out.whole = {widest + margin, row * static_cast<float>(rows)};
    // A twentieth narrower at a time, down to a third of its width; no
    // break kept that holds the rows of the one before it. Worked out once
    // a text and a size.
    const HudText::Rebroken& r = *l.rebroken;
    if (r.breaks_for != std::pair{r.whole.view().size(), scale} || r.breaks.empty()) {
        r.breaks.clear();
        std::size_t last_rows = rows;
        for (int twentieths = 19; twentieths >= 7; --twentieths) {
            const float room = widest * static_cast<float>(twentieths) / 20.0f;
            const auto [narrow, count] = measure(rows_within(name, whole, room));
            if (count == last_rows || narrow > room + 0.5f) continue;
            last_rows = count;
            r.breaks.push_back({room, narrow, count});
        }
        if (r.breaks.empty()) r.breaks.push_back({0.0f, 0.0f, 0});  // none: worked out all the same
        r.breaks_for = {r.whole.view().size(), scale};
    }
    for (const HudText::Rebroken::Break& b : r.breaks)
        if (b.rows > 0) out.narrower.push_back({b.room, {b.widest + margin, row * static_cast<float>(b.rows)}});
    return out;
}

void Hud::break_within(UserInterface& ui, std::string_view name, float room) {
    HudText& l = line(name);
    if (!l.rebroken || l.rebroken->room == room) return;
    l.rebroken->room = room;
    l.rebroken->rows = room > 0.0f ? rows_within(name, l.rebroken->whole, room) : common::OwnText();
    const common::OwnText& text = room > 0.0f ? l.rebroken->rows : l.rebroken->whole;
    if (l.rebroken->colors.empty()) {
        set_line(ui, l, text);
        return;
    }
    // Its colours lie on the same characters: a break takes a space's place.
    const common::OwnText whole = l.rebroken->whole;
    const std::vector<ColorRange> colors = l.rebroken->colors;
    set_colored(ui, LineName{name}, whole, colors);
}

Rect Hud::bounds(const UserInterface& ui, std::string_view name) const {
    const HudText& l = line(name);
    if (ui.try_get(l.text) == nullptr) common::panic(fmt::format("HUD line '{}' has no live widget", name));
    const kelvane_ui::UiRect r = ui.screen_bounds(l.text);
    return {r.position.x, r.position.y, r.size.x, r.size.y};
}

std::optional<std::uint32_t> Hud::line_at(const UserInterface& ui, std::string_view name, glm::vec2 point,
                                          std::uint32_t n) const {
    auto found = lines.find(name);
    if (found == lines.end()) return std::nullopt;
    const kelvane_ui::Widget* text = ui.try_get(found->second.text);
    if (text == nullptr) common::panic(fmt::format("HUD line '{}' has no live widget", name));
    if (n == 0 || !text->visible) return std::nullopt;
    // A page drawn through a window shows fewer lines than it has: the row
    // under the point is one of those drawn, answered as the page's line.
    const PageWindow* window = nullptr;
    if (auto block = styled.find(name);
        block != styled.end() && !block->second.window.whole() && block->second.window.total == n)
        window = &block->second.window;
    const std::uint32_t drawn = window ? window->shown() : n;
    const Rect r = bounds(ui, name);
    const float dx = point.x - r.x;
    const float dy = point.y - r.y;
    if (dx < 0.0f || dy < 0.0f || dx > r.width || dy >= r.height) return std::nullopt;
    const float row = dy / (r.height / float(drawn));
    const std::uint32_t whole = row >= 4294967295.0f ? std::numeric_limits<std::uint32_t>::max()
                                                     : (row > 0.0f ? std::uint32_t(row) : 0u);
    const std::uint32_t at = std::min(whole, drawn - 1);
    return window ? window->page_line(at) : at;
}

void Hud::show_page(UserInterface& ui, LineName name, const MenuLook& look,
                    std::optional<std::uint32_t> room) {
    auto found = styled.find(name);
    if (found == styled.end()) common::panic(fmt::format("the HUD has no style block '{}'", name));
    Styled& block = found->second;
    if (room) block.room = *room;
    if (&look != &block.page) block.page = look;
    block.window = block.room == 0 ? PageWindow{.total = look.line_count, .count = look.line_count, .tail = look.line_count}
                                   : follow_selected(block.page, block.room, block.window.first);
    const MenuLook drawn = through(block.page, block.window);
    set(ui, name, drawn.text);
    set_look(ui, name, drawn);
}

void Hud::fit_page(UserInterface& ui, LineName name, std::uint32_t room) {
    auto found = styled.find(name);
    if (found == styled.end()) common::panic(fmt::format("the HUD has no style block '{}'", name));
    if (found->second.room == room) return;
    show_page(ui, name, found->second.page, room);
}

void Hud::set_look(UserInterface& ui, std::string_view name, const MenuLook& look) {
    auto found = styled.find(name);
    if (found == styled.end()) common::panic(fmt::format("the HUD has no style block '{}'", name));
    Styled& block = found->second;
    const std::string plain = paint::flags::split(look.text).plain;
    std::vector<std::string_view> rows;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = plain.find('\n', begin);
        if (end == std::string::npos) {
            rows.push_back(std::string_view(plain).substr(begin));
            break;
        }
        rows.push_back(std::string_view(plain).substr(begin, end - begin));
        begin = end + 1;
    }
    for (std::size_t n = 0; n < block.layers.size(); ++n) {
        const auto& [style, widget] = block.layers[n];
        std::string layer;
        bool shows = false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) layer += '\n';
            const bool marked = std::ranges::any_of(
                look.marks, [&](const auto& mark) { return mark.first == i && mark.second == style; });
            if (!marked) continue;
            layer += rows[i];
            shows = shows || std::ranges::any_of(rows[i], [](char c) {
                        return c != ' ' && c != '\t' && c != '\r' && c != '\n';
                    });
        }
        if (block.sent_layers[n] != layer) {
            block.sent_layers[n] = layer;
            deliver(ui, widget, kelvane_ui::msg::Text{std::move(layer)});
        }
        put(ui, widget, sent::Visible{shows});
    }
    block.bar_shown = look.selected_line.has_value();
    block.row = look.selected_line.value_or(0);
    block.rows = look.line_count;
}

void Hud::set_effect_meters(std::size_t effects, std::span<const EffectMeter> rows, double now) {
    constexpr double vanish_s = 0.4;
    const double before = meters_now;
    meters_now = now;
    // Time went back: a new run, whose effects start afresh.
    if (now < before) meters_held.clear();
    for (HeldMeter& held : meters_held) {
        if (held.ending_at) continue;
        const auto found =
            std::ranges::find_if(rows, [&](const EffectMeter& m) { return m.kind == held.meter.kind; });
        if (found != rows.end())
            held.meter = *found;
        else
            held.ending_at = now;
    }
    for (const EffectMeter& m : rows) {
        const bool held = std::ranges::any_of(
            meters_held, [&](const HeldMeter& h) { return h.meter.kind == m.kind && !h.ending_at; });
        if (!held)
            meters_held.push_back(
                {m, now, std::nullopt, std::numeric_limits<float>::quiet_NaN(), std::nullopt});
    }
    std::erase_if(meters_held,
                  [&](const HeldMeter& h) { return h.ending_at && now - *h.ending_at >= vanish_s; });
    const float dt = std::clamp(static_cast<float>(now - before), 0.0f, 0.1f);
    // The oldest rows give way when more than the HUD has widgets for.
    while (meters_held.size() > meter_rows.size()) {
        auto ending =
            std::ranges::find_if(meters_held, [](const HeldMeter& h) { return h.ending_at.has_value(); });
        meters_held.erase(ending != meters_held.end() ? ending : meters_held.begin());
    }
    // Rows stack under the detail text, one 20-pixel line per effect, 28
    // apart; a new row starts at its place and the others glide to theirs.
    const float base = effects == 0 ? 176.0f : 178.0f + 20.0f * static_cast<float>(effects);
    const float k = 1.0f - std::exp(-12.0f * dt);
    for (std::size_t i = 0; i < meters_held.size(); ++i) {
        const float target = base + 28.0f * static_cast<float>(i);
        float& y = meters_held[i].row_y;
        y = std::isnan(y) ? target : y + (target - y) * k;
    }
}

}  // namespace client::hud
