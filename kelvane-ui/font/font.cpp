#include "kelvane-ui/font/font.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <fmt/format.h>
#include <hb.h>
#include <stb/stb_rect_pack.h>

#include "common/panic.hpp"
#include "common/text.hpp"

namespace kelvane_ui {

namespace {

// FreeType's own texts for its error codes, from its error list.
struct FreeTypeErrorText {
    int code;
    const char* text;
};
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
    { 0, nullptr }        \
    }                     \
    ;
const FreeTypeErrorText freetype_error_texts[] =
#include FT_ERRORS_H

    std::string freetype_reason(FT_Error error) {
    for (const auto& e : freetype_error_texts) {
        if (e.text != nullptr && e.code == error) return e.text;
    }
    return fmt::format("FreeType error {}", error);
}

// Heights beyond this rasterise nothing: a glyph that large fits no page
// and would only cost the rasteriser time.
constexpr float largest_height = 2048.0f;

bool drawable_height(float height) {
    return std::isfinite(height) && height > 0.0f && height <= largest_height;
}

std::uint64_t glyph_key(std::uint32_t glyph_index, float dilation) {
    return (static_cast<std::uint64_t>(glyph_index) << 32) | std::bit_cast<std::uint32_t>(dilation);
}

}  // namespace

namespace detail {
std::string freetype_error_text(int error) {
    return freetype_reason(error);
}
}  // namespace detail

std::uint32_t height_key(float height) {
    return std::bit_cast<std::uint32_t>(height);
}

// The packing state of one page: stb_rect_pack's skyline over the page.
class PagePacker {
public:
    explicit PagePacker(std::uint32_t size) : nodes_(size) {
        const int s = static_cast<int>(size);
        stbrp_init_target(&context_, s, s, nodes_.data(), s);
    }
    // The corner of a free w × h place, taken; none when the page is full.
    std::optional<glm::ivec2> take(int w, int h) {
        stbrp_rect rect{};
        rect.w = w;
        rect.h = h;
        if (stbrp_pack_rects(&context_, &rect, 1) == 0 || rect.was_packed == 0) return std::nullopt;
        return glm::ivec2(rect.x, rect.y);
    }

private:
    stbrp_context context_{};
    std::vector<stbrp_node> nodes_;
};

FontAtlas::FontAtlas() = default;
FontAtlas::FontAtlas(FontAtlas&&) noexcept = default;
FontAtlas& FontAtlas::operator=(FontAtlas&&) noexcept = default;
FontAtlas::~FontAtlas() = default;

struct Font::Native {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hb_face = nullptr;
    hb_font_t* hb_font = nullptr;
    float units_per_em = 1.0f;

    ~Native() {
        if (hb_font != nullptr) hb_font_destroy(hb_font);
        if (hb_face != nullptr) hb_face_destroy(hb_face);
        if (blob != nullptr) hb_blob_destroy(blob);
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

kelvane_resource::Uuid Font::data_type_uuid() {
    static const auto uuid = *kelvane_resource::Uuid::parse("692fec79-103a-483c-bb0b-9fc3a349cb48");
    return uuid;
}

Font::Font(std::unique_ptr<Native> native, std::uint32_t page_size)
    : native_(std::move(native)), page_size_(page_size) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

std::expected<Font, FontError> Font::from_memory(std::vector<std::uint8_t> bytes, std::uint32_t page_size,
                                                 FontFallbacks fallbacks) {
    if (page_size == 0 || page_size > 8192)
        return std::unexpected(
            FontError{fmt::format("A font page of {} pixels is not between 1 and 8192.", page_size)});
    auto native = std::make_unique<Native>();
    native->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    if (const FT_Error e = FT_Init_FreeType(&native->library); e != 0)
        return std::unexpected(FontError{fmt::format("FreeType cannot start: {}.", freetype_reason(e))});
    const auto& data = *native->bytes;
    if (const FT_Error e = FT_New_Memory_Face(native->library, data.data(), static_cast<FT_Long>(data.size()),
                                              0, &native->face);
        e != 0) {
        native->face = nullptr;
        return std::unexpected(FontError{fmt::format("The font cannot be read: {}.", freetype_reason(e))});
    }
    if (!FT_IS_SCALABLE(native->face) || native->face->units_per_EM == 0)
        return std::unexpected(FontError{"The font cannot be read: it has no scalable outlines."});
    native->blob =
        hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    native->hb_face = hb_face_create(native->blob, 0);
    native->hb_font = hb_font_create(native->hb_face);
    const auto upem = static_cast<int>(native->face->units_per_EM);
    hb_font_set_scale(native->hb_font, upem, upem);
    native->units_per_em = static_cast<float>(upem);
    Font font(std::move(native), page_size);
    font.fallbacks = std::move(fallbacks);
    return font;
}

std::string Font::name() const {
    const char* family = native_->face->family_name;
    const char* style = native_->face->style_name;
    std::string out = family ? family : "";
    if (style != nullptr && std::strcmp(style, "Regular") != 0) out += fmt::format(" {}", style);
    return out;
}

std::shared_ptr<const std::vector<std::uint8_t>> Font::file_bytes() const {
    return native_->bytes;
}

bool Font::has_glyph(char32_t character) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(native_->hb_font, character, &glyph) != 0 && glyph != 0;
}

FontMetrics Font::metrics(float height) const {
    const float k = height / native_->units_per_em;
    return FontMetrics{static_cast<float>(native_->face->ascender) * k,
                       static_cast<float>(native_->face->descender) * k};
}

std::vector<ShapedGlyph> Font::shape(std::span<const char32_t> characters, float height) const {
    std::vector<ShapedGlyph> out;
    if (characters.empty()) return out;
    const float k = height / native_->units_per_em;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(characters.data()),
                        static_cast<int>(characters.size()), 0, static_cast<int>(characters.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
    // Ligatures and contextual alternates off: every character keeps a glyph
    // of its own, which read-back and pictures placed over spaces rely on.
    static const hb_feature_t features[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    hb_shape(native_->hb_font, buffer, features, 4);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    bool one_per_character = count == characters.size();
    for (unsigned i = 0; one_per_character && i < count; ++i) one_per_character = info[i].cluster == i;
    out.reserve(characters.size());
    if (one_per_character) {
        for (unsigned i = 0; i < count; ++i)
            out.push_back(ShapedGlyph{
                info[i].codepoint,
                static_cast<float>(pos[i].x_advance) * k,
                {static_cast<float>(pos[i].x_offset) * k, -static_cast<float>(pos[i].y_offset) * k}});
    } else {
        // A script whose shaping joins or splits characters: each character
        // takes its own nominal glyph instead.
        for (char32_t c : characters) {
            hb_codepoint_t glyph = 0;
            hb_font_get_nominal_glyph(native_->hb_font, c, &glyph);
            out.push_back(
                ShapedGlyph{glyph,
                            static_cast<float>(hb_font_get_glyph_h_advance(native_->hb_font, glyph)) * k,
                            {0.0f, 0.0f}});
        }
    }
    hb_buffer_destroy(buffer);
    return out;
}

std::uint64_t Font::atlas_serial(float height) const {
    const auto* found = atlas(height);
    return found == nullptr ? 0 : found->serial;
}

void Font::set_page_budget(std::size_t bytes) {
    page_budget_ = bytes;
}

void Font::make_room(std::uint32_t keep, std::size_t more) {
    while (page_bytes_ + more > page_budget_) {
        auto oldest = atlases_.end();
        for (auto it = atlases_.begin(); it != atlases_.end(); ++it) {
            if (it->first == keep) continue;
            if (oldest == atlases_.end() || it->second.last_use < oldest->second.last_use) oldest = it;
        }
        if (oldest == atlases_.end()) return;
        for (const auto& page : oldest->second.pages) page_bytes_ -= page.pixels.size();
        atlases_.erase(oldest);
        ++atlases_released_;
    }
}

FontAtlas* Font::atlas(float height) {
    auto it = atlases_.find(height_key(height));
    return it == atlases_.end() ? nullptr : &it->second;
}

const FontAtlas* Font::atlas(float height) const {
    auto it = atlases_.find(height_key(height));
    return it == atlases_.end() ? nullptr : &it->second;
}

const FontGlyph& Font::glyph(std::uint32_t glyph_index, float height, float dilation) {
    static const FontGlyph blank{};
    if (!drawable_height(height)) return blank;
    if (!std::isfinite(dilation) || dilation < 0.0f) dilation = 0.0f;
    dilation = std::min(dilation, height);  // a shadow wider than its glyph is high shows nothing more
    const auto atlas_key = height_key(height);
    auto& atlas = atlases_[atlas_key];
    if (atlas.serial == 0) atlas.serial = ++next_serial_;
    atlas.last_use = ++use_count_;
    const auto key = glyph_key(glyph_index, dilation);
    if (auto it = atlas.glyphs.find(key); it != atlas.glyphs.end()) return it->second;

    FontGlyph result;
    FT_Face face = native_->face;
    FT_Glyph ft_glyph = nullptr;
    bool loaded =
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(height * 64.0f)), 72, 72) == 0 &&
        FT_Load_Glyph(face, glyph_index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        FT_Get_Glyph(face->glyph, &ft_glyph) == 0;
    if (loaded && dilation > 0.0f && ft_glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        // A shadow glyph: the outline grown outwards by the dilation.
        FT_Stroker stroker = nullptr;
        if (FT_Stroker_New(native_->library, &stroker) == 0) {
            FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(dilation * 64.0f)),
                           FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            FT_Glyph_StrokeBorder(&ft_glyph, stroker, 0, 1);
            FT_Stroker_Done(stroker);
        }
    }
    if (loaded) loaded = FT_Glyph_To_Bitmap(&ft_glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
    if (loaded) {
        const auto* bitmap_glyph = reinterpret_cast<FT_BitmapGlyph>(ft_glyph);
        const FT_Bitmap& bitmap = bitmap_glyph->bitmap;
        const int w = static_cast<int>(bitmap.width);
        const int h = static_cast<int>(bitmap.rows);
        const int padded_w = w + 2;  // one clear pixel around every glyph keeps
        const int padded_h = h + 2;  // neighbours from bleeding in when sampled
        const int page = static_cast<int>(page_size_);
        if (w > 0 && h > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && padded_w <= page &&
            padded_h <= page) {
            std::optional<glm::ivec2> corner;
            std::size_t page_index = 0;
            for (; page_index < atlas.pages.size() && !corner; ++page_index)
                corner = atlas.packers[page_index]->take(padded_w, padded_h);
            if (corner) {
                --page_index;
            } else {
                // Releasing other atlases leaves this one where it is: map
                // nodes do not move.
                make_room(atlas_key, std::size_t(page_size_) * page_size_);
                page_bytes_ += std::size_t(page_size_) * page_size_;
                atlas.pages.push_back(UiFontPage{
                    std::vector<std::uint8_t>(std::size_t(page_size_) * page_size_, 0), std::nullopt, true});
                atlas.packers.push_back(std::make_unique<PagePacker>(page_size_));
                page_index = atlas.pages.size() - 1;
                corner = atlas.packers.back()->take(padded_w, padded_h);
            }
            if (corner) {
                auto& target = atlas.pages[page_index];
                for (int row = 0; row < h; ++row) {
                    const std::uint8_t* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
                    std::uint8_t* dst = target.pixels.data() +
                                        static_cast<std::size_t>(corner->y + 1 + row) * page_size_ +
                                        (corner->x + 1);
                    std::memcpy(dst, src, static_cast<std::size_t>(w));
                }
                target.modified = true;
                const float p = static_cast<float>(page_size_);
                result.has_bitmap = true;
                result.page = static_cast<std::uint32_t>(page_index);
                result.size = {static_cast<float>(w), static_cast<float>(h)};
                result.offset = {static_cast<float>(bitmap_glyph->left),
                                 -static_cast<float>(bitmap_glyph->top)};
                result.tex_coords =
                    make_rect(static_cast<float>(corner->x + 1) / p, static_cast<float>(corner->y + 1) / p,
                              static_cast<float>(w) / p, static_cast<float>(h) / p);
                ++glyphs_rasterised_;
            }
        }
    }
    if (ft_glyph != nullptr) FT_Done_Glyph(ft_glyph);
    return atlas.glyphs.emplace(key, result).first->second;
}

std::string Font::debug() const {
    return fmt::format("Font {{ name: {}, page_size: {} }}", common::debug_quoted(name()), page_size_);
}

kelvane_core::visitor::VisitResult Font::visit(std::string_view name,
                                               kelvane_core::visitor::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return std::unexpected(std::move(region.error()));
    return {};
}

std::unique_ptr<kelvane_resource::ResourceData> Font::try_clone_box() const {
    auto copy = from_memory(*native_->bytes, page_size_, fallbacks);
    if (!copy) return nullptr;
    copy->set_page_budget(page_budget_);
    return std::make_unique<Font>(std::move(*copy));
}

FontResource make_font_resource(Font font) {
    return FontResource::new_embedded(std::make_unique<Font>(std::move(font)));
}

}  // namespace kelvane_ui
