#pragma once
// The toolkit's four built-in fonts, DejaVu Sans in its regular, bold,
// oblique and bold oblique faces, compiled into the program; the font
// loader of "ttf" and "otf" files; and their registration with a resource
// manager. Each built-in is built once on first use, keeps a fixed UUID and
// is found by its id without touching a file.

#include <cstdint>
#include <span>

#include "kelvane-resource/builtin.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-ui/font/font.hpp"

namespace kelvane_ui {

namespace builtin_faces {
std::span<const std::uint8_t> regular();
std::span<const std::uint8_t> bold();
std::span<const std::uint8_t> italic();
std::span<const std::uint8_t> bold_italic();
}  // namespace builtin_faces

using BuiltInFont = kelvane_resource::BuiltInResource<Font>;

const BuiltInFont& built_in_font();              // "./built_in_font.ttf"
const BuiltInFont& built_in_bold_font();         // "./built_in_bold.ttf"
const BuiltInFont& built_in_italic_font();       // "./built_in_italic.ttf"
const BuiltInFont& built_in_bold_italic_font();  // "./bold_italic.ttf"

// Loads "ttf" and "otf" files (any letter case) into fonts with pages of
// the default size; a file that is no font fails with FreeType's reason.
class FontLoader final : public kelvane_resource::ResourceLoader {
public:
    std::vector<std::string> extensions() const override { return {"ttf", "otf"}; }
    kelvane_resource::Uuid data_type_uuid() const override { return Font::data_type_uuid(); }
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
};

// The font constructor (an empty font is the built-in regular face), the
// four built-ins, in the order regular, bold, italic, bold italic.
void register_font_constructor(kelvane_resource::ResourceConstructorContainer& constructors);
void register_built_in_fonts(kelvane_resource::BuiltInResourcesContainer& container);
// The loader, the constructor and the built-ins.
void register_fonts(kelvane_resource::ResourceManager& manager);

}  // namespace kelvane_ui
