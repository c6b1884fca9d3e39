#include "game/scenery/tables.hpp"

#include <fmt/format.h>
#include <locale.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/panic.hpp"
#include "common/text.hpp"

namespace game::scenery {

namespace {

constexpr std::string_view rules_table = "environment_rules.csv";
constexpr std::string_view settings_table = "environment_settings.csv";
constexpr std::string_view life_kinds_table = "life_kinds.csv";

// The Unicode white space scalar values, as UTF-8 sequences beyond ASCII.
bool is_space_scalar(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The scalar value of a well-formed UTF-8 sequence of `length` bytes at
// `text`; tables are our own text, and a broken sequence is simply no space.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    if (length == 1) return byte(0);
    if (length == 2) return static_cast<char32_t>(((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu));
    if (length == 3)
        return static_cast<char32_t>(((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) |
                                     (byte(2) & 0x3Fu));
    return static_cast<char32_t>(((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
                                 ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu));
}

std::size_t sequence_length(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// The length of the white space scalar starting at `at`, or 0.
std::size_t space_at(std::string_view text, std::size_t at) {
    std::size_t length = sequence_length(static_cast<std::uint8_t>(text[at]));
    if (at + length > text.size()) return 0;
    return is_space_scalar(decode_at(text, at, length)) ? length : 0;
}

// The length of the white space scalar ending at `end`, or 0.
std::size_t space_before(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        std::size_t at = end - length;
        auto lead = static_cast<std::uint8_t>(text[at]);
        if ((lead & 0xC0) == 0x80) continue;  // a continuation byte
        if (sequence_length(lead) != length) return 0;
        return is_space_scalar(decode_at(text, at, length)) ? length : 0;
    }
    return 0;
}

// Pieces of `text` between runs of white space.
std::vector<std::string_view> split_spaces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    std::size_t start = std::string_view::npos;
    while (at < text.size()) {
        std::size_t space = space_at(text, at);
        if (space > 0) {
            if (start != std::string_view::npos) pieces.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
            at += space;
        } else {
            if (start == std::string_view::npos) start = at;
            ++at;
        }
    }
    if (start != std::string_view::npos) pieces.push_back(text.substr(start));
    return pieces;
}

std::string list_text(std::span<const double> numbers) {
    std::string out = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) out += ", ";
        out += common::debug_f64(numbers[i]);
    }
    return out + "]";
}

std::string joined(std::span<const std::string_view> parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ", ";
        out += parts[i];
    }
    return out;
}

std::string quoted_cells(std::span<const std::string> cells) {
    std::string out = "[";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ", ";
        out += common::debug_quoted(cells[i]);
    }
    return out + "]";
}

// The numbers of a rule's value cell: a bracketed list, a fraction or one
// number.
std::optional<std::vector<double>> rule_value(std::string_view value) {
    std::vector<double> numbers;
    if (value.size() >= 2 && value.front() == '(' && value.back() == ')') {
        std::string_view inner = value.substr(1, value.size() - 2);
        std::size_t start = 0;
        while (start <= inner.size()) {
            std::size_t comma = inner.find(',', start);
            std::string_view piece = trim(inner.substr(
                start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (!piece.empty()) {
                auto number = read_number(piece);
                if (!number) return std::nullopt;
                numbers.push_back(*number);
            }
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        return numbers;
    }
    if (std::size_t slash = value.find('/'); slash != std::string_view::npos) {
        auto top = read_number(trim(value.substr(0, slash)));
        auto bottom = read_number(trim(value.substr(slash + 1)));
        if (!top || !bottom) return std::nullopt;
        numbers.push_back(*top / *bottom);
        return numbers;
    }
    auto number = read_number(value);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    return numbers;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool same_letters(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

// The whole text is one unsigned number of the general form: digits with an
// optional point (at least one digit on either side), an optional exponent
// of an optional sign and digits; or inf, infinity or nan in any case. No
// space, no hexadecimal, nothing after it.
bool decimal_form(std::string_view text) {
    if (same_letters(text, "inf") || same_letters(text, "infinity") || same_letters(text, "nan")) return true;
    std::size_t at = 0;
    std::size_t digits = 0;
    while (at < text.size() && is_digit(text[at])) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) ++at, ++digits;
    }
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponent_start = at;
        while (at < text.size() && is_digit(text[at])) ++at;
        if (at == exponent_start) return false;
    }
    return at == text.size();
}

}  // namespace

std::string to_string(const Value& value) {
    if (const auto* number = std::get_if<Number>(&value))
        return fmt::format("Number({})", common::debug_f64(number->value));
    const auto& rgb = std::get<Color>(value).rgb;
    return fmt::format("Color({})", list_text(rgb));
}

std::optional<double> read_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        // A second sign is no number.
        if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    }
    if (!decimal_form(text)) return std::nullopt;
    // The form is checked: the C library's reader, in the C locale whatever
    // the user's, rounds it correctly (too large is infinite, too small
    // zero), the same bits under any compiler and standard library.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (c_locale == locale_t{}) common::panic("The C locale could not be made for reading numbers.");
    const std::string whole(text);
    const double value = strtod_l(whole.c_str(), nullptr, c_locale);
    return negative ? -value : value;
}

std::string_view trim(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t space = space_at(text, start);
        if (space == 0) break;
        start += space;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t space = space_before(text, end);
        if (space == 0) break;
        end -= space;
    }
    return text.substr(start, end - start);
}

std::vector<std::vector<std::string>> split_csv(std::string_view text) {
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> line;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c != '"') {
                cell += c;
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
                continue;
            }
            quoted = false;
            continue;  // the next character is read outside quotes
        }
        switch (c) {
            case '\n':
                line.push_back(std::move(cell));
                cell.clear();
                table.push_back(std::move(line));
                line.clear();
                break;
            case '\r':
                break;
            case '"':
                quoted = true;
                break;
            case ',':
                line.push_back(std::move(cell));
                cell.clear();
                break;
            default:
                cell += c;
        }
    }
    if (!cell.empty() || !line.empty()) {
        line.push_back(std::move(cell));
        table.push_back(std::move(line));
    }
    std::erase_if(table, [](const std::vector<std::string>& cells) {
        for (const auto& one : cells)
            if (!trim(one).empty()) return false;
        return true;
    });
    return table;
}

std::vector<Row> rows(std::string_view table, std::string_view text,
                      std::span<const std::string_view> columns) {
    auto lines = split_csv(text);
    if (lines.empty()) common::panic(fmt::format("{} is empty", table));
    const auto& header = lines.front();
    bool same = header.size() == columns.size();
    for (std::size_t i = 0; same && i < columns.size(); ++i) same = header[i] == columns[i];
    if (!same) {
        std::vector<std::string> expected(columns.begin(), columns.end());
        common::panic(fmt::format("{}: the columns must be {} (found {}, expected {})", table,
                                  joined(columns), quoted_cells(header), quoted_cells(expected)));
    }
    std::vector<Row> out;
    out.reserve(lines.size() - 1);
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const auto& line = lines[n];
        if (line.size() != header.size())
            common::panic(fmt::format("{}: the row {} has {} cells, not {}", table, quoted_cells(line),
                                      line.size(), header.size()));
        Row row;
        row.key = std::string(trim(line.front()));
        row.table = table;
        for (std::size_t i = 0; i < header.size(); ++i)
            row.cells.emplace(header[i], std::string(trim(line[i])));
        out.push_back(std::move(row));
    }
    return out;
}

const std::string& Row::get(std::string_view column) const {
    auto found = cells.find(column);
    if (found == cells.end()) common::panic(fmt::format("{}: no column {}", table, column));
    return found->second;
}

std::vector<double> Row::numbers(std::string_view column) const {
    const std::string& cell = get(column);
    std::vector<double> out;
    for (std::string_view piece : split_spaces(cell)) {
        auto number = read_number(piece);
        if (!number)
            common::panic(fmt::format("{}: the cell {} of {} is {}, not numbers", table, column, key,
                                      common::debug_quoted(cell)));
        out.push_back(*number);
    }
    return out;
}

double Row::number(std::string_view column) const {
    auto numbers_of = numbers(column);
    if (numbers_of.size() != 1)
        common::panic(fmt::format("{}: the cell {} of {} holds {}, not one number", table, column, key,
                                  list_text(numbers_of)));
    return numbers_of.front();
}

Rules parse_rules(std::string_view table, std::string_view text) {
    static constexpr std::array<std::string_view, 4> columns{"name", "value", "files", "meaning"};
    Rules out;
    for (const Row& row : rows(table, text, columns)) {
        const std::string& name = row.get("name");
        const std::string& value = row.get("value");
        auto numbers = rule_value(value);
        if (!numbers)
            common::panic(
                fmt::format("{}: the rule {} has the value {}, not a number or a list of "
                            "numbers",
                            table, name, common::debug_quoted(value)));
        if (row.get("meaning").empty())
            common::panic(fmt::format("{}: the rule {} says nothing in its meaning column", table, name));
        if (!out.emplace(name, std::move(*numbers)).second)
            common::panic(fmt::format("{}: the rule {} appears twice", table, name));
    }
    return out;
}

std::vector<Setting> parse_settings(std::string_view table, std::string_view text) {
    static constexpr std::array<std::string_view, 8> columns{"key", "kind",     "default", "min",
                                                             "max", "soft_max", "label",   "description"};
    std::vector<Setting> out;
    for (const Row& row : rows(table, text, columns)) {
        Setting setting;
        const std::string& kind = row.get("kind");
        if (kind == "float") {
            setting.kind = SettingKind::Float;
            setting.default_value = Number{row.number("default")};
        } else if (kind == "color") {
            setting.kind = SettingKind::Color;
            auto numbers = row.numbers("default");
            if (numbers.size() != 3)
                common::panic(
                    fmt::format("{}: the cell default of {} holds {}, not a colour of "
                                "three numbers",
                                table, row.key, list_text(numbers)));
            setting.default_value = Color{{numbers[0], numbers[1], numbers[2]}};
        } else {
            common::panic(fmt::format("{}: {} is of kind {}, not float or color", table, row.get("key"),
                                      common::debug_quoted(kind)));
        }
        setting.key = row.get("key");
        setting.min = row.number("min");
        setting.max = row.number("max");
        setting.soft_max = row.number("soft_max");
        setting.label = row.get("label");
        setting.description = row.get("description");
        out.push_back(std::move(setting));
    }
    return out;
}

std::vector<LifeFar> parse_life_far(std::string_view table, std::string_view text) {
    static constexpr std::array<std::string_view, 9> columns{
        "kind", "place", "share", "worlds_more", "share_more", "night", "seas", "sound", "far"};
    std::vector<LifeFar> out;
    for (const Row& row : rows(table, text, columns)) {
        LifeFar entry{row.key, std::nullopt};
        if (!row.get("far").empty()) {
            auto far = static_cast<float>(row.number("far"));
            if (!(far > 0.0f))
                common::panic(
                    fmt::format("{}: the kind {} keeps {} m from the track, which must "
                                "be over 0 (or empty)",
                                table, row.key, common::display_f32(far)));
            entry.far = far;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

double single_rule(const Rules& rules_of, std::string_view name) {
    auto found = rules_of.find(name);
    if (found == rules_of.end()) common::panic(fmt::format("{} has no rule {}", rules_table, name));
    if (found->second.size() != 1)
        common::panic(fmt::format("{}: the rule {} is a list {}, not one number", rules_table, name,
                                  list_text(found->second)));
    return found->second.front();
}

namespace {
std::atomic<std::size_t> builds_so_far{0};
}  // namespace

std::size_t table_builds() {
    return builds_so_far.load();
}

const Rules& rules() {
    static std::once_flag once;
    static Rules table;
    std::call_once(once, [] {
        builds_so_far.fetch_add(1);
        table = parse_rules(rules_table, builtin_rules_text());
    });
    return table;
}

const std::vector<Setting>& settings() {
    static std::once_flag once;
    static std::vector<Setting> table;
    std::call_once(once, [] {
        builds_so_far.fetch_add(1);
        table = parse_settings(settings_table, builtin_settings_text());
    });
    return table;
}

const std::vector<LifeFar>& life_far() {
    static std::once_flag once;
    static std::vector<LifeFar> table;
    std::call_once(once, [] {
        builds_so_far.fetch_add(1);
        table = parse_life_far(life_kinds_table, builtin_life_kinds_text());
    });
    return table;
}

const std::vector<double>& environment_rule_list(std::string_view name) {
    const Rules& all = rules();
    auto found = all.find(name);
    if (found == all.end()) common::panic(fmt::format("{} has no rule {}", rules_table, name));
    return found->second;
}

double environment_rule(std::string_view name) {
    return single_rule(rules(), name);
}

std::vector<const Setting*> settings_of(std::string_view prefix) {
    std::vector<const Setting*> out;
    for (const Setting& setting : settings())
        if (setting.key.starts_with(prefix)) out.push_back(&setting);
    return out;
}

}  // namespace game::scenery
