#include "kelvane-ui/text/formatted_text.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "kelvane-ui/font/access.hpp"

namespace kelvane_ui {

std::vector<char32_t> decode_characters(std::string_view utf8) {
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const auto decoded = common::decode_utf8_lossy(utf8);
        out.push_back(decoded.scalar);
        utf8.remove_prefix(decoded.length);
    }
    return out;
}

void FormattedText::set_text(std::string_view utf8) {
    characters = decode_characters(utf8);
}

std::string FormattedText::text() const {
    std::string out;
    out.reserve(characters.size());
    for (char32_t c : characters) common::append_utf8(out, c);
    return out;
}

namespace {

// A size that is no positive finite number would spread NaN or negative
// sizes through the layout; it shows nothing instead.
float usable_font_size(float size) {
    return std::isfinite(size) && size > 0.0f ? size : 0.0f;
}

struct CharacterStyle {
    const FontResource* font = nullptr;
    float size = 0.0f;
    const Brush* brush = nullptr;
    bool shadow = false;
};

// A character's shaped and rasterised glyph before it is placed on its line.
struct Shaped {
    ShapedGlyph glyph;
    FontGlyph coverage;
    FontGlyph shadow;
};

std::uint32_t face_slot(std::vector<FontResource>& faces, const kelvane_resource::UntypedResource& font) {
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (faces[i].untyped == font) return static_cast<std::uint32_t>(i);
    }
    faces.push_back(FontResource(font));
    return static_cast<std::uint32_t>(faces.size() - 1);
}

bool is_line_break(char32_t c) {
    return c == U'\n';
}

}  // namespace

void FormattedText::layout() {
    const std::size_t n = characters.size();
    glyphs.assign(n, TextGlyph{});
    lines.clear();
    faces.clear();
    atlas_stamps.clear();
    size = glm::vec2(0.0f);

    // Each character's style: the text's own, then the runs in order.
    std::vector<CharacterStyle> styles(n, CharacterStyle{&font, font_size, &brush, shadow.enabled});
    for (const auto& run : runs) {
        const std::size_t b = std::min<std::size_t>(run.begin, n);
        const std::size_t e = std::min<std::size_t>(run.end, n);
        for (std::size_t i = b; i < e; ++i) {
            if (run.font) styles[i].font = &*run.font;
            if (run.font_size) styles[i].size = *run.font_size;
            if (run.brush) styles[i].brush = &*run.brush;
            if (run.shadow) styles[i].shadow = *run.shadow;
        }
    }
    for (auto& style : styles) style.size = usable_font_size(style.size);
    const float own_size = usable_font_size(font_size);

    // The face of each character: the one asked for when it has the
    // character, else the first fallback that has it, else the one asked for
    // (which shows its missing-glyph box).
    std::vector<std::uint32_t> face_of(n, 0);
    std::vector<bool> resolved(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (resolved[i]) continue;
        const auto& requested = styles[i].font->untyped;
        std::vector<std::size_t> members;
        for (std::size_t j = i; j < n; ++j) {
            if (!resolved[j] && styles[j].font->untyped == requested) members.push_back(j);
        }
        const auto own = face_slot(faces, requested);
        std::vector<std::size_t> missing;
        auto fallbacks = with_font(requested, [&](Font& f) {
            for (auto j : members) {
                if (!is_line_break(characters[j]) && !f.has_glyph(characters[j])) missing.push_back(j);
            }
            return f.fallbacks;
        });
        for (auto j : members) {
            face_of[j] = own;
            resolved[j] = true;
        }
        if (!fallbacks) continue;
        for (const auto& fallback : *fallbacks) {
            if (missing.empty()) break;
            if (!fallback) continue;
            std::vector<std::size_t> found;
            with_font(*fallback, [&](Font& f) {
                for (auto j : missing) {
                    if (f.has_glyph(characters[j])) found.push_back(j);
                }
                return true;
            });
            if (found.empty()) continue;
            const auto slot = face_slot(faces, *fallback);
            for (auto j : found) face_of[j] = slot;
            std::erase_if(missing, [&](std::size_t j) { return std::ranges::find(found, j) != found.end(); });
        }
    }

    const auto own_metrics = with_font(font.untyped, [&](Font& f) { return f.metrics(own_size); });

    // Shape each line's stretches of one face and size; every character
    // keeps its stretch's vertical measures.
    std::vector<Shaped> shaped(n);
    std::vector<std::optional<FontMetrics>> measures(n);
    for (std::size_t s = 0; s < n;) {
        if (is_line_break(characters[s])) {
            ++s;
            continue;
        }
        std::size_t e = s + 1;
        while (e < n && !is_line_break(characters[e]) && face_of[e] == face_of[s] &&
               styles[e].size == styles[s].size)
            ++e;
        const float height = styles[s].size;
        const auto metrics = with_font(faces[face_of[s]].untyped, [&](Font& f) {
            const auto stretch = f.shape(std::span(characters).subspan(s, e - s), height);
            for (std::size_t k = 0; k < stretch.size(); ++k) {
                auto& out = shaped[s + k];
                out.glyph = stretch[k];
                out.coverage = f.glyph(stretch[k].glyph_index, height);
                if (styles[s + k].shadow)
                    out.shadow = f.glyph(stretch[k].glyph_index, height, shadow.dilation);
            }
            const AtlasStamp stamp{face_of[s], height, f.atlas_serial(height)};
            if (stamp.serial != 0 && std::ranges::none_of(atlas_stamps, [&](const AtlasStamp& a) {
                    return a.face == stamp.face && height_key(a.height) == height_key(height);
                }))
                atlas_stamps.push_back(stamp);
            return f.metrics(height);
        });
        for (std::size_t k = s; k < e; ++k) measures[k] = metrics;
        s = e;
    }

    // Lines end at line breaks and, when wrapping, after the last space
    // that keeps the line within the width (or before the character that
    // passes it, in a word longer than the width).
    const bool wrapping = wrap == TextWrap::Word && std::isfinite(max_width);
    float y = 0.0f;
    std::size_t line_begin = 0;
    while (true) {
        std::size_t hard_end = line_begin;
        while (hard_end < n && !is_line_break(characters[hard_end])) ++hard_end;
        std::size_t line_end = hard_end;
        if (wrapping) {
            float pen = 0.0f;
            std::size_t after_space = 0;
            for (std::size_t i = line_begin; i < hard_end; ++i) {
                if (i > line_begin && pen + shaped[i].glyph.advance > max_width) {
                    line_end = after_space > line_begin ? after_space : i;
                    break;
                }
                pen += shaped[i].glyph.advance;
                if (characters[i] == U' ') after_space = i + 1;
            }
        }

        std::optional<FontMetrics> line_metrics;
        for (std::size_t i = line_begin; i < line_end; ++i) {
            if (!measures[i]) continue;
            if (!line_metrics) {
                line_metrics = measures[i];
                continue;
            }
            line_metrics->ascender = std::max(line_metrics->ascender, measures[i]->ascender);
            line_metrics->descender = std::min(line_metrics->descender, measures[i]->descender);
        }
        if (!line_metrics) line_metrics = own_metrics.value_or(FontMetrics{});

        TextLine line;
        line.begin = static_cast<std::uint32_t>(line_begin);
        line.end = static_cast<std::uint32_t>(line_end);
        line.y_offset = y;
        line.height = line_metrics->line_height();
        const auto line_index = static_cast<std::uint32_t>(lines.size());
        const float baseline = y + line_metrics->ascender;
        float pen = 0.0f;
        for (std::size_t i = line_begin; i < line_end; ++i) {
            auto& g = glyphs[i];
            const auto& sh = shaped[i];
            g.bounds = make_rect(pen, y, sh.glyph.advance, line.height);
            const glm::vec2 origin{pen + sh.glyph.offset.x, baseline + sh.glyph.offset.y};
            g.has_bitmap = sh.coverage.has_bitmap;
            g.bitmap = UiRect{origin + sh.coverage.offset, sh.coverage.size};
            g.tex_coords = sh.coverage.tex_coords;
            g.page = sh.coverage.page;
            g.face = face_of[i];
            g.height = styles[i].size;
            g.line = line_index;
            g.brush = *styles[i].brush;
            g.has_shadow = styles[i].shadow && sh.shadow.has_bitmap;
            g.shadow_bitmap = UiRect{origin + sh.shadow.offset, sh.shadow.size};
            g.shadow_tex_coords = sh.shadow.tex_coords;
            g.shadow_page = sh.shadow.page;
            pen += sh.glyph.advance;
        }
        line.width = pen;
        const bool at_break = line_end == hard_end && hard_end < n;
        if (at_break) {
            // The line break's own glyph: an empty cell where the line ends.
            auto& g = glyphs[hard_end];
            g.bounds = make_rect(pen, y, 0.0f, line.height);
            g.face = face_of[hard_end];
            g.height = styles[hard_end].size;
            g.line = line_index;
            g.brush = *styles[hard_end].brush;
        }
        lines.push_back(line);
        size.x = std::max(size.x, line.width);
        size.y = y + line.height;
        if (line_end == hard_end && hard_end >= n) break;
        y += line.height + line_spacing;
        line_begin = at_break ? hard_end + 1 : line_end;
    }
}

std::expected<float, std::string> checked_font_size(float size) {
    if (std::isfinite(size) && size > 0.0f) return size;
    return std::unexpected(fmt::format("A font size of {} is not a positive number of pixels.", size));
}

bool FormattedText::glyphs_current() const {
    for (const auto& stamp : atlas_stamps) {
        if (stamp.face >= faces.size()) return false;
        const auto serial =
            with_font(faces[stamp.face].untyped, [&](Font& f) { return f.atlas_serial(stamp.height); });
        if (serial && *serial != stamp.serial) return false;
    }
    return true;
}

}  // namespace kelvane_ui
