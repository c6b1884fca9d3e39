#include "game/json/tree_cursor.hpp"

#include <limits>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"

namespace game::json {
namespace {

std::optional<Kind> kind_of(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
            return Kind::null;
        case Type::boolean:
            return Kind::boolean;
        case Type::number_integer:
        case Type::number_unsigned:
        case Type::number_float:
            return Kind::number;
        case Type::string:
            return Kind::string;
        case Type::object:
            return Kind::object;
        case Type::array:
            return Kind::array;
        default:
            return std::nullopt;  // binary data and discarded values
    }
}

std::string describe(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
            return "null";
        case Type::boolean:
            return value.get<bool>() ? "boolean true" : "boolean false";
        case Type::number_integer:
            return fmt::format("integer {}", value.get<std::int64_t>());
        case Type::number_unsigned:
            return fmt::format("integer {}", value.get<std::uint64_t>());
        case Type::number_float:
            return "number " + common::debug_f64(value.get<double>());
        case Type::string:
            return "string " + quoted_excerpt(value.get_ref<const std::string&>());
        case Type::object:
            return "object";
        case Type::array:
            return "array";
        default:
            return "binary data";
    }
}

}  // namespace

const nlohmann::json& TreeCursor::take() {
    if (pending_ == nullptr) common::panic("a JSON reader read a value where none stands");
    const nlohmann::json& value = *pending_;
    pending_ = nullptr;
    return value;
}

void TreeCursor::fail(std::string_view message) {
    if (!error_) error_ = common::Error(std::string(message));
}

std::optional<Kind> TreeCursor::peek() {
    if (!ok()) return std::nullopt;
    if (pending_ == nullptr) common::panic("a JSON reader looked for a value where none stands");
    const auto kind = kind_of(*pending_);
    if (!kind) fail("invalid type: binary data, expected a JSON value");
    return kind;
}

void TreeCursor::invalid_type(std::string_view expected) {
    if (!ok()) return;
    fail(fmt::format("invalid type: {}, expected {}", describe(take()), expected));
}

void TreeCursor::null(std::string_view expected) {
    const auto kind = peek();
    if (!kind) return;
    if (*kind != Kind::null) return invalid_type(expected);
    take();
}

bool TreeCursor::boolean(std::string_view expected) {
    const auto kind = peek();
    if (!kind) return false;
    if (*kind != Kind::boolean) {
        invalid_type(expected);
        return false;
    }
    return take().get<bool>();
}

std::string TreeCursor::string(std::string_view expected) {
    const auto kind = peek();
    if (!kind) return {};
    if (*kind != Kind::string) {
        invalid_type(expected);
        return {};
    }
    return take().get<std::string>();
}

std::uint64_t TreeCursor::unsigned_integer(std::uint64_t max, std::string_view expected) {
    const auto kind = peek();
    if (!kind) return 0;
    if (*kind != Kind::number || pending_->is_number_float()) {
        invalid_type(expected);
        return 0;
    }
    const nlohmann::json& value = take();
    const bool fits =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= max
            : value.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max;
    if (!fits) {
        fail(fmt::format("invalid value: {}, expected {}", describe(value), expected));
        return 0;
    }
    return value.is_number_unsigned() ? value.get<std::uint64_t>()
                                      : static_cast<std::uint64_t>(value.get<std::int64_t>());
}

std::int64_t TreeCursor::signed_integer(std::int64_t min, std::int64_t max, std::string_view expected) {
    const auto kind = peek();
    if (!kind) return 0;
    if (*kind != Kind::number || pending_->is_number_float()) {
        invalid_type(expected);
        return 0;
    }
    const nlohmann::json& value = take();
    const bool representable =
        !value.is_number_unsigned() ||
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::int64_t number = representable ? value.get<std::int64_t>() : 0;
    if (!representable || number < min || number > max) {
        fail(fmt::format("invalid value: {}, expected {}", describe(value), expected));
        return 0;
    }
    return number;
}

bool TreeCursor::open(Kind kind, std::string_view expected) {
    const auto found = peek();
    if (!found) return false;
    if (*found != kind) {
        invalid_type(expected);
        return false;
    }
    if (frames_.size() == max_depth) {
        fail(fmt::format("the JSON nests deeper than {} levels", max_depth));
        return false;
    }
    const nlohmann::json& container = take();
    frames_.push_back(Frame{&container, container.cbegin(), false});
    return true;
}

bool TreeCursor::begin_object(std::string_view expected) {
    return open(Kind::object, expected);
}

bool TreeCursor::begin_array(std::string_view expected) {
    return open(Kind::array, expected);
}

bool TreeCursor::advance() {
    Frame& frame = frames_.back();
    if (frame.started) {
        ++frame.at;
    } else {
        frame.started = true;
    }
    if (frame.at == frame.container->cend()) {
        frames_.pop_back();
        pending_ = nullptr;
        return false;
    }
    pending_ = &*frame.at;
    return true;
}

std::optional<std::string> TreeCursor::next_key() {
    if (!ok()) return std::nullopt;
    if (frames_.empty() || !frames_.back().container->is_object())
        common::panic("a JSON reader asked for a key outside an object");
    if (!advance()) return std::nullopt;
    return frames_.back().at.key();
}

bool TreeCursor::next_element() {
    if (!ok()) return false;
    if (frames_.empty() || !frames_.back().container->is_array())
        common::panic("a JSON reader asked for an element outside an array");
    return advance();
}

void TreeCursor::skip() {
    if (peek()) take();
}

}  // namespace game::json
