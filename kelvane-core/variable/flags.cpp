#include "kelvane-core/variable/flags.hpp"

namespace kelvane_core::variable {

void write_debug(VariableFlags flags, std::string& out) {
    if (flags == VariableFlags::NONE) {
        out += "NONE";
        return;
    }
    bool first = true;
    const auto item = [&](std::string_view text) {
        if (!first) out += '|';
        first = false;
        out += text;
    };
    if (contains(flags, VariableFlags::MODIFIED)) item("MOD");
    if (contains(flags, VariableFlags::NEED_SYNC)) item("SYNC");
    if ((flags & ~(VariableFlags::MODIFIED | VariableFlags::NEED_SYNC)) != VariableFlags::NONE) item("");
}

std::string debug_text(VariableFlags flags) {
    std::string out;
    write_debug(flags, out);
    return out;
}

}  // namespace kelvane_core::variable
