#include "kelvane-impl/engine/error.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace kelvane_impl::engine {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string SceneLookupError::display() const {
    return std::visit(Overloaded{
                          [](const scene_lookup::PoolAccess& e) { return e.error.text(); },
                          [](const scene_lookup::NoScript& e) {
                              return fmt::format("There's no script {} on the scene node {}",
                                                 e.script_type_name, e.node.to_string());
                          },
                          [](const scene_lookup::NoScriptComponent& e) {
                              return fmt::format("There's no script component {} on the scene node {}",
                                                 e.script_type_name, e.node.to_string());
                          },
                          [](const scene_lookup::NoNodeWithId& e) {
                              return fmt::format("There's no scene node with {} id!",
                                                 scene::base::debug_text(e.id));
                          },
                      },
                      value);
}

std::string GameErrorKind::display() const {
    return std::visit(
        Overloaded{
            [](const SceneLookupError& e) { return e.display(); },
            [](const kelvane_core::pool::PoolError& e) { return e.text(); },
            [](const game_error::Boxed& e) { return e.error ? e.error->to_string() : std::string(); },
            [](const kelvane_core::visitor::VisitError& e) { return e.to_string(); },
            [](const kelvane_resource::LoadError& e) { return e.display(); },
            [](const kelvane_core::dyntype::DynTypeError& e) { return e.to_string(); },
            [](const game_error::Message& e) { return e.text; },
            [](const kelvane_graphics::FrameworkError& e) { return e.to_string(); },
        },
        value);
}

std::string GameError::display() const {
    if (backtrace) return kind.display() + "\nBacktrace:\n" + *backtrace;
    return kind.display() +
           "\nBacktrace is unavailable, call `enable_backtrace_capture(true)` to enable backtrace capture. "
           "Keep in mind that it may be very slow!";
}

std::string EngineError::debug(bool pretty) const {
    const auto [name, payload] = std::visit(
        Overloaded{
            [](const engine_error::Sound& e) {
                return std::pair<std::string_view, std::string>("Sound", e.error.debug());
            },
            [](const engine_error::Renderer& e) {
                return std::pair<std::string_view, std::string>("Renderer", e.error.debug());
            },
            [](const engine_error::Custom& e) {
                return std::pair<std::string_view, std::string>("Custom", common::debug_quoted(e.text));
            },
        },
        value);
    if (pretty) return fmt::format("{}(\n    {},\n)", name, payload);
    return fmt::format("{}({})", name, payload);
}

}  // namespace kelvane_impl::engine
