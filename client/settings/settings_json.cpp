#include "client/settings/settings_json.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "client/settings/fields.hpp"
#include "common/panic.hpp"
#include "game/json/quoted.hpp"
#include "game/json/tree_cursor.hpp"
#include "game/json/values.hpp"
#include "game/wire/style/car_decal_json.hpp"
#include "game/wire/style/car_style_json.hpp"
#include "game/wire/style/color_json.hpp"

namespace client::settings {
namespace {

using game::wire::style::Rgb;
using Json = nlohmann::json;

// ---------------------------------------------------------------- file text

// The file's layout: every member and element on its own line, two spaces
// per level, "{}" and "[]" when empty, nothing after the last brace.
class PrettyText {
public:
    std::string out;

    void value(const std::string& text) { quoted(text); }
    void value(bool b) { out += b ? "true" : "false"; }
    void value(std::uint64_t n) { out += fmt::format("{}", n); }
    void value(std::uint32_t n) { out += fmt::format("{}", n); }
    void value(std::uint16_t n) { out += fmt::format("{}", n); }
    void value(std::int16_t n) { out += fmt::format("{}", n); }
    void value(std::uint8_t n) { out += fmt::format("{}", static_cast<unsigned>(n)); }

    // The shortest decimal that reads back as the same 32-bit value.
    void value(float f) {
        if (!std::isfinite(f)) {
            out += "null";
            return;
        }
        char digits[64];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), f);
        out.append(digits, written.ptr);
    }

    void value(const Rgb& rgb) {
        array(3, [&](std::size_t i) { value(i == 0 ? rgb.red : i == 1 ? rgb.green : rgb.blue); });
    }

    template <class T>
    void value(const std::optional<T>& v) {
        if (v) {
            value(*v);
        } else {
            out += "null";
        }
    }

    void value(const std::array<Color, 3>& colors) {
        array(3, [&](std::size_t i) { value(colors[i]); });
    }

    void value(const Resolution& r) {
        array(2, [&](std::size_t i) { value(i == 0 ? r.width : r.height); });
    }

    template <class T>
    void value(const std::vector<T>& list) {
        array(list.size(), [&](std::size_t i) { value(list[i]); });
    }

    template <class T>
    void value(const ActionMap<T>& map) {
        object_open(map.empty());
        bool first = true;
        for (const auto& [action, bound] : map) {
            member(first, action_name(action));
            value(bound);
        }
        object_close(map.empty());
    }

    void value(const CarDecal& d) {
        object_open(false);
        bool first = true;
        member(first, "shape"), value(d.shape);
        member(first, "projection"), value(d.projection);
        member(first, "along_permille"), value(d.along_permille);
        member(first, "up_permille"), value(d.up_permille);
        member(first, "across_permille"), value(d.across_permille);
        member(first, "size_permille"), value(d.size_permille);
        member(first, "stretch_up_percent"), value(d.stretch_up_percent);
        member(first, "stretch_across_percent"), value(d.stretch_across_percent);
        member(first, "angle_degrees"), value(d.angle_degrees);
        member(first, "color"), value(d.color);
        member(first, "logo"), value(d.logo);
        member(first, "font"), value(d.font);
        member(first, "frame"), value(d.frame);
        member(first, "accent"), value(d.accent);
        member(first, "frame_size_percent"), value(d.frame_size_percent);
        object_close(false);
    }

    void object_open(bool empty) {
        out += '{';
        if (!empty) ++depth_;
    }

    void object_close(bool empty) {
        if (empty) {
            out += '}';
            return;
        }
        --depth_;
        newline();
        out += '}';
    }

    // The key of the next member, after the comma that ends the last one.
    void member(bool& first, std::string_view key) {
        if (!first) out += ',';
        first = false;
        newline();
        quoted(key);
        out += ": ";
    }

private:
    template <class Element>
    void array(std::size_t count, Element&& element) {
        if (count == 0) {
            out += "[]";
            return;
        }
        out += '[';
        ++depth_;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out += ',';
            newline();
            element(i);
        }
        --depth_;
        newline();
        out += ']';
    }

    void newline() {
        out += '\n';
        out.append(2 * depth_, ' ');
    }

    void quoted(std::string_view text) { out += game::json::quoted(text); }

    std::size_t depth_ = 0;
};

// ---------------------------------------------------------------- JSON value

Json value_of(const std::string& text) {
    return text;
}
Json value_of(bool b) {
    return b;
}
Json value_of(std::uint64_t n) {
    return n;
}
Json value_of(std::uint32_t n) {
    return n;
}
Json value_of(std::uint16_t n) {
    return n;
}
Json value_of(std::uint8_t n) {
    return n;
}
Json value_of(float f) {
    if (!std::isfinite(f)) return nullptr;
    return static_cast<double>(f);
}
Json value_of(const Color& c) {
    return game::wire::style::color_to_json(c);
}
template <class T>
Json value_of(const std::optional<T>& v) {
    if (!v) return nullptr;
    return value_of(*v);
}
Json value_of(const std::array<Color, 3>& colors) {
    Json out = Json::array();
    for (const Color& c : colors) out.push_back(value_of(c));
    return out;
}
Json value_of(const Resolution& r) {
    return Json::array({r.width, r.height});
}
Json value_of(const std::vector<CarDecal>& decals) {
    return game::wire::style::decals_to_json(decals);
}
Json value_of(const std::vector<std::string>& texts) {
    Json out = Json::array();
    for (const std::string& t : texts) out.push_back(t);
    return out;
}
template <class T>
Json value_of(const ActionMap<T>& map) {
    Json out = Json::object();
    for (const auto& [action, bound] : map) out[std::string(action_name(action))] = value_of(bound);
    return out;
}

// ---------------------------------------------------------------- reading

using game::json::TreeCursor;

// Reads one field's value with a cursor of its own; the message of a failure.
template <class Read>
std::optional<std::string> with_cursor(const Json& value, Read&& read) {
    TreeCursor cursor(value);
    read(cursor);
    if (!cursor.ok()) return cursor.error().message;
    return std::nullopt;
}

void read_u32(TreeCursor& c, std::uint32_t& out) {
    out = static_cast<std::uint32_t>(c.unsigned_integer(4294967295u, "an integer from 0 to 4294967295"));
}

// "vsync" and "fxaa" were switches before they were modes: a switch gives
// the mode it meant, a text is taken as it is, anything else is "off".
std::string de_mode(const Json& value, std::string_view when_on) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? std::string(when_on) : std::string("off");
    return "off";
}

std::optional<std::string> read_field(std::string_view, const Json& value, std::string& out) {
    return with_cursor(value, [&](TreeCursor& c) { out = c.string(); });
}
std::optional<std::string> read_field(std::string_view, const Json& value, bool& out) {
    return with_cursor(value, [&](TreeCursor& c) { out = c.boolean(); });
}
std::optional<std::string> read_field(std::string_view, const Json& value, std::uint64_t& out) {
    return with_cursor(value, [&](TreeCursor& c) { game::json::read_value(c, out); });
}
std::optional<std::string> read_field(std::string_view, const Json& value, std::uint32_t& out) {
    return with_cursor(value, [&](TreeCursor& c) { read_u32(c, out); });
}
std::optional<std::string> read_field(std::string_view, const Json& value, std::uint8_t& out) {
    return with_cursor(value, [&](TreeCursor& c) { game::json::read_value(c, out); });
}
std::optional<std::string> read_field(std::string_view, const Json& value,
                                      std::optional<std::uint16_t>& out) {
    return with_cursor(value, [&](TreeCursor& c) { game::json::read_value(c, out); });
}
std::optional<std::string> read_field(std::string_view, const Json& value,
                                      std::optional<std::uint32_t>& out) {
    if (value.is_null()) {
        out.reset();
        return std::nullopt;
    }
    std::uint32_t n = 0;
    auto failed = with_cursor(value, [&](TreeCursor& c) { read_u32(c, n); });
    if (!failed) out = n;
    return failed;
}
std::optional<std::string> read_field(std::string_view, const Json& value, float& out) {
    if (!value.is_number()) return with_cursor(value, [&](TreeCursor& c) { c.invalid_type("f32"); });
    // The nearest 32-bit float, whatever form the number was written in.
    out = static_cast<float>(value.get<double>());
    return std::nullopt;
}
std::optional<std::string> read_field(std::string_view, const Json& value, Color& out) {
    return with_cursor(value, [&](TreeCursor& c) { game::json::read_value(c, out); });
}
std::optional<std::string> read_field(std::string_view, const Json& value, std::array<Color, 3>& out) {
    return with_cursor(value, [&](TreeCursor& c) { game::wire::style::read_value(c, out); });
}
std::optional<std::string> read_field(std::string_view, const Json& value, Resolution& out) {
    return with_cursor(value, [&](TreeCursor& c) {
        game::json::read_exact_array(c, 2, "an array [width, height] of two integers",
                                     [&](std::size_t i) { read_u32(c, i == 0 ? out.width : out.height); });
    });
}
std::optional<std::string> read_field(std::string_view, const Json& value, std::vector<CarDecal>& out) {
    auto decals = game::wire::style::decals_from_json(value);
    if (!decals) return decals.error().message;
    out = std::move(*decals);
    return std::nullopt;
}
std::optional<std::string> read_field(std::string_view, const Json& value, std::vector<std::string>& out) {
    return with_cursor(value, [&](TreeCursor& c) {
        out.clear();
        if (!c.begin_array("an array of texts")) return;
        while (c.next_element()) out.push_back(c.string());
    });
}
template <class T>
std::optional<std::string> read_field(std::string_view key, const Json& value, ActionMap<T>& out) {
    if (!value.is_object())
        return with_cursor(value, [&](TreeCursor& c) { c.invalid_type("a map of actions"); });
    out.clear();
    for (const auto& [name, bound] : value.items()) {
        auto action = action_from_name(name);
        if (!action) return action.error().message;
        T read{};
        if (auto failed = read_field(key, bound, read)) return failed;
        out[*action] = std::move(read);
    }
    return std::nullopt;
}

// The field's own reader, by its key where the key decides.
template <class T>
std::optional<std::string> read_keyed(std::string_view key, const Json& value, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (key == "vsync") {
            out = de_vsync(value);
            return std::nullopt;
        }
        if (key == "fxaa") {
            out = de_fxaa(value);
            return std::nullopt;
        }
    }
    return read_field(key, value, out);
}

}  // namespace

std::string de_vsync(const nlohmann::json& value) {
    return de_mode(value, "on");
}

std::string de_fxaa(const nlohmann::json& value) {
    return de_mode(value, "fxaa");
}

std::string GameSettings::to_text() const {
    PrettyText text;
    text.object_open(false);
    bool first = true;
    detail::visit_fields(*this, [&](std::string_view key, const auto& field) {
        text.member(first, key);
        text.value(field);
    });
    text.object_close(false);
    return std::move(text.out);
}

nlohmann::json to_json_value(const GameSettings& settings) {
    Json out = Json::object();
    detail::visit_fields(
        settings, [&](std::string_view key, const auto& field) { out[std::string(key)] = value_of(field); });
    return out;
}

common::Result<GameSettings> read_settings(const nlohmann::json& value) {
    GameSettings out;  // the defaults, which every missing field keeps
    std::optional<std::string> failure;
    if (value.is_object()) {
        detail::visit_fields(out, [&](std::string_view key, auto& field) {
            if (failure) return;
            const auto found = value.find(key);
            if (found == value.end()) return;
            if (auto failed = read_keyed(key, *found, field)) failure = fmt::format("{}: {}", key, *failed);
        });
    } else if (value.is_array()) {
        if (value.size() > detail::FIELD_COUNT) {
            return common::fail(
                fmt::format("invalid length {}, expected struct GameSettings with {} elements", value.size(),
                            detail::FIELD_COUNT));
        }
        std::size_t position = 0;
        detail::visit_fields(out, [&](std::string_view key, auto& field) {
            const std::size_t at = position++;
            if (failure || at >= value.size()) return;
            if (auto failed = read_keyed(key, value[at], field))
                failure = fmt::format("{}: {}", key, *failed);
        });
    } else {
        TreeCursor cursor(value);
        cursor.invalid_type("struct GameSettings");
        return cursor.failure();
    }
    if (failure) return common::fail(*failure);
    return out;
}

std::string GameSettings::account_json() const {
    Json value = to_json_value(*this);
    if (!value.is_object()) common::panic("settings serialize to an object");
    for (const char* local : {"player_name", "resolution", "borderless", "vsync", "fps_cap", "graphics_card",
                              "graphics_tier", "graphics_gpu"}) {
        value.erase(local);
    }
    value["car_style"] = game::wire::style::car_style_to_json(car_style());
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace client::settings
