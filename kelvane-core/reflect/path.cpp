#include "kelvane-core/reflect/path.hpp"

#include <limits>
#include <optional>

#include "common/text.hpp"

namespace kelvane_core::reflect {

namespace {

std::string_view kind_name(ReflectPathErrorKind kind) {
    switch (kind) {
        case ReflectPathErrorKind::UnclosedBrackets:
            return "UnclosedBrackets";
        case ReflectPathErrorKind::InvalidIndexSyntax:
            return "InvalidIndexSyntax";
        case ReflectPathErrorKind::UnknownField:
            return "UnknownField";
        case ReflectPathErrorKind::NoItemForIndex:
            return "NoItemForIndex";
        case ReflectPathErrorKind::InvalidDowncast:
            return "InvalidDowncast";
        case ReflectPathErrorKind::NotAnArray:
            return "NotAnArray";
        case ReflectPathErrorKind::PathTooLong:
            return "PathTooLong";
    }
    return "UnknownPathError";
}

bool carries_text(ReflectPathErrorKind kind) {
    return kind != ReflectPathErrorKind::InvalidDowncast && kind != ReflectPathErrorKind::NotAnArray;
}

// One walk over one path: each step cuts a component off the front and
// resolves it inside the callback that hands out the value found, so no view
// outlives the call that handed it out.
class Walk {
public:
    explicit Walk(FunctionRef<void(std::expected<Mut, ReflectPathError>)> callback) : callback_(callback) {}

    void resolve(Mut value, std::string_view path, std::size_t components) {
        if (path.starts_with('.')) path.remove_prefix(1);
        if (components == max_path_components) {
            fail(ReflectPathErrorKind::PathTooLong, path);
            return;
        }
        if (path.starts_with('[')) {
            const std::size_t close = path.find(']');
            if (close == std::string_view::npos) {
                fail(ReflectPathErrorKind::UnclosedBrackets, path);
                return;
            }
            resolve_index(value, path.substr(1, close - 1), path.substr(close + 1), components + 1);
            return;
        }
        const std::size_t stop = path.find_first_of(".[");
        const std::string_view name = path.substr(0, stop);
        std::string_view rest;
        if (stop != std::string_view::npos) rest = path.substr(path[stop] == '.' ? stop + 1 : stop);
        value.field_mut(name, [&](std::optional<Mut> field) {
            if (!field) {
                fail(ReflectPathErrorKind::UnknownField, name);
                return;
            }
            next(*field, rest, components + 1);
        });
    }

private:
    void resolve_index(Mut value, std::string_view index, std::string_view rest, std::size_t components) {
        bool is_array = false;
        value.as_array_mut([&](std::optional<ArrayMut> array) {
            if (!array) return;
            is_array = true;
            const std::optional<std::uint64_t> at = parse_path_index(index);
            if (!at) {
                fail(ReflectPathErrorKind::InvalidIndexSyntax, index);
                return;
            }
            const std::optional<Mut> item = array->reflect_index_mut(*at);
            if (!item) {
                fail(ReflectPathErrorKind::NoItemForIndex, index);
                return;
            }
            next(*item, rest, components);
        });
        if (is_array) return;

        bool is_map = false;
        value.as_hash_map_mut([&](std::optional<HashMapMut> map) {
            if (!map) return;
            is_map = true;
            map->try_fetch_by_str_path_mut(index, [&](std::optional<Mut> entry) {
                if (!entry) {
                    fail(ReflectPathErrorKind::NoItemForIndex, index);
                    return;
                }
                next(*entry, rest, components);
            });
        });
        if (!is_map) fail(ReflectPathErrorKind::NotAnArray, {});
    }

    void next(Mut found, std::string_view rest, std::size_t components) {
        if (rest.empty()) {
            callback_(found);
        } else {
            resolve(found, rest, components);
        }
    }

    void fail(ReflectPathErrorKind kind, std::string_view s) {
        callback_(std::unexpected(ReflectPathError{kind, s}));
    }

    FunctionRef<void(std::expected<Mut, ReflectPathError>)> callback_;
};

}  // namespace

std::string debug_text(const ReflectPathError& error) {
    std::string out(kind_name(error.kind));
    if (carries_text(error.kind)) {
        out += " { s: ";
        out += common::debug_quoted(error.s);
        out += " }";
    }
    return out;
}

std::string debug_text_alternate(const ReflectPathError& error) {
    std::string out(kind_name(error.kind));
    if (carries_text(error.kind)) {
        out += " {\n    s: ";
        out += common::debug_quoted(error.s);
        out += ",\n}";
    }
    return out;
}

std::optional<std::uint64_t> parse_path_index(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

void resolve_path_mut(Mut value, std::string_view path,
                      FunctionRef<void(std::expected<Mut, ReflectPathError>)> callback) {
    Walk(callback).resolve(value, path, 0);
}

}  // namespace kelvane_core::reflect
