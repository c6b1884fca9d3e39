#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-core/base64/base64.hpp"

namespace kelvane_core::base64 {

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

TEST(Base64, EncodesTheStandardVectors) {
    // The test vectors of the standard: every padding length.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(encode(bytes_of(plain)), encoded);
        EXPECT_EQ(decode(encoded), bytes_of(plain)) << encoded;
        EXPECT_EQ(encoded_length(plain.size()), encoded.size());
    }
    EXPECT_EQ(encode(std::vector<std::uint8_t>{0, 1, 2, 3}), "AAECAw==");
    EXPECT_EQ(encode(std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}), "+/+/");
}

TEST(Base64, RandomBytesRoundTrip) {
    std::mt19937 random(7);
    for (std::size_t size = 0; size < 200; ++size) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        std::string text = "prefix";
        encode_to(text, bytes);
        ASSERT_EQ(text.size(), 6 + encoded_length(size));
        EXPECT_EQ(decode(std::string_view(text).substr(6)), bytes) << size;
    }
}

TEST(Base64, DecodingAcceptsOnlyCanonicalText) {
    using Kind = DecodeError::Kind;
    const struct {
        std::string_view text;
        DecodeError error;
        std::string_view debug;
        std::string_view words;
    } cases[] = {
        {"AAECAw=",
         {Kind::InvalidLength, 7, 0},
         "InvalidLength(7)",
         "is cut short: its length, 7, is not a whole number of four-character groups"},
        {"A",
         {Kind::InvalidLength, 1, 0},
         "InvalidLength(1)",
         "is cut short: its length, 1, is not a whole number of four-character groups"},
        {"AAECAx==",
         {Kind::InvalidLastSymbol, 5, 'x'},
         "InvalidLastSymbol(5, 'x')",
         "ends in 'x' at character 5, which leaves bits over"},
        {"AAB=",
         {Kind::InvalidLastSymbol, 2, 'B'},
         "InvalidLastSymbol(2, 'B')",
         "ends in 'B' at character 2, which leaves bits over"},
        {"AA=ECAw=",
         {Kind::InvalidPadding, 2, '='},
         "InvalidPadding(2)",
         "has padding where none may stand, at character 2"},
        {"A===",
         {Kind::InvalidPadding, 1, '='},
         "InvalidPadding(1)",
         "has padding where none may stand, at character 1"},
        {"====",
         {Kind::InvalidPadding, 0, '='},
         "InvalidPadding(0)",
         "has padding where none may stand, at character 0"},
        {"AA==AAAA",
         {Kind::InvalidPadding, 2, '='},
         "InvalidPadding(2)",
         "has padding where none may stand, at character 2"},
        {"AA-_",
         {Kind::InvalidByte, 2, '-'},
         "InvalidByte(2, '-')",
         "holds '-' at character 2, which is no base64 character"},
        {"AA A",
         {Kind::InvalidByte, 2, ' '},
         "InvalidByte(2, ' ')",
         "holds ' ' at character 2, which is no base64 character"},
        {"AA\nA",
         {Kind::InvalidByte, 2, '\n'},
         "InvalidByte(2, 0x0A)",
         "holds 0x0A at character 2, which is no base64 character"},
        {"AA\xC3\xA9",
         {Kind::InvalidByte, 2, 0xC3},
         "InvalidByte(2, 0xC3)",
         "holds 0xC3 at character 2, which is no base64 character"},
    };
    for (const auto& c : cases) {
        auto decoded = decode(c.text);
        ASSERT_FALSE(decoded.has_value()) << c.text;
        EXPECT_EQ(decoded.error(), c.error) << c.text;
        EXPECT_EQ(decoded.error().debug(), c.debug);
        EXPECT_EQ(decoded.error().words(), c.words);
    }
}

}  // namespace kelvane_core::base64
