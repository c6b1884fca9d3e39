#pragma once
// Stand-in for the client's secure web fetch until it lands: the bytes
// behind an address on the game's website. The stand-in is offline: every
// fetch fails with "the game is offline", so logos and decal fonts stay
// blank. Tests install their own fetcher (a site of their own, counted).
// The lead replaces this with the real fetch at the merge.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace client::paint::seams {

using Fetcher = std::function<std::expected<std::vector<std::uint8_t>, std::string>(std::string_view url)>;

// The body of a successful answer, or a sentence saying why there is none.
std::expected<std::vector<std::uint8_t>, std::string> fetch_bytes(std::string_view url);

// Replaces the fetch for the rest of the process (tests); an empty function
// goes back to offline.
void set_fetcher(Fetcher fetcher);

}  // namespace client::paint::seams
