#include "kelvane-impl/engine/input_state.hpp"

#include <type_traits>

namespace kelvane_impl::engine {

namespace {

template <class Key>
void record_state(std::map<Key, os_event::ElementState>& states, std::set<Key>& pressed,
                  std::set<Key>& released, const Key& key, os_event::ElementState state) {
    const auto found = states.find(key);
    const bool was_pressed = found != states.end() && found->second == os_event::ElementState::Pressed;
    if (state == os_event::ElementState::Pressed && !was_pressed) pressed.insert(key);
    if (state == os_event::ElementState::Released && was_pressed) released.insert(key);
    states.insert_or_assign(key, state);
}

kelvane_ui::ButtonState ui_state(os_event::ElementState state) {
    return state == os_event::ElementState::Pressed ? kelvane_ui::ButtonState::Pressed
                                                    : kelvane_ui::ButtonState::Released;
}

glm::vec2 narrowed(glm::dvec2 value) {
    return {static_cast<float>(value.x), static_cast<float>(value.y)};
}

}  // namespace

void InputState::record(const OsEvent& event) {
    if (const auto* window = std::get_if<os_event::Window>(&event.kind)) {
        if (const auto* key = std::get_if<os_event::KeyboardInput>(&window->event)) {
            record_state(keys, keys_pressed, keys_released, key->key, key->state);
        } else if (const auto* cursor = std::get_if<os_event::CursorMoved>(&window->event)) {
            mouse_position = narrowed(cursor->position);
        }
    } else if (const auto* device = std::get_if<os_event::Device>(&event.kind)) {
        if (const auto* motion = std::get_if<os_event::MouseMotion>(&device->event)) {
            mouse_motion = narrowed(motion->delta);
        } else if (const auto* button = std::get_if<os_event::Button>(&device->event)) {
            record_state(mouse_buttons, mouse_buttons_pressed, mouse_buttons_released, button->button,
                         button->state);
        }
    }
}

void InputState::reset_per_step() {
    mouse_motion = glm::vec2(0.0f);
    keys_pressed.clear();
    keys_released.clear();
}

std::optional<kelvane_ui::OsEvent> translate_for_user_interfaces(const os_event::WindowEventKind& event) {
    namespace ui = kelvane_ui::os_event;
    return std::visit(
        [](const auto& e) -> std::optional<kelvane_ui::OsEvent> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, os_event::KeyboardInput>) {
                const auto* known = std::get_if<os_event::KeyCode>(&e.key);
                if (known == nullptr) return std::nullopt;
                return ui::KeyboardInput{kelvane_ui::KeyCode{known->name}, ui_state(e.state), e.text};
            } else if constexpr (std::is_same_v<E, os_event::ModifiersChanged>) {
                return ui::KeyboardModifiers{e.alt, e.shift, e.control, e.super};
            } else if constexpr (std::is_same_v<E, os_event::CursorMoved>) {
                return ui::CursorMoved{narrowed(e.position)};
            } else if constexpr (std::is_same_v<E, os_event::MouseWheel>) {
                if (const auto* lines = std::get_if<os_event::LineDelta>(&e.delta))
                    return ui::MouseWheel{{lines->x, lines->y}};
                const auto& pixels = std::get<os_event::PixelDelta>(e.delta);
                return ui::MouseWheel{narrowed({pixels.x, pixels.y})};
            } else if constexpr (std::is_same_v<E, os_event::MouseInput>) {
                return ui::MouseInput{e.button, e.other, ui_state(e.state)};
            } else if constexpr (std::is_same_v<E, os_event::Touch>) {
                return ui::Touch{e.phase, narrowed(e.location), e.force, e.id};
            } else {
                return std::nullopt;
            }
        },
        event);
}

}  // namespace kelvane_impl::engine
