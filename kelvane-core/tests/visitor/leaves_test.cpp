#include <array>
#include <filesystem>

#include <gtest/gtest.h>

#include "kelvane-core/tests/visitor/helpers.hpp"
#include "kelvane-core/visitor/pod.hpp"

namespace kelvane_core::visitor::tests {

namespace {

// A tree whose root holds the fields given, in reading mode.
Visitor reading(std::initializer_list<Field> fields) {
    Visitor writer;
    for (const Field& field : fields) EXPECT_TRUE(writer.add_field(field.name, field.kind).has_value());
    return reloaded(writer);
}

}  // namespace

TEST(LeafVisit, EachScalarIsOneFieldOfItsKind) {
    Visitor writer;
    bool flag = true;
    std::int16_t small = -7;
    std::size_t word = std::size_t{1} << 40;
    std::ptrdiff_t signed_word = -5;
    double wide = 0.25;
    glm::vec<2, std::int16_t> tile{3, -4};
    glm::mat3 basis(2.0f);
    uuid::Uuid id = uuid::Uuid::new_v4();
    char32_t letter = U'é';
    ASSERT_TRUE(visit(flag, "Flag", writer).has_value());
    ASSERT_TRUE(visit(small, "Small", writer).has_value());
    ASSERT_TRUE(visit(word, "Word", writer).has_value());
    ASSERT_TRUE(visit(signed_word, "SignedWord", writer).has_value());
    ASSERT_TRUE(visit(wide, "Wide", writer).has_value());
    ASSERT_TRUE(visit(tile, "Tile", writer).has_value());
    ASSERT_TRUE(visit(basis, "Basis", writer).has_value());
    ASSERT_TRUE(visit(id, "Id", writer).has_value());
    ASSERT_TRUE(visit(letter, "Letter", writer).has_value());

    const auto& fields = writer.current_node().fields;
    const std::vector<std::string_view> kinds = {"Bool",       "I16",     "U64",  "I64", "F64",
                                                 "Vector2I16", "Matrix3", "Uuid", "U32"};
    ASSERT_EQ(fields.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kind_name(fields[i].kind), kinds[i]) << fields[i].name;
    EXPECT_EQ(fields.back().kind, FieldKind(std::uint32_t{233}));

    Visitor reader = reloaded(writer);
    bool flag_read = false;
    std::int16_t small_read = 0;
    std::size_t word_read = 0;
    std::ptrdiff_t signed_word_read = 0;
    double wide_read = 0;
    glm::vec<2, std::int16_t> tile_read{};
    glm::mat3 basis_read{};
    uuid::Uuid id_read;
    char32_t letter_read = 0;
    ASSERT_TRUE(visit(flag_read, "Flag", reader).has_value());
    ASSERT_TRUE(visit(small_read, "Small", reader).has_value());
    ASSERT_TRUE(visit(word_read, "Word", reader).has_value());
    ASSERT_TRUE(visit(signed_word_read, "SignedWord", reader).has_value());
    ASSERT_TRUE(visit(wide_read, "Wide", reader).has_value());
    ASSERT_TRUE(visit(tile_read, "Tile", reader).has_value());
    ASSERT_TRUE(visit(basis_read, "Basis", reader).has_value());
    ASSERT_TRUE(visit(id_read, "Id", reader).has_value());
    ASSERT_TRUE(visit(letter_read, "Letter", reader).has_value());
    EXPECT_EQ(flag_read, flag);
    EXPECT_EQ(small_read, small);
    EXPECT_EQ(word_read, word);
    EXPECT_EQ(signed_word_read, signed_word);
    EXPECT_EQ(wide_read, wide);
    EXPECT_EQ(tile_read, tile);
    EXPECT_EQ(basis_read, basis);
    EXPECT_EQ(id_read, id);
    EXPECT_EQ(letter_read, letter);
}

TEST(LeafVisit, ReadingErrorsLeaveTheValueAsItWas) {
    Visitor reader = reading({Field("Speed", FieldKind(2.0)), Field("Word", FieldKind(std::uint32_t{3})),
                              Field("Surrogate", FieldKind(std::uint32_t{0xD800})),
                              Field("TooHigh", FieldKind(std::uint32_t{0x110000}))});
    float speed = 1.5f;
    auto mismatch = visit(speed, "Speed", reader);
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(mismatch.error(), VisitError(errors::FieldTypeDoesNotMatch{"FieldKind::F32", "F64(2.0)"}));
    EXPECT_EQ(speed, 1.5f);

    std::size_t word = 9;
    EXPECT_EQ(visit(word, "Word", reader).error(),
              VisitError(errors::FieldTypeDoesNotMatch{"FieldKind::U64", "U32(3)"}));
    EXPECT_EQ(word, 9u);

    char32_t letter = U'x';
    EXPECT_EQ(visit(letter, "Surrogate", reader).error(),
              VisitError::user("Stored code point 55296 is not a Unicode scalar value."));
    EXPECT_EQ(visit(letter, "TooHigh", reader).error(),
              VisitError::user("Stored code point 1114112 is not a Unicode scalar value."));
    EXPECT_EQ(letter, U'x');
}

TEST(LeafVisit, AFieldNameIsWrittenOnce) {
    Visitor writer;
    std::uint32_t count = 7;
    ASSERT_TRUE(visit(count, "Count", writer).has_value());
    auto again = visit(count, "Count", writer);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().to_string(), "field already exists Count");
    EXPECT_EQ(writer.current_node().fields.size(), 1u);
}

TEST(LeafVisit, TextReadsItsEarlierFormFirst) {
    Visitor writer;
    {
        auto earlier = writer.enter_region("Name");
        ASSERT_TRUE(writer.add_field("Length", FieldKind(std::uint32_t{5})).has_value());
        ASSERT_TRUE(writer.add_field("Data", FieldKind(std::vector<std::uint8_t>{'e', 'a', 'r', 'l', 'y'}))
                        .has_value());
    }
    {
        auto broken = writer.enter_region("Broken");
        ASSERT_TRUE(writer.add_field("Length", FieldKind(std::uint32_t{1})).has_value());
        ASSERT_TRUE(writer.add_field("Data", FieldKind(std::vector<std::uint8_t>{0xFF})).has_value());
    }
    ASSERT_TRUE(writer.add_field("Name", FieldKind(std::string("current"))).has_value());
    ASSERT_TRUE(writer.add_field("Plain", FieldKind(std::string("plain"))).has_value());
    Visitor reader = reloaded(writer);

    std::string text;
    ASSERT_TRUE(visit(text, "Name", reader).has_value());
    EXPECT_EQ(text, "early");
    ASSERT_TRUE(visit(text, "Plain", reader).has_value());
    EXPECT_EQ(text, "plain");
    // An earlier form that is not UTF-8 falls back to the field, which is missing.
    EXPECT_EQ(visit(text, "Broken", reader).error(), reader.field_does_not_exist("Broken"));
    EXPECT_EQ(reader.breadcrumbs(), "__ROOT__");
}

TEST(LeafVisit, PathsAreStoredWithForwardSlashes) {
    Visitor writer;
    std::filesystem::path path = "textures\\car\\body.png";
    ASSERT_TRUE(visit(path, "Texture", writer).has_value());
    Visitor reader = reloaded(writer);
    {
        auto region = reader.enter_region("Texture");
        ASSERT_TRUE(region.has_value());
        EXPECT_EQ(reader.current_node().fields[0], Field("Length", FieldKind(std::uint32_t{21})));
    }
    std::filesystem::path read;
    ASSERT_TRUE(visit(read, "Texture", reader).has_value());
    EXPECT_EQ(read, std::filesystem::path("textures/car/body.png"));

    Visitor no_length;
    {
        auto region = no_length.enter_region("P");
        ASSERT_TRUE(no_length.add_field("Data", FieldKind(std::vector<std::uint8_t>{'a'})).has_value());
    }
    Visitor no_length_reader = reloaded(no_length);
    EXPECT_TRUE(visit(read, "P", no_length_reader).error().is<errors::FieldDoesNotExist>());

    Visitor bad_bytes;
    {
        auto region = bad_bytes.enter_region("P");
        ASSERT_TRUE(bad_bytes.add_field("Length", FieldKind(std::uint32_t{1})).has_value());
        ASSERT_TRUE(bad_bytes.add_field("Data", FieldKind(std::vector<std::uint8_t>{0xFF})).has_value());
    }
    Visitor bad_bytes_reader = reloaded(bad_bytes);
    EXPECT_EQ(visit(read, "P", bad_bytes_reader).error(), VisitError(errors::InvalidName{}));
    EXPECT_EQ(read, std::filesystem::path("textures/car/body.png"));
}

TEST(LeafVisit, FixedArraysFillTheirFirstItems) {
    std::array<float, 3> fractions = {0.1f, 0.2f, 0.3f};
    Visitor writer;
    ASSERT_TRUE(visit(fractions, "Fractions", writer).has_value());
    {
        auto region = writer.enter_region("Fractions");
        ASSERT_FALSE(region.has_value());  // written once
    }
    const auto stored_array = [](std::uint32_t length) {
        Visitor w;
        auto region = w.enter_region("Fractions");
        EXPECT_TRUE(w.add_field("Length", FieldKind(length)).has_value());
        for (std::uint32_t i = 0; i < length; ++i) {
            auto item = w.enter_region(fmt::format("Item{}", i));
            EXPECT_TRUE(w.add_field("ItemData", FieldKind(9.0f + static_cast<float>(i))).has_value());
        }
        return reloaded(w);
    };
    std::array<float, 3> read = {1, 2, 3};
    Visitor full = reloaded(writer);
    ASSERT_TRUE(visit(read, "Fractions", full).has_value());
    EXPECT_EQ(read, fractions);

    read = {1, 2, 3};
    Visitor shorter = stored_array(2);
    ASSERT_TRUE(visit(read, "Fractions", shorter).has_value());
    EXPECT_EQ(read, (std::array<float, 3>{9, 10, 3}));

    Visitor longer = stored_array(4);
    EXPECT_EQ(visit(read, "Fractions", longer).error(),
              VisitError::user("Not enough space in static array, got 4, needed 3!"));
}

TEST(LeafVisit, BlobsAndPodArraysStoreWholeVectors) {
    struct Tile {
        std::int16_t page_x, page_y, tile_x, tile_y;
        bool operator==(const Tile&) const = default;
    };
    std::vector<Tile> tiles = {{1, 2, 3, 4}, {-1, -2, -3, -4}};
    std::vector<std::uint8_t> pixels = {1, 2, 3};
    Visitor writer;
    ASSERT_TRUE(BinaryBlob<Tile>(tiles).visit("Tiles", writer).has_value());
    ASSERT_TRUE(PodVecView<std::uint8_t>(pixels).visit("Data", writer).has_value());
    EXPECT_EQ(writer.current_node().fields[1].kind, FieldKind(PodArray{0, 1, {1, 2, 3}}));

    Visitor reader = reloaded(writer);
    std::vector<Tile> tiles_read;
    std::vector<std::uint8_t> pixels_read;
    ASSERT_TRUE(BinaryBlob<Tile>(tiles_read).visit("Tiles", reader).has_value());
    ASSERT_TRUE(PodVecView<std::uint8_t>(pixels_read).visit("Data", reader).has_value());
    EXPECT_EQ(tiles_read, tiles);
    EXPECT_EQ(pixels_read, pixels);

    // A 20-byte blob holds two 8-byte tiles; the tail is ignored.
    Visitor tail = reading({Field("Tiles", FieldKind(std::vector<std::uint8_t>(20, 0)))});
    ASSERT_TRUE(BinaryBlob<Tile>(tiles_read).visit("Tiles", tail).has_value());
    EXPECT_EQ(tiles_read.size(), 2u);

    struct Case {
        FieldKind stored;
        VisitError error;
    };
    const Case cases[] = {
        {FieldKind(PodArray{8, 4, {0, 0, 0x80, 0x3F}}), errors::TypeMismatch{"u8", "f32"}},
        {FieldKind(PodArray{12, 1, {1}}), errors::TypeMismatch{"u8", "Invalid Type"}},
        {FieldKind(PodArray{0, 0, {1, 2}}),
         VisitError::user("Pod array \"Data\" has element size 0, expected 1.")},
        {FieldKind(std::vector<std::uint8_t>{1}),
         errors::FieldTypeDoesNotMatch{"FieldKind::PodArray", "BinaryBlob([1])"}},
    };
    for (const Case& c : cases) {
        Visitor stored = reading({Field("Data", c.stored)});
        pixels_read = {7};
        EXPECT_EQ(PodVecView<std::uint8_t>(pixels_read).visit("Data", stored).error(), c.error);
        EXPECT_EQ(pixels_read, std::vector<std::uint8_t>{7});
    }
}

}  // namespace kelvane_core::visitor::tests
