#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "kelvane-core/base64/base64.hpp"
#include "kelvane-core/visitor/ascii.hpp"
#include "kelvane-core/visitor/glm_kinds.hpp"

namespace kelvane_core::visitor {

namespace {

bool is_whitespace(std::uint8_t c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// A text from the document shown in a message: quoted, and cut after 40
// bytes so that a long run of damage stays readable.
std::string shown(std::string_view text) {
    constexpr std::size_t limit = 40;
    if (text.size() <= limit) return common::debug_quoted(common::lossy_utf8(text));
    return common::debug_quoted(common::lossy_utf8(text.substr(0, limit))) + "...";
}

template <class T>
constexpr std::string_view number_type_name() {
    return text_markers[field_kind_index<T>()];
}

// The document with a position: one byte of look-ahead is simply the byte at
// the position. Lines are counted from the document's start when a message
// needs one.
class Source {
public:
    explicit Source(std::span<const std::uint8_t> document, std::size_t at)
        : text_(reinterpret_cast<const char*>(document.data()), document.size()), at_(at) {}

    std::size_t line_at(const char* where) const {
        return 1 + static_cast<std::size_t>(std::count(text_.data(), where, '\n'));
    }
    std::size_t line() const { return line_at(text_.data() + at_); }

    VisitError end_of_text() const {
        return VisitError::io(fmt::format("unexpected end of text on line {}", line()));
    }

    // The byte at the position after any whitespace, left unconsumed.
    std::expected<std::uint8_t, VisitError> peek_after_whitespace() {
        while (at_ < text_.size() && is_whitespace(static_cast<std::uint8_t>(text_[at_]))) ++at_;
        if (at_ == text_.size()) return std::unexpected(end_of_text());
        return static_cast<std::uint8_t>(text_[at_]);
    }

    void consume() { ++at_; }

    std::expected<std::uint8_t, VisitError> next() {
        if (at_ == text_.size()) return std::unexpected(end_of_text());
        return static_cast<std::uint8_t>(text_[at_++]);
    }

    // Whitespace, then `delimiter`, which is consumed; anything else there
    // is damage.
    VisitResult expect(char delimiter) {
        auto c = peek_after_whitespace();
        if (!c) return std::unexpected(std::move(c.error()));
        if (*c != static_cast<std::uint8_t>(delimiter)) return fail(unexpected_before(delimiter));
        ++at_;
        return {};
    }

    // The next token: whitespace is skipped, the token runs up to the
    // delimiter or whitespace, and only whitespace may stand between it and
    // the delimiter, which is consumed. A token may be empty.
    std::expected<std::string_view, VisitError> read_str_until_skip_ws(char delimiter) {
        if (auto c = peek_after_whitespace(); !c) return std::unexpected(std::move(c.error()));
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != delimiter &&
               !is_whitespace(static_cast<std::uint8_t>(text_[at_])))
            ++at_;
        if (at_ == text_.size()) return std::unexpected(end_of_text());
        const std::string_view token = text_.substr(start, at_ - start);
        if (!is_utf8(token)) return std::unexpected(errors::InvalidName{});
        if (text_[at_] == delimiter) {
            ++at_;
        } else if (auto after = expect(delimiter); !after) {
            return std::unexpected(std::move(after.error()));
        }
        return token;
    }

    // The string value's bytes after the opening quote, up to its closing
    // quote: \" is a quote, \n a line feed; every other byte stands for
    // itself, a backslash before any other byte included.
    std::expected<std::string, VisitError> quoted_rest() {
        std::string out;
        auto c = next();
        if (!c) return std::unexpected(std::move(c.error()));
        while (*c != '"') {
            auto d = next();
            if (!d) return std::unexpected(std::move(d.error()));
            if (*c == '\\' && (*d == '"' || *d == 'n')) {
                out += *d == 'n' ? '\n' : '"';
                c = next();
                if (!c) return std::unexpected(std::move(c.error()));
            } else {
                out += static_cast<char>(*c);
                c = d;
            }
        }
        return out;
    }

    // Skips the magic's tail of the header: everything up to and including
    // the first ":".
    VisitResult skip_past_colon() {
        const std::size_t colon = text_.find(':', at_);
        if (colon == std::string_view::npos) {
            at_ = text_.size();
            return fail(VisitError::io("the header of the text form has no \":\""));
        }
        at_ = colon + 1;
        return {};
    }

private:
    static bool is_utf8(std::string_view text) {
        for (const char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80) return common::is_utf8(text);
        }
        return true;
    }

    // Names the stray run: up to whitespace or a character of the form.
    VisitError unexpected_before(char delimiter) const {
        constexpr std::string_view structural = "<>[]{};:\"";
        std::size_t end = at_ + 1;
        while (end < text_.size() && structural.find(text_[end]) == std::string_view::npos &&
               !is_whitespace(static_cast<std::uint8_t>(text_[end])))
            ++end;
        return VisitError::user(fmt::format("Unexpected {} before {} on line {}.",
                                            shown(text_.substr(at_, end - at_)),
                                            common::debug_quoted(std::string_view(&delimiter, 1)), line()));
    }

    std::string_view text_;
    std::size_t at_;
};

// ---- numbers ----

// An optional "+" (or "-" for a signed type) and one or more decimal digits.
template <class T>
std::expected<T, VisitError> parse_integer(const Source& source, std::string_view token) {
    const auto refuse = [&](std::string what) {
        return std::unexpected(
            errors::ParseIntError{fmt::format("{} on line {}", what, source.line_at(token.data()))});
    };
    if (token.empty()) return refuse("empty text");
    std::string_view number = token;
    std::string_view digits = token;
    if (number.front() == '+') {
        number.remove_prefix(1);
        digits = number;
    } else if (number.front() == '-') {
        if (!std::is_signed_v<T>) return refuse(fmt::format("invalid digit in {}", shown(token)));
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return refuse(fmt::format("invalid digit in {}", shown(token)));
    T value{};
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        return refuse(fmt::format("{} is too {} for {}", shown(token),
                                  number.starts_with('-') ? "small" : "large", number_type_name<T>()));
    }
    if (error != std::errc{} || end != number.data() + number.size())
        return refuse(fmt::format("invalid digit in {}", shown(token)));
    return value;
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
    return a.size() == lower.size() && std::ranges::equal(a, lower, [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x) == y;
           });
}

// Digits with an optional point, at least one digit in all, then optionally
// "e" or "E", a sign and digits. The decimal exponent of the first non-zero
// digit comes back through `magnitude` (saturated), so that a number beyond
// the type's range can be told from one below it.
bool is_decimal(std::string_view text, long long& magnitude) {
    std::size_t i = 0;
    std::size_t integer_digits = 0, fraction_digits = 0;
    long long first_nonzero = std::numeric_limits<long long>::min();  // exponent of the first non-zero digit
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (text[i] != '0' && first_nonzero == std::numeric_limits<long long>::min()) first_nonzero = i;
        ++i;
        ++integer_digits;
    }
    if (first_nonzero != std::numeric_limits<long long>::min())
        first_nonzero = static_cast<long long>(integer_digits) - 1 - first_nonzero;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++fraction_digits;
            if (text[i] != '0' && first_nonzero == std::numeric_limits<long long>::min())
                first_nonzero = -static_cast<long long>(fraction_digits);
            ++i;
        }
    }
    if (integer_digits + fraction_digits == 0) return false;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000'000LL);
            ++i;
        }
        if (i == start) return false;
        if (negative) exponent = -exponent;
    }
    if (i != text.size()) return false;
    magnitude = first_nonzero == std::numeric_limits<long long>::min() ? 0 : first_nonzero + exponent;
    return true;
}

// A decimal number or inf, infinity or nan in any case, after an optional
// sign; rounded to the nearest value of T. Beyond the range is an infinity,
// below it zero.
template <class T>
std::expected<T, VisitError> parse_float(const Source& source, std::string_view token) {
    const auto refuse = [&](std::string what) {
        return std::unexpected(
            errors::ParseFloatError{fmt::format("{} on line {}", what, source.line_at(token.data()))});
    };
    if (token.empty()) return refuse("empty text");
    std::string_view number = token;
    const bool negative = number.front() == '-';
    if (negative || number.front() == '+') number.remove_prefix(1);
    T value{};
    if (equals_ignoring_case(number, "inf") || equals_ignoring_case(number, "infinity")) {
        value = std::numeric_limits<T>::infinity();
    } else if (equals_ignoring_case(number, "nan")) {
        value = std::numeric_limits<T>::quiet_NaN();
    } else {
        long long magnitude = 0;
        if (!is_decimal(number, magnitude))
            return refuse(fmt::format("invalid float literal {}", shown(token)));
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
        if (error == std::errc::result_out_of_range) {
            value = magnitude >= 0 ? std::numeric_limits<T>::infinity() : T{0};
        } else if (error != std::errc{} || end != number.data() + number.size()) {
            return refuse(fmt::format("invalid float literal {}", shown(token)));
        }
    }
    return negative ? -value : value;
}

template <class T>
std::expected<T, VisitError> read_num_until(Source& source, char delimiter) {
    auto token = source.read_str_until_skip_ws(delimiter);
    if (!token) return std::unexpected(std::move(token.error()));
    if constexpr (std::is_floating_point_v<T>) {
        return parse_float<T>(source, *token);
    } else {
        return parse_integer<T>(source, *token);
    }
}

// N components, the last ended by ">", the others by ";".
template <class T, int N>
std::expected<std::array<T, N>, VisitError> read_vec_n(Source& source) {
    std::array<T, N> out{};
    for (int i = 0; i < N; ++i) {
        auto value = read_num_until<T>(source, i + 1 < N ? ';' : '>');
        if (!value) return std::unexpected(std::move(value.error()));
        out[static_cast<std::size_t>(i)] = *value;
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, VisitError> read_base64(Source& source) {
    auto token = source.read_str_until_skip_ws('>');
    if (!token) return std::unexpected(std::move(token.error()));
    auto bytes = base64::decode(*token);
    if (!bytes) return std::unexpected(errors::DecodeError{bytes.error().debug()});
    return std::move(*bytes);
}

// ---- fields ----

template <class T>
std::expected<T, VisitError> read_value(Source& source) {
    if constexpr (std::is_same_v<T, bool>) {
        auto token = source.read_str_until_skip_ws('>');
        if (!token) return std::unexpected(std::move(token.error()));
        if (*token == "true") return true;
        if (*token == "false") return false;
        return std::unexpected(
            VisitError::user("bool must be either true or false, got " + std::string(*token)));
    } else if constexpr (std::is_arithmetic_v<T>) {
        return read_num_until<T>(source, '>');
    } else if constexpr (std::is_same_v<T, glm::quat>) {
        auto parts = read_vec_n<float, 4>(source);
        if (!parts) return std::unexpected(std::move(parts.error()));
        return normalize_quaternion((*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]);
    } else if constexpr (std::is_same_v<T, UnitComplex>) {
        auto parts = read_vec_n<float, 2>(source);
        if (!parts) return std::unexpected(std::move(parts.error()));
        return normalize_complex((*parts)[0], (*parts)[1]);
    } else if constexpr (IsMat<T>::value) {
        constexpr int rows = T::col_type::length();
        auto parts = read_vec_n<float, T::length() * rows>(source);
        if (!parts) return std::unexpected(std::move(parts.error()));
        T m;
        for (int c = 0; c < T::length(); ++c) {
            for (int r = 0; r < rows; ++r) m[c][r] = (*parts)[static_cast<std::size_t>(c * rows + r)];
        }
        return m;
    } else if constexpr (IsVec<T>::value) {
        auto parts = read_vec_n<typename T::value_type, T::length()>(source);
        if (!parts) return std::unexpected(std::move(parts.error()));
        T v;
        for (int i = 0; i < T::length(); ++i) v[i] = (*parts)[static_cast<std::size_t>(i)];
        return v;
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        return read_base64(source);
    } else if constexpr (std::is_same_v<T, uuid::Uuid>) {
        auto token = source.read_str_until_skip_ws('>');
        if (!token) return std::unexpected(std::move(token.error()));
        auto id = uuid::Uuid::parse(*token);
        if (!id) return std::unexpected(errors::UuidError{id.error().message});
        return *id;
    } else if constexpr (std::is_same_v<T, PodArray>) {
        PodArray array;
        auto type_id = read_num_until<std::uint8_t>(source, ';');
        if (!type_id) return std::unexpected(std::move(type_id.error()));
        auto element_size = read_num_until<std::uint32_t>(source, ';');
        if (!element_size) return std::unexpected(std::move(element_size.error()));
        auto bytes = read_base64(source);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        array.type_id = *type_id;
        array.element_size = *element_size;
        array.bytes = std::move(*bytes);
        return array;
    } else {
        static_assert(std::is_same_v<T, std::string>);
        if (auto opened = source.expect('"'); !opened) return std::unexpected(std::move(opened.error()));
        auto text = source.quoted_rest();
        if (!text) return std::unexpected(std::move(text.error()));
        if (auto closed = source.expect('>'); !closed) return std::unexpected(std::move(closed.error()));
        if (!common::is_utf8(*text)) return std::unexpected(errors::InvalidName{});
        return std::move(*text);
    }
}

using ReadValue = std::expected<FieldKind, VisitError> (*)(Source&);

template <std::size_t I>
std::expected<FieldKind, VisitError> read_kind(Source& source) {
    auto value = read_value<std::variant_alternative_t<I, FieldKind>>(source);
    if (!value) return std::unexpected(std::move(value.error()));
    return FieldKind(std::in_place_index<I>, std::move(*value));
}

constexpr auto value_readers = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<ReadValue, field_kind_count>{&read_kind<I>...};
}
(std::make_index_sequence<field_kind_count>{});

// The kind a marker names, compared byte for byte, or field_kind_count.
std::size_t kind_of_marker(std::string_view marker) {
    for (std::size_t i = 0; i < field_kind_count; ++i) {
        if (text_markers[i] == marker) return i;
    }
    return field_kind_count;
}

std::expected<Field, VisitError> read_field(Source& source) {
    auto name = source.read_str_until_skip_ws('<');
    if (!name) return std::unexpected(std::move(name.error()));
    auto marker = source.read_str_until_skip_ws(':');
    if (!marker) return std::unexpected(std::move(marker.error()));
    const std::size_t kind = kind_of_marker(*marker);
    if (kind == field_kind_count)
        return std::unexpected(VisitError::user("unexpected field type: " + std::string(*marker)));
    auto value = value_readers[kind](source);
    if (!value) return std::unexpected(std::move(value.error()));
    return Field(*name, std::move(*value));
}

// One node with its subtree; the node enters the pool after its children.
std::expected<NodeHandle, VisitError> read_node(Source& source, pool::Pool<VisitorNode>& nodes,
                                                std::size_t depth) {
    if (depth > Visitor::max_depth) return std::unexpected(Visitor::nesting_too_deep());
    auto name = source.read_str_until_skip_ws('[');
    if (!name) return std::unexpected(std::move(name.error()));
    VisitorNode node(*name);
    for (;;) {
        auto c = source.peek_after_whitespace();
        if (!c) return std::unexpected(std::move(c.error()));
        if (*c == ']') {
            source.consume();
            if (auto opened = source.expect('{'); !opened) return std::unexpected(std::move(opened.error()));
            break;
        }
        auto field = read_field(source);
        if (!field) return std::unexpected(std::move(field.error()));
        node.fields.push_back(std::move(*field));
    }
    for (;;) {
        auto c = source.peek_after_whitespace();
        if (!c) return std::unexpected(std::move(c.error()));
        if (*c == '}') {
            source.consume();
            break;
        }
        auto child = read_node(source, nodes, depth + 1);
        if (!child) return std::unexpected(std::move(child.error()));
        node.children.push_back(*child);
    }
    const NodeHandle handle = nodes.spawn(std::move(node));
    for (const NodeHandle child : nodes.borrow(handle).children) nodes.borrow_mut(child).parent = handle;
    return handle;
}

}  // namespace

std::expected<Visitor, VisitError> AsciiReader::read_document(std::span<const std::uint8_t> document) {
    Source source(document, std::min<std::size_t>(document.size(), sizeof ascii_magic));
    if (auto header = source.skip_past_colon(); !header) return std::unexpected(std::move(header.error()));
    auto version = read_num_until<std::uint32_t>(source, ';');
    if (!version) return std::unexpected(std::move(version.error()));
    pool::Pool<VisitorNode> nodes;
    auto root = read_node(source, nodes, 0);
    if (!root) return std::unexpected(std::move(root.error()));
    return Visitor::reading(std::move(nodes), *root, *version);
}

}  // namespace kelvane_core::visitor
