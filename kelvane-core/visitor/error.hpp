#pragma once
// The one error of every visit, reader, writer and entry point of the
// visitor: 23 cases, each with a fixed display text ("field does not exist:
// __ROOT__ > Body > Mass") that reaches the engine log whenever a save or a
// load fails. The cases stand in a fixed order; VisitError::value holds one.

#include <cstdint>
#include <expected>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "kelvane-core/io/file.hpp"

namespace kelvane_core::visitor {

struct VisitError;

// A failure of another library carried whole: its own display text is the
// error's text.
class AnyError {
public:
    virtual ~AnyError() = default;
    virtual std::string to_string() const = 0;
    // "TypeName(...)"; the display text in quotes unless a type says more.
    virtual std::string debug() const;
};

namespace errors {

struct Multiple {
    std::vector<VisitError> errors;
    bool operator==(const Multiple&) const;
};
// An input/output failure, by the system's text.
struct Io {
    std::string text;
    bool operator==(const Io&) const = default;
};
struct UnknownFieldType {
    std::uint8_t tag = 0;
    bool operator==(const UnknownFieldType&) const = default;
};
struct FieldDoesNotExist {
    std::string text;
    bool operator==(const FieldDoesNotExist&) const = default;
};
struct FieldAlreadyExists {
    std::string name;
    bool operator==(const FieldAlreadyExists&) const = default;
};
struct RegionAlreadyExists {
    std::string name;
    bool operator==(const RegionAlreadyExists&) const = default;
};
struct InvalidCurrentNode {
    bool operator==(const InvalidCurrentNode&) const = default;
};
struct FieldTypeDoesNotMatch {
    std::string_view expected;
    std::string actual;
    bool operator==(const FieldTypeDoesNotMatch&) const = default;
};
struct RegionDoesNotExist {
    std::string text;
    bool operator==(const RegionDoesNotExist&) const = default;
};
struct NoActiveNode {
    bool operator==(const NoActiveNode&) const = default;
};
struct NotSupportedFormat {
    bool operator==(const NotSupportedFormat&) const = default;
};
struct InvalidName {
    bool operator==(const InvalidName&) const = default;
};
struct TypeMismatch {
    std::string_view expected;
    std::string_view actual;
    bool operator==(const TypeMismatch&) const = default;
};
struct RefCellAlreadyMutableBorrowed {
    bool operator==(const RefCellAlreadyMutableBorrowed&) const = default;
};
// A condition a visit reports in its own words.
struct User {
    std::string text;
    bool operator==(const User&) const = default;
};
struct UnexpectedRcNullIndex {
    bool operator==(const UnexpectedRcNullIndex&) const = default;
};
struct PoisonedMutex {
    bool operator==(const PoisonedMutex&) const = default;
};
struct FileLoadError {
    io::FileError error;
    bool operator==(const FileLoadError& other) const { return error.debug() == other.error.debug(); }
};
// The four parse failures of the text form carry the parser's debug text.
struct ParseIntError {
    std::string debug;
    bool operator==(const ParseIntError&) const = default;
};
struct ParseFloatError {
    std::string debug;
    bool operator==(const ParseFloatError&) const = default;
};
struct DecodeError {
    std::string debug;
    bool operator==(const DecodeError&) const = default;
};
struct UuidError {
    std::string debug;
    bool operator==(const UuidError&) const = default;
};
// Equal when both hold the same error object.
struct Any {
    std::shared_ptr<const AnyError> error;
    bool operator==(const Any&) const = default;
};

}  // namespace errors

struct VisitError {
    using Value =
        std::variant<errors::Multiple, errors::Io, errors::UnknownFieldType, errors::FieldDoesNotExist,
                     errors::FieldAlreadyExists, errors::RegionAlreadyExists, errors::InvalidCurrentNode,
                     errors::FieldTypeDoesNotMatch, errors::RegionDoesNotExist, errors::NoActiveNode,
                     errors::NotSupportedFormat, errors::InvalidName, errors::TypeMismatch,
                     errors::RefCellAlreadyMutableBorrowed, errors::User, errors::UnexpectedRcNullIndex,
                     errors::PoisonedMutex, errors::FileLoadError, errors::ParseIntError,
                     errors::ParseFloatError, errors::DecodeError, errors::UuidError, errors::Any>;
    Value value;

    template <class E>
    requires(!std::is_same_v<std::remove_cvref_t<E>, VisitError> && std::is_constructible_v<Value, E&&>)
        VisitError(E&& e)
        : value(std::forward<E>(e)) {}

    static VisitError user(std::string text) { return errors::User{std::move(text)}; }
    static VisitError io(std::string text) { return errors::Io{std::move(text)}; }
    static VisitError any(std::shared_ptr<const AnyError> error) { return errors::Any{std::move(error)}; }

    template <class E>
    bool is() const {
        return std::holds_alternative<E>(value);
    }
    template <class E>
    const E& as() const {
        return std::get<E>(value);
    }

    // "field already exists Count", "multiple errors:[no active node;]".
    std::string to_string() const;
    // The case name with its payload: FieldAlreadyExists("Count"),
    // TypeMismatch { expected: "u8", actual: "f32" }.
    std::string debug() const;

    bool operator==(const VisitError&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const VisitError& e) { return out << e.to_string(); }
};

using VisitResult = std::expected<void, VisitError>;

// Return type sugar: `return fail(errors::InvalidName{});`.
inline std::unexpected<VisitError> fail(VisitError error) {
    return std::unexpected(std::move(error));
}

}  // namespace kelvane_core::visitor

template <>
struct fmt::formatter<kelvane_core::visitor::VisitError> : fmt::formatter<std::string> {
    auto format(const kelvane_core::visitor::VisitError& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string>::format(e.to_string(), ctx);
    }
};
