#pragma once
// A style: named looks (brushes, colours, sizes, strokes) that panels and
// menus take their widgets' looks from, so that one file restyles them all.
// Two are built in, "Default Style" (light text on dark glass) and "Light
// Style" (dark text on light panels); others are ".style" files in the
// toolkit's visitor form (root region "Style"). Entries keep the order they
// were set in, so a saved style reads the same every time.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvane-resource/builtin.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-ui/draw/brush.hpp"
#include "kelvane-ui/draw/rect.hpp"

namespace kelvane_ui {

using StyleValue = std::variant<float, Color, Brush, Thickness>;

struct StyleEntry {
    std::string name;
    StyleValue value;
};

class Style final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_ui::style::Style";
    static kelvane_resource::Uuid data_type_uuid();

    // The value under the name when it holds a T.
    template <class T>
    std::optional<T> get(std::string_view name) const {
        for (const auto& e : entries) {
            if (e.name == name) {
                if (const T* v = std::get_if<T>(&e.value)) return *v;
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    // Replaces the value under the name, or appends it.
    void set(std::string_view name, StyleValue value);

    std::vector<StyleEntry> entries;

    std::string debug() const override;
    kelvane_resource::Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override;
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override {
        return std::make_unique<Style>(*this);
    }
};

using StyleResource = kelvane_resource::Resource<Style>;
using BuiltInStyle = kelvane_resource::BuiltInResource<Style>;

const BuiltInStyle& default_style();  // "Default Style"
const BuiltInStyle& light_style();    // "Light Style"

// Reads a style from the bytes of a ".style" file.
std::expected<Style, std::string> read_style(std::span<const std::uint8_t> bytes);

class StyleLoader final : public kelvane_resource::ResourceLoader {
public:
    std::vector<std::string> extensions() const override { return {"style"}; }
    kelvane_resource::Uuid data_type_uuid() const override { return Style::data_type_uuid(); }
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
};

// The loader, the constructor and the two built-in styles.
void register_styles(kelvane_resource::ResourceManager& manager);

}  // namespace kelvane_ui
