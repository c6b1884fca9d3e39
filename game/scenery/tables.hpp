#pragma once
// The three scenery tables built into the program: environment_rules.csv
// (named constants the map exporter, the map tools and this program share),
// environment_settings.csv (the sky and air settings a map's scene may carry)
// and life_kinds.csv (how far each kind of ambient life keeps from the
// track). Each is parsed once per process on first use, from any thread, and
// never changes; a table that does not parse stops the program naming it.

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace game::scenery {

// One data line of a table.
struct Row {
    std::string key;                                        // the first cell, trimmed
    std::string_view table;                                 // the table's file name, for messages
    std::map<std::string, std::string, std::less<>> cells;  // column → trimmed cell

    const std::string& get(std::string_view column) const;
    // The cell's numbers split at white space; an empty cell gives none.
    std::vector<double> numbers(std::string_view column) const;
    // The cell's one number.
    double number(std::string_view column) const;
};

// The value of one scene setting.
struct Number {
    double value = 0.0;
    bool operator==(const Number&) const = default;
};
struct Color {
    std::array<double, 3> rgb{};
    bool operator==(const Color&) const = default;
};
using Value = std::variant<Number, Color>;

// "Number(0.45)" or "Color([0.25, 0.48, 0.8])".
std::string to_string(const Value& value);

enum class SettingKind { Float, Color };

// One line of environment_settings.csv.
struct Setting {
    std::string key;
    SettingKind kind = SettingKind::Float;
    Value default_value;
    double min = 0.0;
    double max = 0.0;
    double soft_max = 0.0;
    std::string label;
    std::string description;
};

struct LifeFar {
    std::string kind;
    std::optional<float> far;  // metres kept from the track; none: no rule
};

using Rules = std::map<std::string, std::vector<double>, std::less<>>;

// A number as the tables write it: decimal floating point with an optional
// sign, or inf, infinity, nan in any case. Nothing else, no blanks.
std::optional<double> read_number(std::string_view text);

// Unicode white space trimmed from both ends.
std::string_view trim(std::string_view text);

// The lines of a comma-separated text, each a list of cells, without the
// lines whose cells are all blank. Quotes hold commas and line feeds; two
// quotes inside quotes give one.
std::vector<std::vector<std::string>> split_csv(std::string_view text);

// The data lines of a table whose header must be exactly `columns`.
std::vector<Row> rows(std::string_view table, std::string_view text,
                      std::span<const std::string_view> columns);

// The parsers behind the built-in tables, open to any text.
Rules parse_rules(std::string_view table, std::string_view text);
std::vector<Setting> parse_settings(std::string_view table, std::string_view text);
std::vector<LifeFar> parse_life_far(std::string_view table, std::string_view text);

// The one number of a rule of `rules`, which must hold exactly one.
double single_rule(const Rules& rules, std::string_view name);

// The built-in tables, built on first use.
const Rules& rules();
const std::vector<Setting>& settings();
const std::vector<LifeFar>& life_far();

// How many built-in tables this process has parsed: at most three, ever.
std::size_t table_builds();

// The numbers of a built-in rule; an absent name stops the program.
const std::vector<double>& environment_rule_list(std::string_view name);
// The one number of a built-in rule that holds exactly one.
double environment_rule(std::string_view name);

// Every built-in setting whose key begins with `prefix`, in table order.
std::vector<const Setting*> settings_of(std::string_view prefix);

// The texts of the built-in tables, as the program carries them.
std::string_view builtin_rules_text();
std::string_view builtin_settings_text();
std::string_view builtin_life_kinds_text();

}  // namespace game::scenery
