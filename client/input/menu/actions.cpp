#include "client/input/menu/actions.hpp"

#include <array>

#include "client/https/https.hpp"

namespace client::input::menu {

common::OwnText copy_link_notice(const kelvane_ui::ClipboardOutcome& outcome) {
    namespace out = kelvane_ui::clipboard_outcome;
    if (std::holds_alternative<out::NoClipboard>(outcome)) return NO_CLIPBOARD_NOTICE;
    if (std::holds_alternative<out::Failed>(outcome)) return COPY_FAILED_NOTICE;
    return COPIED_NOTICE;
}

std::string_view medal_word(content::Medal medal) {
    static constexpr std::array<std::string_view, 5> words{"no medal", "bronze", "silver", "gold", "author"};
    return medal < words.size() ? words[medal] : words[0];
}

void settle_override(settings::GameSettings& s, HeldOverrides held, settings::Pref pref) {
    using settings::PrefTag;
    const auto settle = [](std::optional<bool>& over, bool& setting) {
        if (over) setting = *std::exchange(over, std::nullopt);
    };
    switch (pref.tag) {
        case PrefTag::Graphics:
            held.pretty_mode.reset();
            return;
        case PrefTag::PrettyMode:
            settle(held.pretty_mode, s.pretty_mode);
            return;
        case PrefTag::CameraShake:
            settle(held.camera_shake, s.camera_shake);
            return;
        case PrefTag::IdleCamera:
            settle(held.idle_camera, s.idle_camera);
            return;
        case PrefTag::Camera:
            if (held.camera) s.camera = *std::exchange(held.camera, std::nullopt);
            return;
        default:
            return;
    }
}

void drop_overrides(HeldOverrides held) {
    held.pretty_mode.reset();
    held.camera_shake.reset();
    held.idle_camera.reset();
    held.camera.reset();
}

::client::menu::neighbours::AccountStatus menu_account(const account::Status& status) {
    namespace neighbours = ::client::menu::neighbours;
    return std::visit(
        []<class S>(const S& s) -> neighbours::AccountStatus {
            if constexpr (std::is_same_v<S, account::status::Checking>) {
                return neighbours::SigningIn{};
            } else if constexpr (std::is_same_v<S, account::status::SignedOut>) {
                return neighbours::SignedOut{};
            } else if constexpr (std::is_same_v<S, account::status::Linking>) {
                return neighbours::WaitingForBrowser{common::ShownText::cut(s.page)};
            } else if constexpr (std::is_same_v<S, account::status::SignedIn>) {
                return neighbours::SignedIn{common::ShownText::cut(s.username)};
            } else {
                return neighbours::SignInFailed{common::ShownText::cut(s.why)};
            }
        },
        status);
}

game::race::modes::Mode room_mode(::client::menu::RoomKind kind) {
    using ::client::menu::RoomKind;
    using game::race::modes::Mode;
    switch (kind) {
        case RoomKind::TimeAttack:
            return Mode::TimeAttack;
        case RoomKind::Rounds:
            return Mode::Rounds;
        case RoomKind::Teams:
            return Mode::Teams;
        case RoomKind::Cup:
            return Mode::Cup;
        case RoomKind::RankedQueue:
        case RoomKind::Match:
            return Mode::Ranked;
    }
    return Mode::TimeAttack;
}

std::string board_run_path(std::string_view track, std::uint32_t place) {
    return "/api/game/ghost?track=" + https::form_encode(track) + "&place=" + std::to_string(place);
}

}  // namespace client::input::menu
