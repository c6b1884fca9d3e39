#include "kelvane-impl/scene/tilemap/brush.hpp"

#include <fmt/format.h>

#include "kelvane-core/io/path.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/tilemap/data.hpp"
#include "kelvane-impl/scene/tilemap/tileset_loader.hpp"

namespace kelvane_impl::scene::tilemap::brush {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

VisitResult TileMapBrushPage::visit(std::string_view, Visitor& visitor) {
    auto region = visitor.enter_region("Value");
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = icon.visit("Icon", visitor); !r) return r;
    return tiles.visit("Tiles", visitor);
}

VisitResult BrushMacroData::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(macro_id, "MacroId", visitor); !r) return r;
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    auto settings_region = visitor.enter_region("Settings");
    if (!settings_region) return kv::fail(std::move(settings_region.error()));
    std::uint8_t is_some = settings.has_value() ? 1 : 0;
    if (auto r = kv::visit(is_some, "IsSome", visitor); !r) return r;
    if (!visitor.is_reading()) return is_some != 0 ? settings->visit("Data", visitor) : VisitResult{};
    if (is_some == 0) {
        settings.reset();
        return {};
    }
    // A fresh handle: a reference read into the old one would retarget every
    // holder that shares it.
    kelvane_resource::UntypedResource read{kelvane_resource::ResourceHeader{}};
    if (auto r = read.visit("Data", visitor); !r) return r;
    settings = std::move(read);
    return {};
}

VisitResult BrushMacroInstanceList::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return {};
    auto count = static_cast<std::uint32_t>(instances.size());
    if (!kv::visit(count, "Count", visitor)) return {};
    if (!visitor.is_reading()) {
        for (std::size_t k = 0; k < instances.size(); ++k) {
            if (!instances[k].visit(std::to_string(k), visitor)) return {};
        }
        return {};
    }
    instances.clear();
    for (std::uint32_t k = 0; k < count; ++k) {
        BrushMacroData instance;
        if (auto r = instance.visit(std::to_string(k), visitor); !r) {
            Log::writeln(MessageKind::Error,
                         "Failed to load brush tool data due to: " + r.error().to_string());
            continue;
        }
        instances.push_back(std::move(instance));
    }
    return {};
}

kelvane_resource::Uuid TileMapBrush::data_type_uuid() {
    static const kelvane_resource::Uuid uuid =
        *kelvane_resource::Uuid::parse("23ed39da-cb01-4181-a058-94dc77ecb4b2");
    return uuid;
}

VisitResult TileMapBrush::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(tile_set, "TileSet", visitor); !r) return r;
    if (auto r = pages.visit("Pages", visitor); !r) return r;
    return macros.visit("Macros", visitor);
}

std::expected<void, std::string> TileMapBrush::save(const std::filesystem::path& path) {
    kv::Visitor writer;
    if (auto r = visit("TileMapBrush", writer); !r) return std::unexpected(r.error().to_string());
    if (auto r = writer.save_ascii_to_file(path); !r) return std::unexpected(r.error().to_string());
    return {};
}

std::string TileMapBrush::debug() const {
    namespace reflect = kelvane_core::reflect;
    return fmt::format(
        "TileMapBrush {{ tile_set: {}, pages: {} pages, macros: {}, change_flag: ChangeFlag({}) }}",
        reflect::Ref::of(tile_set).debug_text(), pages.size(), reflect::Ref::of(macros).debug_text(),
        change_flag.changed);
}

std::unique_ptr<kelvane_resource::ResourceData> TileMapBrush::try_clone_box() const {
    return std::make_unique<TileMapBrush>(*this);
}

bool TileMapBrushLoader::is_native_extension(std::string_view extension) const {
    return kelvane_core::io::cmp_strings_case_insensitive(extension, "tile_map_brush");
}

kelvane_resource::Uuid TileMapBrushLoader::data_type_uuid() const {
    return TileMapBrush::data_type_uuid();
}

kelvane_resource::Task<kelvane_resource::LoadResult> TileMapBrushLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto brush = std::make_unique<TileMapBrush>();
    if (auto read = co_await tileset::read_tile_file(manager_, std::move(path), std::move(io), *brush,
                                                     "TileMapBrush");
        !read)
        co_return std::unexpected(tileset::into_load_error(std::move(read.error())));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(std::move(brush));
}

kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> TileMapBrushLoader::convert(
    std::filesystem::path source, std::filesystem::path destination,
    std::shared_ptr<kelvane_resource::ResourceIo> io) {
    return tileset::convert_tile_file(std::move(source), std::move(destination), std::move(io),
                                      "tile_map_brush");
}

void register_constructors(kelvane_resource::ResourceConstructorContainer& constructors) {
    constructors.add<TileMapBrush>();
    constructors.add<data::TileMapData>();
}

void register_tile_map_resources(kelvane_resource::ResourceManager& manager) {
    auto state = manager.state();
    state->add_loader(std::make_shared<TileMapBrushLoader>(manager));
    register_constructors(*state->constructors()->safe_lock());
}

}  // namespace kelvane_impl::scene::tilemap::brush
