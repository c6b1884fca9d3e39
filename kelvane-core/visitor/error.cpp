#include "kelvane-core/visitor/error.hpp"

#include "common/text.hpp"

namespace kelvane_core::visitor {

std::string AnyError::debug() const {
    return "Any(" + common::debug_quoted(to_string()) + ")";
}

namespace errors {
bool Multiple::operator==(const Multiple& other) const {
    return errors == other.errors;
}
}  // namespace errors

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string VisitError::to_string() const {
    using namespace errors;
    return std::visit(
        Overloaded{
            [](const Multiple& e) {
                std::string out = "multiple errors:[";
                for (const VisitError& inner : e.errors) out += inner.to_string() + ";";
                return out + "]";
            },
            [](const Io& e) { return "io error: " + e.text; },
            [](const UnknownFieldType& e) { return fmt::format("unknown field type {}", e.tag); },
            [](const FieldDoesNotExist& e) { return "field does not exist: " + e.text; },
            [](const FieldAlreadyExists& e) { return "field already exists " + e.name; },
            [](const RegionAlreadyExists& e) { return "region already exists " + e.name; },
            [](const InvalidCurrentNode&) { return std::string("invalid current node"); },
            [](const FieldTypeDoesNotMatch& e) {
                return fmt::format("field type does not match. expected: {}, actual: {}", e.expected,
                                   e.actual);
            },
            [](const RegionDoesNotExist& e) { return "region does not exist: " + e.text; },
            [](const NoActiveNode&) { return std::string("no active node"); },
            [](const NotSupportedFormat&) { return std::string("not supported format"); },
            [](const InvalidName&) { return std::string("invalid name"); },
            [](const TypeMismatch& e) {
                return fmt::format("type mismatch. expected: {}, actual: {}", e.expected, e.actual);
            },
            [](const RefCellAlreadyMutableBorrowed&) {
                return std::string("ref cell already mutable borrowed");
            },
            [](const User& e) { return "user defined error: " + e.text; },
            [](const UnexpectedRcNullIndex&) { return std::string("unexpected rc null index"); },
            [](const PoisonedMutex&) { return std::string("attempt to lock poisoned mutex"); },
            [](const FileLoadError& e) { return "file load error: " + e.error.debug(); },
            [](const ParseIntError& e) { return "unable to parse integer: " + e.debug; },
            [](const ParseFloatError& e) { return "unable to parse float: " + e.debug; },
            [](const DecodeError& e) { return "base64 decoding error: " + e.debug; },
            [](const UuidError& e) { return "uuid error: " + e.debug; },
            [](const Any& e) { return e.error ? e.error->to_string() : std::string(); },
        },
        value);
}

std::string VisitError::debug() const {
    using namespace errors;
    using common::debug_quoted;
    return std::visit(
        Overloaded{
            [](const Multiple& e) {
                std::string out = "Multiple([";
                for (std::size_t i = 0; i < e.errors.size(); ++i) {
                    if (i > 0) out += ", ";
                    out += e.errors[i].debug();
                }
                return out + "])";
            },
            [](const Io& e) { return "Io(" + debug_quoted(e.text) + ")"; },
            [](const UnknownFieldType& e) { return fmt::format("UnknownFieldType({})", e.tag); },
            [](const FieldDoesNotExist& e) { return "FieldDoesNotExist(" + debug_quoted(e.text) + ")"; },
            [](const FieldAlreadyExists& e) { return "FieldAlreadyExists(" + debug_quoted(e.name) + ")"; },
            [](const RegionAlreadyExists& e) { return "RegionAlreadyExists(" + debug_quoted(e.name) + ")"; },
            [](const InvalidCurrentNode&) { return std::string("InvalidCurrentNode"); },
            [](const FieldTypeDoesNotMatch& e) {
                return "FieldTypeDoesNotMatch { expected: " + debug_quoted(e.expected) +
                       ", actual: " + debug_quoted(e.actual) + " }";
            },
            [](const RegionDoesNotExist& e) { return "RegionDoesNotExist(" + debug_quoted(e.text) + ")"; },
            [](const NoActiveNode&) { return std::string("NoActiveNode"); },
            [](const NotSupportedFormat&) { return std::string("NotSupportedFormat"); },
            [](const InvalidName&) { return std::string("InvalidName"); },
            [](const TypeMismatch& e) {
                return "TypeMismatch { expected: " + debug_quoted(e.expected) +
                       ", actual: " + debug_quoted(e.actual) + " }";
            },
            [](const RefCellAlreadyMutableBorrowed&) { return std::string("RefCellAlreadyMutableBorrowed"); },
            [](const User& e) { return "User(" + debug_quoted(e.text) + ")"; },
            [](const UnexpectedRcNullIndex&) { return std::string("UnexpectedRcNullIndex"); },
            [](const PoisonedMutex&) { return std::string("PoisonedMutex"); },
            [](const FileLoadError& e) { return "FileLoadError(" + e.error.debug() + ")"; },
            [](const ParseIntError& e) { return "ParseIntError(" + e.debug + ")"; },
            [](const ParseFloatError& e) { return "ParseFloatError(" + e.debug + ")"; },
            [](const DecodeError& e) { return "DecodeError(" + e.debug + ")"; },
            [](const UuidError& e) { return "UuidError(" + e.debug + ")"; },
            [](const Any& e) { return e.error ? e.error->debug() : std::string("Any"); },
        },
        value);
}

}  // namespace kelvane_core::visitor
