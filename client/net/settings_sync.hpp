#pragma once
// The driver's settings on this computer and on the account. At sign-in the
// account's copy arrives: the later time stamp wins (a tie goes to the
// account). The account's copy is merged into the local settings, keys that
// belong to this computer (window, frame cap, name, graphics card and tier)
// staying local; or the local settings are sent when they are newer. Saves
// that did or did not reach the account change the settings notice.

#include <cstdint>
#include <string_view>

namespace kelvane_impl::engine {
struct PluginContext;
}

namespace velarkin_client {
class Game;
}  // namespace velarkin_client

namespace client::net {

using velarkin_client::Game;

// The account's settings document and its `updated_at` (0: it holds none;
// below 0: older than any local copy).
void account_settings(Game& game, std::string_view document, std::int64_t updated_at,
                      kelvane_impl::engine::PluginContext& context);
void settings_saved(Game& game);
void settings_not_saved(Game& game, std::string_view why);

}  // namespace client::net
