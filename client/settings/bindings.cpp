// The three binding maps the game ships with, and the names the controls
// screen and the on-screen hints give an action's bindings.

#include <algorithm>

#include "client/settings/game_settings.hpp"
#include "client/settings/pad_bind.hpp"

namespace client::settings {
namespace {

const std::string* binding_of(const ActionMap<std::string>& map, Action action) {
    const auto found = map.find(action);
    return found == map.end() ? nullptr : &found->second;
}

std::optional<std::string> pad_label(const ActionMap<std::string>& map, Action action) {
    const std::string* text = binding_of(map, action);
    if (text == nullptr) return std::nullopt;
    const auto bind = PadBind::parse(*text);
    if (!bind) return std::nullopt;
    return bind->label();
}

}  // namespace

ActionMap<std::vector<std::string>> default_binds() {
    ActionMap<std::vector<std::string>> out;
    for (Action action : all_actions()) {
        const auto keys = default_keys(action);
        out.emplace(action, std::vector<std::string>(keys.begin(), keys.end()));
    }
    return out;
}

ActionMap<std::string> default_pad_binds() {
    ActionMap<std::string> out;
    for (Action action : all_actions()) out.emplace(action, std::string(default_pad_bind(action)));
    return out;
}

ActionMap<std::string> default_wheel_binds() {
    ActionMap<std::string> out;
    for (Action action : all_actions()) out.emplace(action, std::string(default_wheel_bind(action)));
    return out;
}

std::string GameSettings::key_label(Action action) const {
    const auto found = binds.find(action);
    if (found == binds.end() || found->second.empty()) return "unbound";
    return settings::key_label(found->second.front());
}

std::string GameSettings::slot_label(Action action, std::size_t slot) const {
    std::optional<std::string> label;
    if (slot < 2) {
        const auto found = binds.find(action);
        if (found != binds.end() && slot < found->second.size())
            label = settings::key_label(found->second[slot]);
    } else if (slot == 2) {
        label = pad_label(pad_binds, action);
    } else if (slot == 3) {
        label = pad_label(wheel_binds, action);
    }
    return label.value_or("-");
}

std::string GameSettings::hint_label(Action action, InputKind kind) const {
    std::optional<std::string> label;
    if (kind == InputKind::gamepad) label = pad_label(pad_binds, action);
    if (kind == InputKind::wheel) label = pad_label(wheel_binds, action);
    return label ? *label : key_label(action);
}

std::vector<std::string> GameSettings::wheel_devices() const {
    std::vector<std::string> devices;
    for (const auto& [action, text] : wheel_binds) {
        const auto bind = PadBind::parse(text);
        if (bind && bind->device && !bind->device->empty()) devices.push_back(*bind->device);
    }
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    return devices;
}

}  // namespace client::settings
