#include "kelvane-impl/resource/fbx/error.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-core/io/bounded_file.hpp"

namespace kelvane_impl::resource::fbx::error {

namespace {

const char* kind_name(FbxError::Kind kind) {
    switch (kind) {
        case FbxError::Kind::Io:
            return "Io";
        case FbxError::Kind::UnknownAttributeType:
            return "UnknownAttributeType";
        case FbxError::Kind::InvalidNullRecord:
            return "InvalidNullRecord";
        case FbxError::Kind::InvalidString:
            return "InvalidString";
        case FbxError::Kind::Custom:
            return "Custom";
        case FbxError::Kind::UnsupportedVersion:
            return "UnsupportedVersion";
        case FbxError::Kind::InvalidPoolHandle:
            return "InvalidPoolHandle";
        case FbxError::Kind::UnexpectedType:
            return "UnexpectedType";
        case FbxError::Kind::IndexOutOfBounds:
            return "IndexOutOfBounds";
        case FbxError::Kind::UnableToFindBone:
            return "UnableToFindBone";
        case FbxError::Kind::UnableToRemapModelToNode:
            return "UnableToRemapModelToNode";
        case FbxError::Kind::InvalidMapping:
            return "InvalidMapping";
        case FbxError::Kind::InvalidReference:
            return "InvalidReference";
        case FbxError::Kind::FileLoadError:
            return "FileLoadError";
    }
    return "Unknown";
}

}  // namespace

FbxError FbxError::file_load(kelvane_core::io::FileError error) {
    FbxError out(Kind::FileLoadError, {}, 0);
    out.file_error_ = std::move(error);
    return out;
}

std::string FbxError::to_string() const {
    switch (kind_) {
        case Kind::Io:
            return "FBX: Io error: " + text_;
        case Kind::UnknownAttributeType:
            return fmt::format("FBX: Unknown or unsupported attribute type {}", number_);
        case Kind::InvalidNullRecord:
            return "FBX: Corrupted null record of binary FBX";
        case Kind::InvalidString:
            return "FBX: A string has invalid content (non UTF8-compliant)";
        case Kind::Custom:
            return "FBX: An error has occurred: " + text_;
        case Kind::UnsupportedVersion:
            return fmt::format("FBX: Version is not supported: {}", number_);
        case Kind::InvalidPoolHandle:
            return "FBX: Internal handle is invalid.";
        case Kind::UnexpectedType:
            return "FBX: Internal invalid cast.";
        case Kind::IndexOutOfBounds:
            return "FBX: Index is out-of-bounds.";
        case Kind::UnableToFindBone:
            return "FBX: Vertex references non existing bone.";
        case Kind::UnableToRemapModelToNode:
            return "FBX: There is no corresponding scene node for a FBX model.";
        case Kind::InvalidMapping:
            return "FBX: Unknown or unsupported mapping.";
        case Kind::InvalidReference:
            return "FBX: Unknown or unsupported reference.";
        case Kind::FileLoadError:
            return file_error_ ? fmt::format("FBX: File load error: {}.",
                                             kelvane_core::io::failure_words(*file_error_))
                               : std::string("FBX: File load error.");
    }
    return "FBX: An error has occurred.";
}

std::string FbxError::debug() const {
    const std::string name = kind_name(kind_);
    switch (kind_) {
        case Kind::Io:
        case Kind::Custom:
            return name + "(" + common::debug_quoted(text_) + ")";
        case Kind::UnknownAttributeType:
        case Kind::UnsupportedVersion:
            return fmt::format("{}({})", name, number_);
        case Kind::FileLoadError:
            return name + "(" + (file_error_ ? file_error_->debug() : std::string()) + ")";
        default:
            return name;
    }
}

}  // namespace kelvane_impl::resource::fbx::error
