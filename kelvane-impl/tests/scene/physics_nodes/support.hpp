#pragma once
// Small helpers the physics node tests share.

#include <string>
#include <string_view>

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::scene::physics_testing {

inline bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The nodes' creation and removal lines are information lines, which the
// engine log writes only while they are switched on; a test that reads them
// switches them on and leaves the switch as it found it.
struct InformationLines {
    InformationLines()
        : was(kelvane_core::log::Log::is_enabled(kelvane_core::log::MessageKind::Information)) {
        kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, true);
    }
    ~InformationLines() {
        kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, was);
    }
    InformationLines(const InformationLines&) = delete;
    InformationLines& operator=(const InformationLines&) = delete;
    bool was;
};

}  // namespace kelvane_impl::scene::physics_testing
