#pragma once
// The reference reading of a JSON text for the fuzz tests' oracles:
// nlohmann's tree, discarded when the text is not well-formed.

#include <string_view>

#include <nlohmann/json.hpp>

namespace game::tests {

// nlohmann stops at a NUL byte, which no JSON text holds raw (it is no white
// space, and no string may hold it unescaped), so a text with one is not
// well-formed. A number past a double's range, which the grammar allows, is
// beyond the reference: such a text gives null, and nothing of it is compared.
inline nlohmann::json reference_tree(std::string_view text) {
    using Json = nlohmann::json;
    if (text.find('\0') != std::string_view::npos) return Json(Json::value_t::discarded);
    try {
        return Json::parse(text);
    } catch (const Json::out_of_range&) {
        return Json();
    } catch (const Json::parse_error&) {
        return Json(Json::value_t::discarded);
    }
}

}  // namespace game::tests
