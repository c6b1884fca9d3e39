#pragma once
// Interned strings in RON: read and written exactly like strings; what is
// read is interned, so it shares the table's state with every other copy of
// the same text.

#include "kelvane-core/ron/ron.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"

namespace kelvane_core::ron {

inline Result<sstorage::ImmutableString> read_immutable_string(Reader& reader) {
    auto text = reader.read_string();
    if (!text) return std::unexpected(std::move(text.error()));
    return sstorage::ImmutableString(std::move(*text));
}

inline Result<void> write_immutable_string(Writer& writer, const sstorage::ImmutableString& value) {
    return writer.string(value.text());
}

}  // namespace kelvane_core::ron
