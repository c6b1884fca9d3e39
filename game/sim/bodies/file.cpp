#include "game/sim/bodies/file.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "game/track/extras.hpp"
#include "game/track/file_ticks.hpp"

namespace game::sim::bodies::file {

const nlohmann::json* find(const nlohmann::json& extras, std::string_view key) {
    if (!extras.is_object()) return nullptr;
    const auto it = extras.find(key);
    return it == extras.end() ? nullptr : &*it;
}

std::optional<std::string_view> word(const nlohmann::json& extras, std::string_view key) {
    const nlohmann::json* v = find(extras, key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    const std::string& s = v->get_ref<const std::string&>();
    if (s.empty()) return std::nullopt;
    return std::string_view(s);
}

std::optional<double> number(const nlohmann::json& extras, std::string_view key) {
    const nlohmann::json* v = find(extras, key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

common::Result<std::optional<std::uint64_t>> ticks(const nlohmann::json& extras, std::string_view key,
                                                   std::string_view node) {
    return track::file_ticks(extras, key, node);
}

common::Result<std::optional<std::vector<double>>> numbers(const nlohmann::json& extras, std::string_view key,
                                                           std::string_view node, std::size_t n) {
    const nlohmann::json* v = find(extras, key);
    if (v == nullptr) return std::nullopt;
    std::vector<double> out;
    bool finite = true;
    if (v->is_array()) {
        for (const nlohmann::json& e : *v) {
            if (!e.is_number()) continue;
            out.push_back(e.get<double>());
            finite = finite && std::isfinite(out.back());
        }
    }
    if (!v->is_array() || out.size() != n || !finite) {
        return common::fail(
            fmt::format("'{}': `{}` must be {} numbers, got {}", node, key, n, track::compact_json(*v)));
    }
    return out;
}

common::Result<Fixed> single_shown(double x, double shown, std::string_view key, std::string_view node) {
    if (!(std::fabs(x) <= static_cast<double>(std::numeric_limits<float>::max()))) {
        return common::fail(fmt::format("'{}': `{}` must lie within the single-precision range, got {}", node,
                                        key, common::display_f64(shown)));
    }
    return Fixed::from_f32(static_cast<float>(x));
}

common::Result<Fixed> single_scaled(double value, double factor, std::string_view key,
                                    std::string_view node) {
    return single_shown(value * factor, value, key, node);
}

common::Result<Fixed> single(double x, std::string_view key, std::string_view node) {
    return single_scaled(x, 1.0, key, node);
}

common::Result<Fixed> positive(const nlohmann::json& extras, std::string_view key, std::string_view node) {
    const std::optional<double> x = number(extras, key);
    if (!x) return common::fail(fmt::format("'{}' needs `{}`", node, key));
    if (!(*x > 0.0 && *x < std::numeric_limits<double>::infinity())) {
        return common::fail(
            fmt::format("'{}': `{}` must be above zero, got {}", node, key, common::display_f64(*x)));
    }
    return single(*x, key, node);
}

common::Result<Fixed> amount(const nlohmann::json& extras, std::string_view key, std::string_view node) {
    const std::optional<double> x = number(extras, key);
    if (!x) return Fixed(0.0);
    if (!std::isfinite(*x) || *x < 0.0) {
        return common::fail(fmt::format("'{}': `{}` cannot be {}", node, key, common::display_f64(*x)));
    }
    return single(*x, key, node);
}

}  // namespace game::sim::bodies::file
