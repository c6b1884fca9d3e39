#pragma once
// One line of the room's chat as it is kept and shown: when it came and its
// text. The room link keeps them (net/room.hpp); the HUD's chat shows them.

#include "common/shown_text.hpp"

namespace client::hud {

struct ChatLine {
    double at = 0.0;         // s of the app's running time
    common::ShownText text;  // cut where the line is added
    bool operator==(const ChatLine&) const = default;
};

}  // namespace client::hud
