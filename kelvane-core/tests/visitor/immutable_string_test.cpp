// Interned strings in saved files: a plain text field, read back into the
// process-wide table.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/tests/visitor/helpers.hpp"

namespace kelvane_core::visitor::tests {

using sstorage::ImmutableString;

TEST(ImmutableStringVisit, SavesAPlainTextFieldAndLoadsSharingTheTablesState) {
    ImmutableString name("diffuseTexture");
    Visitor writer;
    ASSERT_TRUE(visit(name, "Binding", writer).has_value());
    const Field* field = writer.find_field("Binding");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(std::get<std::string>(field->kind), "diffuseTexture");

    // Written as a text, read as an interned string, and the other way round.
    Visitor reader = reloaded(writer);
    ImmutableString loaded("something else");
    ASSERT_TRUE(visit(loaded, "Binding", reader).has_value());
    EXPECT_TRUE(loaded.shares_state_with(ImmutableString("diffuseTexture")));
    std::string plain;
    ASSERT_TRUE(visit(plain, "Binding", reader).has_value());
    EXPECT_EQ(plain, "diffuseTexture");

    ImmutableString from_text;
    ASSERT_TRUE(round_trip(std::string("lightmapTexture"), from_text).has_value());
    EXPECT_TRUE(from_text.shares_state_with(ImmutableString("lightmapTexture")));
}

TEST(ImmutableStringVisit, AFailedReadKeepsTheOldValue) {
    Visitor writer;
    std::uint32_t number = 7;
    ASSERT_TRUE(visit(number, "Number", writer).has_value());
    Visitor reader = reloaded(writer);
    const ImmutableString before("normalTexture");
    for (const char* name : {"Number", "Missing"}) {
        ImmutableString value = before;
        EXPECT_FALSE(visit(value, name, reader).has_value()) << name;
        EXPECT_TRUE(value.shares_state_with(before)) << name;
    }
}

}  // namespace kelvane_core::visitor::tests
