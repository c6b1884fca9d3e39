#include "kelvane-ui/widget/resource.hpp"

#include <fmt/format.h>

#include "kelvane-core/visitor/visitor.hpp"

namespace kelvane_ui {

namespace kv = kelvane_core::visitor;

kelvane_resource::Uuid UserInterfaceData::data_type_uuid() {
    static const auto uuid = *kelvane_resource::Uuid::parse("0d065c93-ef9c-4dd2-9fe7-e2b33c1a21b6");
    return uuid;
}

std::string UserInterfaceData::debug() const {
    return fmt::format("UserInterface {{ screen_size: [{}, {}] }}", ui.screen_size().x, ui.screen_size().y);
}

std::expected<UserInterface, std::string> read_user_interface(
    std::span<const std::uint8_t> bytes, const kelvane_resource::ResourceManager& manager,
    const std::shared_ptr<WidgetConstructorContainer>& constructors) {
    auto visitor = kv::Visitor::load_from_memory(bytes);
    if (!visitor) return std::unexpected(visitor.error().to_string());
    visitor->blackboard.register_object(std::make_shared<kelvane_resource::ResourceManager>(manager));
    if (constructors) visitor->blackboard.register_object(constructors);
    UserInterface ui(glm::vec2(100.0f, 100.0f));
    if (auto r = ui.visit("UserInterface", *visitor); !r) return std::unexpected(r.error().to_string());
    return ui;
}

kelvane_resource::Task<kelvane_resource::LoadResult> UserInterfaceLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    kelvane_resource::ResourceManager manager = manager_;
    std::shared_ptr<WidgetConstructorContainer> constructors = constructors_;
    auto bytes = co_await io->load_file(path);
    if (!bytes) co_return std::unexpected(kelvane_resource::LoadError::text(bytes.error().to_string()));
    auto ui = read_user_interface(*bytes, manager, constructors);
    if (!ui) co_return std::unexpected(kelvane_resource::LoadError::text(ui.error()));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(
        std::make_unique<UserInterfaceData>(std::move(*ui)));
}

void register_user_interfaces(kelvane_resource::ResourceManager& manager,
                              std::shared_ptr<WidgetConstructorContainer> constructors) {
    if (!constructors) constructors = make_widget_constructors();
    auto state = manager.state();
    state->add_loader(std::make_shared<UserInterfaceLoader>(manager, std::move(constructors)));
    state->constructors()->safe_lock()->add<UserInterfaceData>();
}

}  // namespace kelvane_ui
