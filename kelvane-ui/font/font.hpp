#pragma once
// A font of the user interface: one face read by FreeType from the font
// file's bytes, shaped by HarfBuzz, with the faces to try for characters it
// lacks, and per font height an atlas of glyph pages that grows as glyphs
// are first asked for. Glyphs are rasterised at the height asked (pixels),
// optionally dilated by FreeType's stroker for text shadows, and packed into
// square R8 pages; a page is marked modified exactly when a glyph is added.
//
// Shaping keeps ligatures and contextual forms off and gives exactly one
// glyph per character, so that the toolkit can tell which glyph shows which
// character. Advances are the face's own design advances scaled to the
// height (no hinting), so a monospaced face gives every glyph one advance.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-resource/untyped.hpp"
#include "kelvane-ui/draw/rect.hpp"
#include "kelvane-ui/font/page.hpp"

namespace kelvane_ui {

// Faces tried for characters a font lacks, in order; each a font resource
// (held untyped: a font names other fonts).
using FontFallbacks = std::vector<std::optional<kelvane_resource::UntypedResource>>;

// The page size the toolkit uses unless told otherwise.
inline constexpr std::uint32_t default_page_size = 1024;
// The bytes of glyph pages a font keeps over all its heights unless told
// otherwise: 64 pages of the default size.
inline constexpr std::size_t default_page_budget = std::size_t(64) << 20;

struct FontError {
    std::string message;
};

// One rasterised glyph, placed on a page of its atlas.
struct FontGlyph {
    bool has_bitmap = false;  // blank glyphs (a space) and glyphs larger than a page have none
    glm::vec2 offset{0.0f};   // the bitmap's top-left corner from the pen point on the baseline
    glm::vec2 size{0.0f};     // pixels
    UiRect tex_coords;        // on the page, 0..1
    std::uint32_t page = 0;
};

// Vertical measures of the face at one height, in pixels.
struct FontMetrics {
    float ascender = 0.0f;   // above the baseline
    float descender = 0.0f;  // below the baseline, negative
    float line_height() const { return ascender - descender; }
};

// One character's glyph after shaping.
struct ShapedGlyph {
    std::uint32_t glyph_index = 0;
    float advance = 0.0f;    // pixels along the line
    glm::vec2 offset{0.0f};  // shaping's displacement from the pen point
};

class PagePacker;

// The glyphs of one height.
struct FontAtlas {
    FontAtlas();
    FontAtlas(FontAtlas&&) noexcept;
    FontAtlas& operator=(FontAtlas&&) noexcept;
    ~FontAtlas();

    std::vector<UiFontPage> pages;
    std::vector<std::unique_ptr<PagePacker>> packers;     // one per page
    std::unordered_map<std::uint64_t, FontGlyph> glyphs;  // (glyph index, dilation bits)
    // Names this atlas among all the font ever made: a height made again
    // after its atlas was released gets a new serial, which is how laid-out
    // text finds that the glyphs it points at are gone.
    std::uint64_t serial = 0;
    std::uint64_t last_use = 0;  // the font's use count when a glyph was last asked of it
};

class Font final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_ui::font::Font";
    static kelvane_resource::Uuid data_type_uuid();

    // Reads the face from the bytes of a TrueType or OpenType file.
    // Bytes that are no font give FreeType's reason.
    static std::expected<Font, FontError> from_memory(std::vector<std::uint8_t> bytes,
                                                      std::uint32_t page_size = default_page_size,
                                                      FontFallbacks fallbacks = {});

    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    ~Font() override;

    std::uint32_t page_size() const { return page_size_; }
    // The face's family and style, "DejaVu Sans Mono Bold".
    std::string name() const;

    // The font file's bytes, shared with whatever reads the same face.
    std::shared_ptr<const std::vector<std::uint8_t>> file_bytes() const;

    // Whether the face maps the character to a glyph of its own.
    bool has_glyph(char32_t character) const;
    FontMetrics metrics(float height) const;
    // One glyph per character, in order: characters the face lacks give its
    // missing-glyph box, with that box's advance.
    std::vector<ShapedGlyph> shape(std::span<const char32_t> characters, float height) const;
    // The glyph at this height and dilation (pixels), rasterised and packed
    // on first use.
    const FontGlyph& glyph(std::uint32_t glyph_index, float height, float dilation = 0.0f);

    // Atlases by the bit pattern of their height.
    const std::map<std::uint32_t, FontAtlas>& atlases() const { return atlases_; }
    std::map<std::uint32_t, FontAtlas>& atlases() { return atlases_; }
    FontAtlas* atlas(float height);
    const FontAtlas* atlas(float height) const;
    // How many glyph bitmaps were made so far.
    std::uint64_t glyphs_rasterised() const { return glyphs_rasterised_; }
    // The serial of the height's atlas, 0 when it has none (see FontAtlas).
    std::uint64_t atlas_serial(float height) const;

    // The bytes of pages kept over all heights, and the budget they keep to.
    std::size_t page_bytes() const { return page_bytes_; }
    std::size_t page_budget() const { return page_budget_; }
    void set_page_budget(std::size_t bytes);
    // How many atlases were released to keep to the budget.
    std::uint64_t atlases_released() const { return atlases_released_; }

    FontFallbacks fallbacks;

    std::string debug() const override;
    kelvane_resource::Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    // A font is made from its file; a saved reference names the file, so
    // nothing of the font itself is stored.
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override;
    // The same face and fallbacks with empty atlases.
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;

private:
    struct Native;
    Font(std::unique_ptr<Native> native, std::uint32_t page_size);
    std::unique_ptr<Native> native_;
    std::uint32_t page_size_ = default_page_size;
    // Releases least recently used atlases other than `keep` until `more`
    // bytes fit the budget, or only `keep` is left.
    void make_room(std::uint32_t keep, std::size_t more);

    std::map<std::uint32_t, FontAtlas> atlases_;
    std::uint64_t glyphs_rasterised_ = 0;
    std::size_t page_budget_ = default_page_budget;
    std::size_t page_bytes_ = 0;
    std::uint64_t next_serial_ = 0;
    std::uint64_t use_count_ = 0;
    std::uint64_t atlases_released_ = 0;
};

using FontResource = kelvane_resource::Resource<Font>;

// The bit pattern a height is keyed by.
std::uint32_t height_key(float height);

// Wraps a font into a new embedded resource, already loaded.
FontResource make_font_resource(Font font);

}  // namespace kelvane_ui
