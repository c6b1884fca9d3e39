#pragma once
// The saved sign-in: `account.json` in the settings folder holds the token
// of the driver last signed in here, readable by its owner only. The token
// is a secret of the driver's: it is never logged or shown.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace client::account {

inline constexpr std::string_view TOKEN_FILE = "account.json";

// {"token":"…"}, compact, no line break.
std::string token_document(std::string_view token);

// Writes the file with mode 0600 from its first byte and in one piece, or
// removes it when no token is given. A file operation that fails stops the
// program: a sign-in that cannot be kept or forgotten must not pass silently.
void save_token(const std::filesystem::path& settings_folder, const std::optional<std::string>& token);

// The saved token, or none when the file is missing or unreadable. A file
// that does not parse is logged with the reader's position (never its text)
// and kept as it is; nobody is signed in.
std::optional<std::string> load_token(const std::filesystem::path& settings_folder);

// Asks the desktop to open the address in the driver's browser ("xdg-open"),
// never waiting for it; the program it started is reaped on a thread of its
// own.
void open_browser(const std::string& address);

}  // namespace client::account
