#include "client/life/sounding.hpp"

namespace client::life::sounding {

std::optional<std::string_view> kind_of(std::string_view name) {
    constexpr std::string_view marker = "_life_";
    const std::size_t at = name.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view kind = name.substr(at + marker.size());
    kind = kind.substr(0, kind.find('.'));
    // Digits first, then the underscores before them: "a_1_2" keeps "a_1".
    while (!kind.empty() && kind.back() >= '0' && kind.back() <= '9') kind.remove_suffix(1);
    while (!kind.empty() && kind.back() == '_') kind.remove_suffix(1);
    if (kind.empty()) return std::nullopt;
    if (kind == "car" || kind == "train") return std::string_view("traffic");
    return kind;
}

}  // namespace client::life::sounding
