#pragma once
// A signal: a named marker on an animation's timeline. When playback passes
// it, the animation queues an event carrying the signal's id and name (a
// footstep sound at the moment a foot lands in a walk cycle).

#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_animation::signal {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

struct AnimationSignal {
    kelvane_core::uuid::Uuid id = kelvane_core::uuid::Uuid::new_v4();
    std::string name;
    float time = 0.0f;  // s
    bool enabled = true;

    // Fields "Id", "Name", "Time", "Enabled".
    VisitResult visit(std::string_view region_name, Visitor& visitor);
    friend bool operator==(const AnimationSignal&, const AnimationSignal&) = default;
};

std::string debug_text(const AnimationSignal& signal);

KELVANE_REFLECT(
    AnimationSignal, "kelvane_animation::signal::AnimationSignal", "kelvane-animation",
    type_doc(
        " Signal is a named marker on specific time position on the animation timeline. Signal will emit an "
        "event if the animation playback time passes signal's position from left-to-right (or vice versa "
        "depending on playback direction). Signals are usually used to attach some specific actions to a "
        "position in time. For example, you can have a walking animation and you want to emit sounds when "
        "character's feet touch ground. In this case you need to add a few signals at times when each foot "
        "touches the ground. After that all you need to do is to fetch animation events one-by-one and emit "
        "respective sounds. See [`AnimationSignal`] docs for more info and examples."),
    KELVANE_FIELD(id,
                  doc(" An id of the animation signal. Any event produced by the signal will have this id.")),
    KELVANE_FIELD(name,
                  doc(" Name of the animation signal. Could be used to find the signal in a container of "
                      "signals.")),
    KELVANE_FIELD(time, doc(" A position (in seconds) on an animation time line.")),
    KELVANE_FIELD(enabled,
                  doc(" The flag defines whether the signal is enabled or not. Disabled signals won't "
                      "produce any events.")))

}  // namespace kelvane_animation::signal
