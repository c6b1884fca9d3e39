#include "game/sim/tuning/tuning_file.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/panic.hpp"

namespace game::sim::tuning {

namespace {

// JSON has no word for a value that is not a finite number: such a value is
// written as null, as JSON writers do.
template <class F>
std::string number(F value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (byte < 0x20) {
                    out += fmt::format("\\u{:04x}", byte);
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

using Members = std::vector<std::pair<std::string_view, std::string>>;

Members members_of(const Override& o) {
    return {{"path", json_string(o.path)},
            {"value", number(o.value)},
            {"exact", number(o.exact)},
            {"stock", number(o.stock)},
            {"stock_exact", number(o.stock_exact)}};
}

Members members_of(const FloatOverride& o) {
    return {{"path", json_string(o.path)}, {"value", number(o.value)}, {"stock", number(o.stock)}};
}

// `"key": []` for an empty list; else the list opened on its line, each
// object and each member on lines of their own, two spaces a level.
template <class T>
void list(std::string& out, std::string_view key, const std::vector<T>& items) {
    out += fmt::format("  {}: ", json_string(key));
    if (items.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += "    {\n";
        const Members fields = members_of(items[i]);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            out += fmt::format("      {}: {}", json_string(fields[f].first), fields[f].second);
            out += f + 1 < fields.size() ? ",\n" : "\n";
        }
        out += i + 1 < items.size() ? "    },\n" : "    }\n";
    }
    out += "  ]";
}

}  // namespace

double round_to_nine_decimals(double v) {
    return std::round(v * 1e9) / 1e9;
}

Override Override::of(std::string path, Fixed current, Fixed stock) {
    return Override{
        .path = std::move(path),
        .value = round_to_nine_decimals(current.to_f64()),
        .exact = current.to_f64(),
        .stock = round_to_nine_decimals(stock.to_f64()),
        .stock_exact = stock.to_f64(),
    };
}

std::string TuningFile::to_json() const {
    std::string out;
    out.reserve(128);
    out += "{\n";
    out += fmt::format("  {}: {},\n", json_string("car"), json_string(car));
    list(out, "physics", physics);
    out += ",\n";
    list(out, "sound", sound);
    out += ",\n";
    list(out, "look", look);
    out += "\n}";
    return out;
}

void TuningFile::save(const std::filesystem::path& path) const {
    if (auto saved = try_save(path); !saved) common::panic(saved.error().message);
}

common::Result<void> TuningFile::try_save(const std::filesystem::path& path) const {
    if (physics.empty() && sound.empty() && look.empty()) {
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error)
            return common::fail(
                fmt::format("cannot remove tuning file {}: {}", path.string(), error.message()));
        return {};
    }

    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return common::fail(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    }

    const auto written = common::write_file_atomic(path, to_json());
    if (!written)
        return common::fail(
            fmt::format("cannot write tuning file {}: {}", path.string(), written.error().message));
    return {};
}

}  // namespace game::sim::tuning
