#pragma once
// The one error of the FBX path: reading a file into a document tree, building
// the object graph from it and converting that graph into a scene all report
// through FbxError. Its display texts are whole messages that begin "FBX: ";
// its debug form (the kind's name, then the payload in parentheses) is what
// warnings about a broken part of a file print.

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "kelvane-core/io/file.hpp"

namespace kelvane_impl::resource::fbx::error {

class FbxError {
public:
    enum class Kind {
        Io,
        UnknownAttributeType,
        InvalidNullRecord,
        InvalidString,
        Custom,
        UnsupportedVersion,
        InvalidPoolHandle,
        UnexpectedType,
        IndexOutOfBounds,
        UnableToFindBone,
        UnableToRemapModelToNode,
        InvalidMapping,
        InvalidReference,
        FileLoadError,
    };

    // The byte reader's text when the data ends before a value does.
    static constexpr const char* end_of_data = "failed to fill whole buffer";

    static FbxError io(std::string text) { return FbxError(Kind::Io, std::move(text), 0); }
    static FbxError unexpected_end() { return io(end_of_data); }
    static FbxError unknown_attribute_type(std::uint8_t code) {
        return FbxError(Kind::UnknownAttributeType, {}, code);
    }
    static FbxError custom(std::string text) { return FbxError(Kind::Custom, std::move(text), 0); }
    static FbxError unsupported_version(std::int32_t version) {
        return FbxError(Kind::UnsupportedVersion, {}, version);
    }
    static FbxError file_load(kelvane_core::io::FileError error);
    // The kinds that carry nothing.
    static FbxError of(Kind kind) { return FbxError(kind, {}, 0); }

    Kind kind() const { return kind_; }
    // The Io or Custom text; empty for the other kinds.
    const std::string& text() const { return text_; }
    // The attribute type code or the version; 0 for the other kinds.
    std::int64_t number() const { return number_; }
    // The file error of FileLoadError; null otherwise.
    const kelvane_core::io::FileError* file_error() const { return file_error_ ? &*file_error_ : nullptr; }

    // "FBX: Io error: failed to fill whole buffer".
    std::string to_string() const;
    // Io("failed to fill whole buffer"), UnknownAttributeType(120), InvalidNullRecord.
    std::string debug() const;

    friend bool operator==(const FbxError& a, const FbxError& b) { return a.debug() == b.debug(); }
    friend std::ostream& operator<<(std::ostream& out, const FbxError& e) { return out << e.to_string(); }

private:
    FbxError(Kind kind, std::string text, std::int64_t number)
        : kind_(kind), text_(std::move(text)), number_(number) {}

    Kind kind_;
    std::string text_;
    std::int64_t number_ = 0;
    std::optional<kelvane_core::io::FileError> file_error_;
};

template <class T>
using FbxResult = std::expected<T, FbxError>;

// Return type sugar: `return fail(FbxError::unexpected_end());`.
inline std::unexpected<FbxError> fail(FbxError error) {
    return std::unexpected<FbxError>(std::move(error));
}

}  // namespace kelvane_impl::resource::fbx::error
