#include "kelvane-impl/engine/plugin.hpp"

#include "common/panic.hpp"
#include "kelvane-impl/engine/hotreload.hpp"

namespace kelvane_impl::engine {

GameResult Plugin::init(std::optional<std::string_view>, PluginContext&) {
    return {};
}
GameResult Plugin::on_deinit(PluginContext&) {
    return {};
}
GameResult Plugin::update(PluginContext&) {
    return {};
}
GameResult Plugin::post_update(PluginContext&) {
    return {};
}
GameResult Plugin::on_os_event(const OsEvent&, PluginContext&) {
    return {};
}
GameResult Plugin::on_graphics_context_initialized(PluginContext&) {
    return {};
}
GameResult Plugin::before_rendering(PluginContext&) {
    return {};
}
GameResult Plugin::on_graphics_context_destroyed(PluginContext&) {
    return {};
}
GameResult Plugin::on_ui_message(PluginContext&, const kelvane_ui::UiMessage&, UserInterfaceHandle) {
    return {};
}
bool Plugin::on_game_error(PluginContext&, const GameError&) {
    return false;
}
std::string_view Plugin::assembly_name() const {
    return {};
}
kelvane_core::reflect::TypeId Plugin::type_id() const {
    return {};
}
GameResult Plugin::register_types(PluginRegistrationContext&) {
    return {};
}
kelvane_core::visitor::VisitResult Plugin::visit(std::string_view name,
                                                 kelvane_core::visitor::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kelvane_core::visitor::fail(std::move(region.error()));
    return {};
}
GameResult Plugin::on_loaded(PluginContext&) {
    return {};
}

PluginContainer::PluginContainer(std::unique_ptr<Plugin> plugin) : static_(std::move(plugin)) {}
PluginContainer::PluginContainer(std::unique_ptr<DynamicPlugin> plugin) : dynamic_(std::move(plugin)) {}
PluginContainer::PluginContainer(PluginContainer&&) noexcept = default;
PluginContainer& PluginContainer::operator=(PluginContainer&&) noexcept = default;
PluginContainer::~PluginContainer() = default;

Plugin* PluginContainer::try_get() {
    if (static_) return static_.get();
    return dynamic_ && dynamic_->is_loaded() ? &dynamic_->loaded_plugin() : nullptr;
}

Plugin& PluginContainer::get() {
    Plugin* plugin = try_get();
    if (plugin == nullptr) common::panic("The dynamic plugin has no loaded library.");
    return *plugin;
}

}  // namespace kelvane_impl::engine
