// The menu's screens, one descriptor each. The switch has no default and a
// missing case is an error here in every build, so a new `Screen` does not
// compile until it has its name, title, subtitle and parent.
#include <fmt/format.h>

#include "client/menu/menu.hpp"
#include "common/panic.hpp"

namespace client::menu {

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"

ScreenInfo screen_info(Screen screen) {
    switch (screen) {
        case Screen::Root:
            return {"Root", "", "", std::nullopt};
        case Screen::Campaign:
            return {"Campaign", "CAMPAIGN", "", Screen::Root};
        case Screen::Cup:
            return {"Cup", "", "", Screen::Campaign};  // titled by its tier
        case Screen::Track:
            return {"Track", "", "", Screen::Cup};  // titled by the track
        case Screen::Ghosts:
            return {"Ghosts", "RACE A GHOST", "", Screen::Track};
        case Screen::Settings:
            return {"Settings", "SETTINGS", "", Screen::Root};
        case Screen::Picture:
            return {"Picture", "PICTURE", "graphics, camera, ghosts and window", std::nullopt};
        case Screen::RetroTv:
            return {"RetroTv", "RETRO TV", "an old TV look over the whole screen", std::nullopt};
        case Screen::Sound:
            return {"Sound", "SOUND", "volumes, music and the announcer", std::nullopt};
        case Screen::Driving:
            return {"Driving", "DRIVING", "controllers, clutch and handbrake", std::nullopt};
        case Screen::Keyboard:
            return {"Keyboard", "DRIVING: KEYBOARD", "", Screen::Driving};
        case Screen::Gamepad:
            return {"Gamepad", "DRIVING: GAMEPAD", "", Screen::Driving};
        case Screen::Wheel:
            return {"Wheel", "DRIVING: RACING WHEEL", "", Screen::Driving};
        case Screen::WheelSetup:
            return {"WheelSetup", "WHEEL SETUP", "", Screen::Wheel};
        case Screen::Car:
            return {"Car", "CAR", "paint, parts and decals", std::nullopt};
        case Screen::CarSection:
            return {"CarSection", "", "", Screen::Car};  // titled by its section
        case Screen::Decals:
            return {"Decals", "CAR: DECALS", "", Screen::Car};
        case Screen::Decal:
            return {"Decal", "", "", Screen::Decals};  // titled by its number
        case Screen::Multiplayer:
            return {"Multiplayer", "MULTIPLAYER", "your flag and the chat", std::nullopt};
        case Screen::Controls:
            return {"Controls", "CONTROLS", "keys, gamepad and wheel buttons", std::nullopt};
    }
    common::panic(fmt::format("menu screen {} has no descriptor", static_cast<int>(screen)));
}

#pragma GCC diagnostic pop

}  // namespace client::menu
