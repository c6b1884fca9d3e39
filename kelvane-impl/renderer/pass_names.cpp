#include "kelvane-impl/renderer/pass_names.hpp"

namespace kelvane_impl::renderer {

bool is_shadow_pass(std::string_view pass_name) {
    return pass_name == DIRECTIONAL_SHADOW_PASS_NAME.get().text() ||
           pass_name == SPOT_SHADOW_PASS_NAME.get().text() ||
           pass_name == POINT_SHADOW_PASS_NAME.get().text();
}

}  // namespace kelvane_impl::renderer
