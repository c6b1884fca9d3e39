#include "client/settings/muted.hpp"

#include <algorithm>

#include "common/utf8.hpp"

namespace client::settings {

std::string muted_entry(std::string_view name) {
    return common::lossy_utf8(name);
}

bool is_muted(const std::vector<std::string>& muted, std::string_view name) {
    if (muted.empty()) return false;
    // Well-formed, the name is its own entry: no copy to compare.
    if (common::is_utf8(name)) return std::find(muted.begin(), muted.end(), name) != muted.end();
    const std::string entry = muted_entry(name);
    return std::find(muted.begin(), muted.end(), entry) != muted.end();
}

}  // namespace client::settings
