#pragma once
// The engine's user interfaces: a pool of the UI toolkit's interfaces with
// what drawing each needs, named by generational handles (a handle kept past
// its interface's removal never reaches the one that takes its place), lent
// to plug-ins and scripts every call. The event loop hands each live
// interface, in pool order, the window's input in the toolkit's form; every
// step pumps their messages through the plug-ins; the frame draws them after
// the scenes.
//
//   UserInterfaceHandle hud = context.user_interfaces.add(kelvane_ui::UserInterface({1280, 720}));
//   context.user_interfaces.at(hud)->render_mode = UiRenderMode::OnChanges;

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-impl/engine/user_interface_handle.hpp"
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

// Each interface is kept boxed: its widgets stay where they are while the
// pool grows, and the pool moves a pointer, not a widget tree.
class BoxedUserInterface {
public:
    using Object = std::unique_ptr<EngineUserInterface>;

    BoxedUserInterface() = default;
    explicit BoxedUserInterface(Object object) : object_(std::move(object)) {}

    bool is_some() const { return object_ != nullptr; }
    EngineUserInterface* get() { return object_.get(); }
    const EngineUserInterface* get() const { return object_.get(); }
    std::optional<Object> take() {
        if (object_ == nullptr) return std::nullopt;
        return std::exchange(object_, nullptr);
    }
    std::optional<Object> replace(Object object) {
        Object previous = std::exchange(object_, std::move(object));
        if (previous == nullptr) return std::nullopt;
        return previous;
    }

private:
    Object object_;
};

class UserInterfaceContainer {
public:
    UserInterfaceHandle add(kelvane_ui::UserInterface ui) {
        return pool_.spawn(std::make_unique<EngineUserInterface>(std::move(ui)));
    }
    // Removing a handle that names nothing does nothing.
    void remove(UserInterfaceHandle handle) {
        if (pool_.try_borrow(handle)) pool_.free(handle);
    }
    // Null for a handle that names no live interface.
    EngineUserInterface* at(UserInterfaceHandle handle) {
        auto found = pool_.try_borrow_mut(handle);
        return found ? *found : nullptr;
    }
    bool is_valid_handle(UserInterfaceHandle handle) const { return pool_.try_borrow(handle).has_value(); }
    std::uint32_t alive_count() const { return pool_.alive_count(); }

    // The handles of the live interfaces, in pool order.
    std::vector<UserInterfaceHandle> handles() const {
        std::vector<UserInterfaceHandle> live;
        live.reserve(4);
        for (auto [handle, entry] : pool_.pairs()) live.push_back(handle);
        return live;
    }

    // Every live interface in pool order.
    template <class F>
    void for_each(F&& visit) {
        for (auto [handle, entry] : pool_.pairs()) visit(entry);
    }

private:
    kelvane_core::pool::Pool<EngineUserInterface, BoxedUserInterface> pool_;
};

}  // namespace kelvane_impl::engine
