#include "kelvane-ui/font/builtin.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace kelvane_ui {

namespace {

BuiltInFont built_in(std::string_view id, std::string_view uuid, std::span<const std::uint8_t> bytes) {
    auto font = Font::from_memory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!font) common::panic(fmt::format("The built-in font {} does not read: {}", id, font.error().message));
    return BuiltInFont{std::filesystem::path(std::string(id)),
                       kelvane_resource::DataSource{std::string_view("ttf"), bytes},
                       FontResource(kelvane_resource::UntypedResource(kelvane_resource::ResourceHeader{
                           *kelvane_resource::Uuid::parse(uuid), kelvane_resource::ResourceKind::External,
                           kelvane_resource::ResourceState::ok(std::make_unique<Font>(std::move(*font)))}))};
}

}  // namespace

const BuiltInFont& built_in_font() {
    static const auto value =
        built_in("./built_in_font.ttf", "3a1c6f0e-5d0b-4c1e-9f57-2b7a8e4d1c01", builtin_faces::regular());
    return value;
}

const BuiltInFont& built_in_bold_font() {
    static const auto value =
        built_in("./built_in_bold.ttf", "3a1c6f0e-5d0b-4c1e-9f57-2b7a8e4d1c02", builtin_faces::bold());
    return value;
}

const BuiltInFont& built_in_italic_font() {
    static const auto value =
        built_in("./built_in_italic.ttf", "3a1c6f0e-5d0b-4c1e-9f57-2b7a8e4d1c03", builtin_faces::italic());
    return value;
}

const BuiltInFont& built_in_bold_italic_font() {
    static const auto value =
        built_in("./bold_italic.ttf", "3a1c6f0e-5d0b-4c1e-9f57-2b7a8e4d1c04", builtin_faces::bold_italic());
    return value;
}

kelvane_resource::Task<kelvane_resource::LoadResult> FontLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto bytes = co_await io->load_file(path);
    if (!bytes) co_return std::unexpected(kelvane_resource::LoadError::text(bytes.error().to_string()));
    auto font = Font::from_memory(std::move(*bytes));
    if (!font) co_return std::unexpected(kelvane_resource::LoadError::text(font.error().message));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(std::make_unique<Font>(std::move(*font)));
}

void register_font_constructor(kelvane_resource::ResourceConstructorContainer& constructors) {
    constructors.add_untyped(Font::data_type_uuid(),
                             kelvane_resource::ResourceDataConstructor{
                                 std::string(Font::type_path), [] {
                                     auto font = Font::from_memory(std::vector<std::uint8_t>(
                                         builtin_faces::regular().begin(), builtin_faces::regular().end()));
                                     return std::unique_ptr<kelvane_resource::ResourceData>(
                                         std::make_unique<Font>(std::move(*font)));
                                 }});
}

void register_built_in_fonts(kelvane_resource::BuiltInResourcesContainer& container) {
    container.add(built_in_font());
    container.add(built_in_bold_font());
    container.add(built_in_italic_font());
    container.add(built_in_bold_italic_font());
}

void register_fonts(kelvane_resource::ResourceManager& manager) {
    auto state = manager.state();
    state->add_loader(std::make_shared<FontLoader>());
    register_font_constructor(*state->constructors()->safe_lock());
    register_built_in_fonts(state->built_in_resources);
}

}  // namespace kelvane_ui
