// Flags and thumbs drawn inside HUD lines. A line's text holds two spaces
// where a picture goes (set_line); once the UI has laid that text out, an
// image widget of the line's picture layer is put over the two spaces. Until
// the UI holds the new text nothing is laid, so a picture never lands on
// the previous text's layout. Widgets are touched only when a placement
// differs from what the image already shows, so a quiet frame sends nothing
// and reports no change (and the frame skips its extra layout pass).
#include "client/hud/pictures.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/hud/utf8.hpp"
#include "client/menu/thumbs/thumbs.hpp"
#include "client/paint/flags/atlas.hpp"
#include "common/panic.hpp"

namespace client::hud {

namespace line_pictures {

namespace kw = kelvane_ui::widget_kind;
using paint::flags::Pic;
using paint::flags::PicKind;

// Whether the laid-out characters are the UTF-8 text, without making a copy
// of either: this runs for every line with pictures on every drawn frame.
bool holds(const std::vector<char32_t>& characters, std::string_view utf8) {
    // Plain texts are mostly ASCII: one character a byte, compared without
    // a branch per character.
    if (characters.size() == utf8.size()) {
        char32_t differ = 0;
        unsigned wide = 0;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto byte = static_cast<unsigned char>(utf8[i]);
            differ |= characters[i] ^ char32_t(byte);
            wide |= byte & 0x80u;
        }
        if (wide == 0) return differ == 0;
    }
    // Decode the way the toolkit does.
    const std::vector<char32_t> decoded = kelvane_ui::decode_characters(utf8);
    return decoded == characters;
}

const kelvane_texture::texture_resource::TextureResource& texture_of(PicKind kind) {
    return kind == PicKind::Thumbs ? menu::thumbs::texture() : paint::flags::texture();
}

struct Placed {
    Pic picture;
    float x, y, w, h;
};

// Where a picture goes over its two spaces; none when a glyph or the line
// is missing (a text the UI cut short).
std::optional<Placed> place(const kelvane_ui::FormattedText& text, const Pic& pic) {
    const std::size_t at = pic.position;
    if (at + 1 >= text.glyphs.size()) return std::nullopt;
    // The glyph knows its line; a line break's glyph or a cut text may not
    // lie inside that line's characters.
    const std::uint32_t index = text.glyphs[at].line;
    if (index >= text.lines.size()) return std::nullopt;
    const kelvane_ui::TextLine* line = &text.lines[index];
    if (!(line->begin <= at && at < line->end)) return std::nullopt;
    const float fs = text.font_size;
    const float h = 0.8f * fs;
    const float w = pic.kind == PicKind::Thumbs ? h : h * 4.0f / 3.0f;
    const float xa = text.glyphs[at].bounds.position.x;
    const float xb = text.glyphs[at + 1].bounds.position.x;
    const float x = xa + ((xb - xa) * 2.0f - w) / 2.0f;
    const float y = line->y_offset + line->height - 0.365f * fs - h / 2.0f;
    return Placed{pic, x, y, w, h};
}

// Whether a record already shows this placement: the same picture at the
// same character, in the same rectangle.
bool same_placement(const PictureImage& record, const Placed& p) {
    if (!record.picture) return false;
    const Pic& a = *record.picture;
    const Pic& b = p.picture;
    const bool same_picture =
        a.kind == b.kind && a.position == b.position &&
        (b.kind == PicKind::Thumbs ? a.down == b.down && a.lit == b.lit : a.country == b.country);
    return same_picture && record.x == p.x && record.y == p.y && record.w == p.w && record.h == p.h;
}

}  // namespace line_pictures

PictureCell cell_of(const paint::flags::Pic& pic) {
    if (pic.kind == paint::flags::PicKind::Thumbs) return {pic.kind, pic.down, pic.lit, 0};
    return {pic.kind, false, false, pic.country};
}

kelvane_ui::UiRect uv_of(const PictureCell& cell) {
    if (cell.kind == paint::flags::PicKind::Thumbs) {
        const float k = float((cell.down ? 2 : 0) + (cell.lit ? 0 : 1));
        return kelvane_ui::make_rect((4.0f + 72.0f * k) / 288.0f, 4.0f / 72.0f, 64.0f / 288.0f,
                                     64.0f / 72.0f);
    }
    const auto column = float(cell.country % 16), row = float(cell.country / 16);
    return kelvane_ui::make_rect((column * 72.0f + 4.0f) / 1152.0f, (row * 56.0f + 4.0f) / 784.0f,
                                 64.0f / 1152.0f, 48.0f / 784.0f);
}

bool Hud::place_flags_of(UserInterface& ui, std::string_view name) {
    using namespace line_pictures;
    HudText& l = line(name);
    const kelvane_ui::Widget* widget = ui.try_get(l.text);
    if (widget == nullptr)
        common::panic(fmt::format("HUD line '{}' is not a text widget: {}", name, "no live widget"));
    const auto* text = widget->as<kw::Text>();
    if (text == nullptr)
        common::panic(fmt::format("HUD line '{}' is not a text widget: {}", name, "it is another kind"));
    const kelvane_ui::FormattedText& laid = text->formatted;

    // Every glyph a placement reads comes from the widget's last layout, and
    // the UI counts each text it lays out: a frame in which it laid out no
    // text at all, the line keeping its text and visibility, finds every
    // picture where the last pass left it.
    const HudText::PicturesRead read{&ui, ui.layout_statistics().text_layouts, widget->visible};
    if (l.pictures_read && l.pictures_read->ui == read.ui &&
        l.pictures_read->text_layouts == read.text_layouts && l.pictures_read->visible == read.visible)
        return false;

    if (!l.plain_held && !l.split.pictures.empty() && widget->visible)
        l.plain_held = holds(laid.characters, l.split.plain);
    const bool lays = !l.split.pictures.empty() && widget->visible && l.plain_held;
    if (!lays)
        l.laid_for.clear();
    else if (l.laid_for != l.split.plain)
        l.laid_for = l.split.plain;

    bool changed = false;
    std::size_t next = 0;  // the record the next placement goes to
    auto lay = [&](const Placed& p) {
        if (next == l.picture_images.size()) {
            kelvane_ui::Widget image = kelvane_ui::make_image(paint::flags::texture());
            image.visible = false;
            l.picture_images.push_back(PictureImage{paint::flags::PicKind::Flag, PictureCell{}, std::nullopt,
                                                    0, 0, 0, 0, ui.add(std::move(image), l.pictures)});
        }
        PictureImage& record = l.picture_images[next++];
        if (same_placement(record, p)) return;
        const kelvane_ui::Widget* w = ui.try_get(record.image);
        if (w == nullptr || w->as<kw::Image>() == nullptr)
            common::panic(fmt::format("a flag picture is not an image widget: {}",
                                      w == nullptr ? "no live widget" : "another kind"));
        put(ui, record.image, sent::Position{{p.x, p.y}});
        put(ui, record.image, sent::Width{std::clamp(p.w, w->min_size.x, w->max_size.x)});
        put(ui, record.image, sent::Height{std::clamp(p.h, w->min_size.y, w->max_size.y)});
        put(ui, record.image, sent::Visible{true});
        const PictureCell cell = cell_of(p.picture);
        if (!record.picture || cell_of(*record.picture) != cell) {
            if (record.texture != cell.kind) {
                send(ui, record.image, kelvane_ui::msg::Texture{texture_of(cell.kind)});
                record.texture = cell.kind;
            }
            send(ui, record.image, kelvane_ui::msg::UvRect{uv_of(cell)});
            record.cell = cell;
        }
        record.picture = p.picture;
        record.x = p.x;
        record.y = p.y;
        record.w = p.w;
        record.h = p.h;
        changed = true;
    };
    if (lays)
        for (const Pic& pic : l.split.pictures)
            if (const std::optional<Placed> p = place(laid, pic)) lay(*p);
    for (std::size_t i = next; i < l.picture_images.size(); ++i) {
        PictureImage& record = l.picture_images[i];
        if (!record.picture) continue;
        put(ui, record.image, sent::Visible{false});
        record.picture.reset();
        changed = true;
    }
    l.pictures_read = read;
    return changed;
}

std::string Hud::shown(const UserInterface& ui, std::string_view name) const {
    if (auto banner = banners.find(name); banner != banners.end()) return banner->second.current.text;
    const HudText& l = line(name);
    const std::string drawn_text = drawn(ui, name);
    std::u32string characters = decode(drawn_text);
    const kelvane_ui::Widget* layer = ui.try_get(l.pictures);
    if (layer != nullptr && layer->visible && l.laid_for == drawn_text) {
        for (const PictureImage& record : l.picture_images) {
            const kelvane_ui::Widget* image = ui.try_get(record.image);
            if (image == nullptr || !image->visible || !record.picture) continue;
            const std::u32string over = decode(record.picture->text());
            for (std::size_t k = 0; k < over.size(); ++k) {
                const std::size_t at = std::size_t(record.picture->position) + k;
                if (at < characters.size()) characters[at] = over[k];
            }
        }
    }
    std::string out;
    for (const char32_t c : characters) append_utf8(out, c);
    return out;
}

}  // namespace client::hud
