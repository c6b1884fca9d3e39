#include "client/input/menu/rebind.hpp"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "client/settings/pad_bind.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"

namespace client::input::menu::rebind {

namespace {

using client::settings::PadBind;
using client::settings::PadControl;

// "Throttle took that key from brake / reverse." or "... from 3 other
// actions."; empty when nobody lost it.
common::OwnText took_from(Action winner, const std::vector<Action>& losers, const common::OwnText& what) {
    const common::OwnText& label = ::client::menu::action_label(winner);
    if (losers.empty()) return {};
    if (losers.size() == 1)
        return common::OwnText::format("{} took that {} from {}.", label, what,
                                       ::client::menu::action_label(losers[0]).ascii_lower());
    return common::OwnText::format("{} took that {} from {} other actions.", label, what, losers.size());
}

// One direction of an axis.
bool one_side(const PadBind& bind) {
    return bind.is_axis() && bind.sign != PadBind::Sign::none;
}

// The same control of the same device: a gamepad's two sticks are two
// controls, the two sides of one axis are two bindings.
bool same_control(const PadBind& a, const PadBind& b) {
    if (a.kind != b.kind) return false;
    const bool named = a.kind == PadBind::Kind::named_button || a.kind == PadBind::Kind::named_axis;
    if (named ? a.named != b.named : a.code != b.code) return false;
    if (a.device != b.device) return false;
    return !(one_side(a) && one_side(b)) || a.sign == b.sign;
}

bool is_start(const PadBind& bind) {
    return bind.kind == PadBind::Kind::named_button && bind.named == PadControl::Start;
}

std::optional<Action> other_steering(Action action) {
    if (action == Action::SteerLeft) return Action::SteerRight;
    if (action == Action::SteerRight) return Action::SteerLeft;
    return std::nullopt;
}

}  // namespace

Rebound bind_key(GameSettings& settings, std::string_view key, std::uint8_t slot, Action action) {
    if (slot >= KEY_SLOTS)
        common::panic(fmt::format("key slot {} does not exist: an action holds {} keys", slot, KEY_SLOTS));
    std::vector<Action> losers;
    for (auto& [holder, keys] : settings.binds) {
        const auto gone = std::ranges::remove(keys, key);
        if (gone.empty()) continue;
        keys.erase(gone.begin(), gone.end());
        if (holder != action) losers.push_back(holder);
    }
    std::vector<std::string>& keys = settings.binds[action];
    if (slot < keys.size()) {
        keys[slot] = std::string(key);
    } else {
        keys.emplace_back(key);
    }
    return {.changed = true, .notice = took_from(action, losers, "key")};
}

Rebound clear_binding(GameSettings& settings, std::uint8_t slot, Action action) {
    if (slot < KEY_SLOTS) {
        std::vector<std::string>& keys = settings.binds[action];
        if (slot >= keys.size()) return {};
        keys.erase(keys.begin() + slot);
        return {.changed = true, .notice = std::nullopt};
    }
    // The menu's own button opens the menu from every pad and wheel.
    if (action == Action::Menu) return {};
    std::string& text = (slot == PAD_SLOT ? settings.pad_binds : settings.wheel_binds)[action];
    if (text.empty()) return {};
    text.clear();
    return {.changed = true, .notice = std::nullopt};
}

Rebound bind_control(GameSettings& settings, std::string_view text, bool wheel, Action action) {
    const std::optional<PadBind> bind = PadBind::parse(text);
    if (!bind)
        common::panic(
            fmt::format("the controls screen captured a gamepad binding that does not read back: {}", text));
    if (action == Action::Menu || is_start(*bind))
        return {.changed = false, .notice = common::OwnText("That button belongs to the menu.")};

    std::vector<std::pair<Action, PadBind>> placed{{action, *bind}};
    if (const auto other = other_steering(action); other && one_side(*bind)) {
        PadBind mirrored = *bind;
        mirrored.sign = bind->sign == PadBind::Sign::plus ? PadBind::Sign::minus : PadBind::Sign::plus;
        placed.emplace_back(*other, mirrored);
    }
    const auto placing = [&](Action a) {
        return std::ranges::any_of(placed, [a](const auto& p) { return p.first == a; });
    };

    auto& map = wheel ? settings.wheel_binds : settings.pad_binds;
    std::vector<Action> losers;
    for (auto& [holder, held] : map) {
        const std::optional<PadBind> existing = PadBind::parse(held);
        if (!existing) continue;
        const bool conflict =
            std::ranges::any_of(placed, [&](const auto& p) { return same_control(*existing, p.second); });
        if (!conflict) continue;
        held.clear();
        if (!placing(holder) && std::ranges::find(losers, holder) == losers.end()) losers.push_back(holder);
    }
    for (const auto& [a, b] : placed) map[a] = b.text();
    return {.changed = true, .notice = took_from(action, losers, "control")};
}

Rebound reset_binds(GameSettings& settings) {
    for (const Action action : client::settings::all_actions()) {
        const auto keys = client::settings::default_keys(action);
        settings.binds[action] = std::vector<std::string>(keys.begin(), keys.end());
        settings.pad_binds[action] = std::string(client::settings::default_pad_bind(action));
        settings.wheel_binds[action] = std::string(client::settings::default_wheel_bind(action));
    }
    return {.changed = true, .notice = common::OwnText("Every key and button is back to the one the game ships with.")};
}

std::optional<Rebound> carry_out(GameSettings& settings, const ::client::menu::MenuAction& action) {
    namespace act = ::client::menu::act;
    if (const auto* a = std::get_if<act::BindKey>(&action))
        return bind_key(settings, a->key, a->slot, a->action);
    if (const auto* a = std::get_if<act::ClearBinding>(&action))
        return clear_binding(settings, a->slot, a->action);
    if (const auto* a = std::get_if<act::BindPad>(&action))
        return bind_control(settings, a->binding, a->slot == WHEEL_SLOT, a->action);
    if (std::holds_alternative<act::ResetBinds>(action)) return reset_binds(settings);
    return std::nullopt;
}

}  // namespace client::input::menu::rebind
