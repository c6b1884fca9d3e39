#pragma once
// The engine's user interfaces: a list of the UI toolkit's interfaces with
// what drawing each needs (empty slots allowed, kept in place so that an
// interface's slot stays its own), lent to plug-ins and scripts every call.
// The event loop hands each live interface, in slot order, the window's
// input in the toolkit's form; the frame draws them after the scenes.
//
//   std::size_t slot = context.user_interfaces.add(kelvane_ui::UserInterface({1280, 720}));
//   context.user_interfaces.at(slot)->render_mode = UiRenderMode::OnChanges;

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "kelvane-resource/untyped.hpp"
#include "kelvane-texture/texture.hpp"
#include "kelvane-ui/draw/command.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace kelvane_impl::engine {

enum class UiRenderMode : std::uint8_t {
    EveryFrame,
    // Drawn again only when `needs_render` is set; its render texture keeps
    // the last picture meanwhile.
    OnChanges,
};

struct EngineUserInterface {
    explicit EngineUserInterface(kelvane_ui::UserInterface interface) : ui(std::move(interface)) {}

    kelvane_ui::UserInterface ui;
    UiRenderMode render_mode = UiRenderMode::EveryFrame;
    bool needs_render = true;
    // Drawn into this texture instead of over the window.
    std::optional<kelvane_resource::Resource<kelvane_texture::Texture>> render_target;
    // The elapsed time of its drawing context, stamped by every frame.
    float elapsed_time = 0.0f;  // s
    // What the last frame painted.
    kelvane_ui::UiDrawList drawing;
};

class UserInterfaceContainer {
public:
    // The slot it went into (a free one first).
    std::size_t add(kelvane_ui::UserInterface ui) {
        auto entry = std::make_unique<EngineUserInterface>(std::move(ui));
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (slots_[slot] == nullptr) {
                slots_[slot] = std::move(entry);
                return slot;
            }
        }
        slots_.push_back(std::move(entry));
        return slots_.size() - 1;
    }
    void remove(std::size_t slot) {
        if (slot < slots_.size()) slots_[slot].reset();
    }
    // Null for an empty or unknown slot.
    EngineUserInterface* at(std::size_t slot) { return slot < slots_.size() ? slots_[slot].get() : nullptr; }
    std::size_t slot_count() const { return slots_.size(); }

    // Every live interface in slot order.
    template <class F>
    void for_each(F&& visit) {
        for (auto& slot : slots_)
            if (slot != nullptr) visit(*slot);
    }

private:
    std::vector<std::unique_ptr<EngineUserInterface>> slots_;
};

}  // namespace kelvane_impl::engine
