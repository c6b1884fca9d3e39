#include "kelvane-impl/resource/fbx/document/values.hpp"

#include "kelvane-impl/resource/fbx/document/binary/little_endian.hpp"

namespace kelvane_impl::resource::fbx::document {

std::size_t FbxArray::element_size(Kind kind) {
    switch (kind) {
        case Kind::Bool:
        case Kind::Byte:
            return 1;
        case Kind::Integer:
        case Kind::Float:
            return 4;
        case Kind::Long:
        case Kind::Double:
            return 8;
    }
    return 1;
}

FbxAttribute FbxArray::at(std::size_t index) const {
    const auto element = std::span<const std::uint8_t>(bytes_).subspan(index * element_size(kind_));
    switch (kind_) {
        case Kind::Bool:
            return FbxAttribute::from_bool(element[0] != 0);
        case Kind::Integer:
            return FbxAttribute::from_integer(binary::little_endian<std::int32_t>(element));
        case Kind::Long:
            return FbxAttribute::from_long(binary::little_endian<std::int64_t>(element));
        case Kind::Float:
            return FbxAttribute::from_float(binary::little_endian<float>(element));
        case Kind::Double:
            return FbxAttribute::from_double(binary::little_endian<double>(element));
        case Kind::Byte:
            return FbxAttribute::from_integer(element[0]);
    }
    return FbxAttribute{};
}

}  // namespace kelvane_impl::resource::fbx::document
