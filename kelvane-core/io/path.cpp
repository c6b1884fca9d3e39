#include "kelvane-core/io/path.hpp"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <string>

#include "common/utf8.hpp"

namespace kelvane_core::io {
namespace {

// The full lower-case form of one character in UTF-16: at most three
// characters, each at most two units; a little room to spare.
struct LowerForm {
    std::array<UChar, 8> units{};
    int32_t length = 0;

    bool operator==(const LowerForm& other) const {
        return length == other.length &&
               std::equal(units.begin(), units.begin() + length, other.units.begin());
    }
};

LowerForm lower_form(char32_t scalar) {
    std::array<UChar, 2> source{};
    int32_t source_length = 0;
    UBool error = false;
    U16_APPEND(source.data(), source_length, 2, static_cast<UChar32>(scalar), error);
    LowerForm form;
    UErrorCode status = U_ZERO_ERROR;
    form.length = u_strToLower(form.units.data(), static_cast<int32_t>(form.units.size()), source.data(),
                               source_length, "", &status);
    if (U_FAILURE(status) || error) {
        // Cannot happen for a scalar value; compare the character itself then.
        form.length = source_length;
        std::copy(source.begin(), source.begin() + source_length, form.units.begin());
    }
    return form;
}

}  // namespace

std::filesystem::path replace_slashes(const std::filesystem::path& path) {
    std::string text = common::lossy_utf8(path.native());
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(std::move(text));
}

bool cmp_strings_case_insensitive(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    while (!a.empty() && !b.empty()) {
        const common::DecodedChar x = common::decode_utf8_lossy(a);
        const common::DecodedChar y = common::decode_utf8_lossy(b);
        if (x.scalar != y.scalar && !(lower_form(x.scalar) == lower_form(y.scalar))) return false;
        a.remove_prefix(x.length);
        b.remove_prefix(y.length);
    }
    return true;
}

}  // namespace kelvane_core::io
