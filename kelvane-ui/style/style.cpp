#include "kelvane-ui/style/style.hpp"

#include <fmt/format.h>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-ui/draw/saved.hpp"

namespace kv = kelvane_core::visitor;

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_ui::StyleEntry> {
    static VisitResult visit(kelvane_ui::StyleEntry& value, std::string_view name, Visitor& v) {
        auto region = v.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        if (auto r = visitor::visit(value.name, "Name", v); !r) return r;
        return visit_variant(value.value, "StyleValue", "Value", v);
    }
};

}  // namespace kelvane_core::visitor

namespace kelvane_ui {

kelvane_resource::Uuid Style::data_type_uuid() {
    static const auto uuid = *kelvane_resource::Uuid::parse("38a63b49-d765-4c01-8fb5-202cc43d607e");
    return uuid;
}

void Style::set(std::string_view name, StyleValue value) {
    for (auto& e : entries) {
        if (e.name == name) {
            e.value = std::move(value);
            return;
        }
    }
    entries.push_back(StyleEntry{std::string(name), std::move(value)});
}

std::string Style::debug() const {
    return fmt::format("Style {{ entries: {} }}", entries.size());
}

kv::VisitResult Style::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return kv::visit(entries, "Entries", visitor);
}

namespace {

// The looks every style names; panels ask for these.
Style make_style(Color text, Color background, Color panel, Color accent) {
    Style s;
    s.set("Brush.Text", solid(text));
    s.set("Brush.Background", solid(background));
    s.set("Brush.Panel", solid(panel));
    s.set("Brush.Accent", solid(accent));
    s.set("Brush.Stroke", solid(accent));
    s.set("Thickness.Stroke", Thickness::uniform(1.0f));
    s.set("Float.CornerRadius", 2.0f);
    s.set("Float.FontSize", 14.0f);
    return s;
}

BuiltInStyle built_in(std::string_view id, std::string_view uuid, Style style) {
    return BuiltInStyle{
        std::filesystem::path(std::string(id)), std::nullopt,
        StyleResource(kelvane_resource::UntypedResource(kelvane_resource::ResourceHeader{
            *kelvane_resource::Uuid::parse(uuid), kelvane_resource::ResourceKind::External,
            kelvane_resource::ResourceState::ok(std::make_unique<Style>(std::move(style)))}))};
}

}  // namespace

const BuiltInStyle& default_style() {
    static const auto value = built_in("Default Style", "6f2d9a40-7c1b-4e8a-b3d5-1a9e0c4f7b21",
                                       make_style(Color{238, 238, 238, 255}, Color{43, 47, 43, 218},
                                                  Color{60, 64, 60, 255}, Color{156, 242, 58, 255}));
    return value;
}

const BuiltInStyle& light_style() {
    static const auto value = built_in("Light Style", "6f2d9a40-7c1b-4e8a-b3d5-1a9e0c4f7b22",
                                       make_style(Color{20, 22, 20, 255}, Color{238, 238, 238, 230},
                                                  Color{210, 214, 210, 255}, Color{40, 120, 30, 255}));
    return value;
}

std::expected<Style, std::string> read_style(std::span<const std::uint8_t> bytes) {
    auto visitor = kv::Visitor::load_from_memory(bytes);
    if (!visitor) return std::unexpected(visitor.error().to_string());
    Style style;
    if (auto r = style.visit("Style", *visitor); !r) return std::unexpected(r.error().to_string());
    return style;
}

kelvane_resource::Task<kelvane_resource::LoadResult> StyleLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto bytes = co_await io->load_file(path);
    if (!bytes) co_return std::unexpected(kelvane_resource::LoadError::text(bytes.error().to_string()));
    auto style = read_style(*bytes);
    if (!style) co_return std::unexpected(kelvane_resource::LoadError::text(style.error()));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(std::make_unique<Style>(std::move(*style)));
}

void register_styles(kelvane_resource::ResourceManager& manager) {
    auto state = manager.state();
    state->add_loader(std::make_shared<StyleLoader>());
    state->constructors()->safe_lock()->add<Style>();
    state->register_built_in(default_style());
    state->register_built_in(light_style());
}

}  // namespace kelvane_ui
