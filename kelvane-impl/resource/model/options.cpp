#include "kelvane-impl/resource/model/options.hpp"

#include <array>

#include "common/text.hpp"
#include "common/utf8.hpp"

namespace kelvane_impl::resource::model {

namespace ron = kelvane_core::ron;

namespace {

constexpr std::array<std::string_view, 4> variant_names = {"MaterialsDirectory", "RecursiveUp",
                                                           "WorkingDirectory", "UsePathDirectly"};

ron::Result<MaterialSearchOptions> read_search(ron::Reader& reader) {
    auto variant = reader.read_variant("MaterialSearchOptions", variant_names);
    if (!variant) return std::unexpected(std::move(variant.error()));
    switch (*variant) {
        case 0: {
            search::MaterialsDirectory out;
            auto read = reader.read_newtype([&]() -> ron::Result<void> {
                return ron::then(reader.read_string(), [&](std::string s) { out.directory = std::move(s); });
            });
            if (!read) return std::unexpected(std::move(read.error()));
            return out;
        }
        case 1:
            return search::RecursiveUp{};
        case 2:
            return search::WorkingDirectory{};
        default:
            return search::UsePathDirectly{};
    }
}

}  // namespace

std::string debug_text(const MaterialSearchOptions& options) {
    if (const auto* directory = std::get_if<search::MaterialsDirectory>(&options))
        return "MaterialsDirectory(" + common::debug_quoted(directory->directory.string()) + ")";
    return std::string(variant_names[options.index()]);
}

std::string debug_text(const ModelImportOptions& options) {
    return "ModelImportOptions { material_search_options: " + debug_text(options.material_search_options) +
           " }";
}

ron::Result<ModelImportOptions> ModelImportOptions::read_ron(ron::Reader& reader) {
    static constexpr ron::FieldSpec fields[] = {{"material_search_options", false}};
    ModelImportOptions out;
    auto read = reader.read_struct(type_name, fields, [&](std::size_t) -> ron::Result<void> {
        return ron::then(read_search(reader), [&](MaterialSearchOptions value) {
            out.material_search_options = std::move(value);
        });
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
}

ron::Result<void> ModelImportOptions::write_ron(ron::Writer& writer) const {
    if (auto r = writer.begin_struct(); !r) return r;
    writer.field("material_search_options");
    if (const auto* directory = std::get_if<search::MaterialsDirectory>(&material_search_options)) {
        const std::string text = directory->directory.string();
        if (!common::is_utf8(text))
            return std::unexpected(ron::Error{{}, {}, "path contains invalid UTF-8 characters"});
        writer.begin_newtype("MaterialsDirectory");
        if (auto r = writer.string(text); !r) return r;
        writer.end_newtype();
    } else {
        writer.identifier(variant_names[material_search_options.index()]);
    }
    writer.end_value();
    writer.end_struct();
    return {};
}

}  // namespace kelvane_impl::resource::model
