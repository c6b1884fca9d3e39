#pragma once
// RON, the engine's notation for small hand-editable files (the resource
// registry, metadata and import options, shader definitions): one reader and
// one pretty writer.
//
// The reader is a cursor over the whole text. A record is read by its field
// table: fields in any order, unknown ones skipped with their value, a
// duplicate an error, absent ones taking their defaults or failing. Any
// value can be skipped. Records, lists, maps, tuples, optional values and
// enumeration values nest at most 128 deep, counted when skipping too.
// Errors carry the span of the reader's last step, shown as
// "line:col[-line:col]: message" with columns in characters: an error about a
// token read (a name, a number, a string) spans it and ends just after it;
// one found at a character not taken (a missing field at ")", "Expected ...",
// trailing text, the nesting limit) is that one position. Numbers take a
// sign before every form ("-inf", "-NaN"; a NaN keeps its sign), and string
// escapes must form valid UTF-8.
//
// The writer produces the one pretty layout of the engine's files: four
// spaces per level, line feeds, one space after ":", a "," after every field,
// element and entry, no type names, nothing after the last bracket.
//
//   ron::Reader reader(text);
//   if (auto r = reader.begin(); !r) return r;
//   static constexpr ron::FieldSpec fields[] = {{"resource_id", false}};
//   std::string id;
//   auto r = reader.read_struct("ResourceMetadata", fields, [&](std::size_t) {
//       return reader.read_string().transform([&](std::string s) { id = std::move(s); });
//   });
//   if (r) r = reader.end();

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kelvane_core::ron {

// A place in the text: line and column, both from 1, the column in
// characters.
struct Position {
    std::size_t line = 1;
    std::size_t column = 1;
    bool operator==(const Position&) const = default;
};

// The place of a byte offset in a text; a byte that begins no well-formed
// character counts as one character.
Position position_in(std::string_view text, std::size_t offset);

struct Error {
    Position start;
    Position end;
    std::string message;

    // "3:7: Expected comma", or "3:7-3:12: ..." when the span is longer.
    std::string to_string() const;
    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline constexpr std::size_t recursion_limit = 128;

// Hands the value of a successful read to `use`; the error otherwise.
template <class T, class F>
Result<void> then(Result<T> result, F&& use) {
    if (!result) return std::unexpected(std::move(result.error()));
    std::forward<F>(use)(std::move(*result));
    return {};
}

// One field of a record's table: its name and whether an absent field takes
// a default (else its absence is an error).
struct FieldSpec {
    std::string_view name;
    bool has_default = true;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Skips white space, comments and the extension attributes that may open
    // the text.
    Result<void> begin();
    // Only white space and comments may remain.
    Result<void> end();

    // A record: an optional type name (exactly `type_name`), "(", fields,
    // ")". `read_field` is called with the index of each field of the table
    // met, positioned at its value; unknown fields are skipped. At ")" the
    // first absent field without a default fails.
    Result<void> read_struct(std::string_view type_name, std::span<const FieldSpec> fields,
                             const std::function<Result<void>(std::size_t)>& read_field);
    // The named fields of an enumeration variant, right after its name:
    // "(", fields by the table, ")". No type name stands before the "(";
    // a missing or duplicate field is reported in `variant_name`.
    Result<void> read_variant_fields(std::string_view variant_name, std::span<const FieldSpec> fields,
                                     const std::function<Result<void>(std::size_t)>& read_field);
    // A tuple of exactly `count` values: "(", values (each read by
    // `read_item` with its index), ")". Fewer values, or one more, fail with
    // "Expected <expected> but found <n elements>" (a surplus counts as
    // `count`).
    Result<void> read_tuple(std::size_t count, std::string_view expected,
                            const std::function<Result<void>(std::size_t)>& read_item);
    // "[", values (each read by `read_item` at its start), "]".
    Result<void> read_list(const std::function<Result<void>()>& read_item);
    // "{", entries "key: value" (`read_entry` reads the key, `expect_colon`
    // stands between), "}".
    Result<void> read_map(const std::function<Result<void>()>& read_entry);
    Result<void> expect_colon();

    // An enumeration value's variant name, one of `variants` (exactly), as
    // its index. The variant's data, if it has any, follows.
    Result<std::size_t> read_variant(std::string_view enum_name, std::span<const std::string_view> variants);
    // "(" value ")" after a variant that wraps one value.
    Result<void> read_newtype(const std::function<Result<void>()>& read_inner);
    // "None" (false) or "Some(" value ")" (the value read by `read_inner`).
    Result<bool> read_option(const std::function<Result<void>()>& read_inner);

    Result<std::string> read_string();
    Result<bool> read_bool();
    Result<std::uint64_t> read_unsigned(std::uint64_t max = UINT64_MAX);
    Result<std::int64_t> read_signed(std::int64_t min = INT64_MIN, std::int64_t max = INT64_MAX);
    Result<double> read_f64();
    Result<float> read_f32();

    // Reads and drops one value of any form.
    Result<void> skip_value();

    // An error spanning the last step (for a value that reads well but means
    // nothing to the caller, such as a UUID text that is no UUID).
    Error error_at_last(std::string message) const;

private:
    Result<void> skip_ws();
    Result<void> read_fields(std::string_view type_name, std::span<const FieldSpec> fields,
                             const std::function<Result<void>(std::size_t)>& read_field);
    Result<std::size_t> read_separated(char close, const std::function<Result<void>(std::size_t)>& read_item);
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    bool starts(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
    bool is_ident_start() const;
    std::string_view take_identifier();
    Result<void> enter();
    void leave() { --depth_; }
    Error error(std::size_t from, std::size_t to, std::string message) const;
    Error error_here(std::string message) const { return error(pos_, pos_, std::move(message)); }
    struct Integer {
        bool negative = false;
        std::uint64_t magnitude = 0;
    };
    Result<Integer> read_integer();
    Result<std::string> read_quoted(bool bytes = false);
    Result<std::string> read_raw();
    Result<void> skip_char_literal();
    Result<void> skip_number();
    Result<void> skip_sequence(char close);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t last_start_ = 0;
    std::size_t depth_ = 0;
    bool implicit_some_ = false;
    bool explicit_struct_names_ = false;
};

// An integer in the whole range of `Int`, else "Integer is out of bounds".
template <std::integral Int>
Result<Int> read_integer(Reader& reader) {
    if constexpr (std::is_signed_v<Int>) {
        auto value = reader.read_signed(std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max());
        if (!value) return std::unexpected(std::move(value.error()));
        return static_cast<Int>(*value);
    } else {
        auto value = reader.read_unsigned(std::numeric_limits<Int>::max());
        if (!value) return std::unexpected(std::move(value.error()));
        return static_cast<Int>(*value);
    }
}

// The pretty writer. Values are appended in order; records, lists and maps
// are opened and closed around their contents.
class Writer {
public:
    Result<void> begin_struct();
    void field(std::string_view name);  // indentation, the name, ": "
    void end_value();                   // ",\n" after a field, element or entry
    void end_struct();

    Result<void> begin_list(bool empty);  // "[]" when empty (then no end_list)
    void begin_item();
    void end_list();

    Result<void> begin_map(bool empty);  // "{}" when empty (then no end_map)
    void begin_entry();
    void end_map();

    // Text as a quoted string: backslash, quote and apostrophe escaped, \n \r
    // \t \0 for their characters, \u{hex} for what is not printable or is a
    // combining mark. The text must be well-formed UTF-8.
    Result<void> string(std::string_view text);
    void identifier(std::string_view name);
    void boolean(bool value);
    void unsigned_number(std::uint64_t value);
    void signed_number(std::int64_t value);
    // Shortest digits that read back to the same value, never an exponent,
    // ".0" on whole values: 16.0, -1000.0, 0.0000001, -0.0; "inf", "-inf",
    // and "NaN" or "-NaN" by the sign bit.
    void f32(float value);
    void f64(double value);
    void raw(std::string_view text) { out_ += text; }

    // Optional values: "None", or "Some(" value ")".
    void none() { out_ += "None"; }
    void begin_some() { out_ += "Some("; }
    void end_some() { out_ += ')'; }
    // A variant wrapping one value: its name, "(", the value, ")".
    void begin_newtype(std::string_view variant) {
        out_ += variant;
        out_ += '(';
    }
    void end_newtype() { out_ += ')'; }
    // A tuple on one line: "(1.0, 2.0)".
    void begin_tuple() { out_ += '('; }
    void tuple_separator() { out_ += ", "; }
    void end_tuple() { out_ += ')'; }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void indent();
    Result<void> enter();

    std::string out_;
    std::size_t depth_ = 0;
};

// The quoted form of a text by the writer's escape rule; none for text that
// is not well-formed UTF-8.
std::optional<std::string> quoted_string(std::string_view text);

}  // namespace kelvane_core::ron
