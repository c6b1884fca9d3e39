#include "game/wire/record.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using game::wire::Reader;
using game::wire::Writer;
using Bytes = std::vector<std::uint8_t>;

// One record that holds every kind the encoding knows.
struct Sample {
    std::uint8_t a;
    std::uint16_t b;
    std::uint32_t c;
    std::uint64_t d;
    std::int8_t e;
    std::int16_t f;
    std::int32_t g;
    std::int64_t h;
    float i;
    double j;
    bool k;
    std::string name;
    std::vector<std::uint16_t> laps;
    std::array<std::uint8_t, 3> colour;
    std::optional<std::int32_t> best;
    std::optional<std::int32_t> worst;
};

void write(Writer& w, const Sample& s) {
    w.u8(s.a);
    w.u16(s.b);
    w.u32(s.c);
    w.u64(s.d);
    w.i8(s.e);
    w.i16(s.f);
    w.i32(s.g);
    w.i64(s.h);
    w.f32(s.i);
    w.f64(s.j);
    w.boolean(s.k);
    w.text(s.name);
    w.list(s.laps, [](Writer& w, std::uint16_t lap) { w.u16(lap); });
    w.bytes(s.colour);
    w.option(s.best, [](Writer& w, std::int32_t v) { w.i32(v); });
    w.option(s.worst, [](Writer& w, std::int32_t v) { w.i32(v); });
}

Sample read_sample(Reader& r) {
    Sample s{};
    s.a = r.u8();
    s.b = r.u16();
    s.c = r.u32();
    s.d = r.u64();
    s.e = r.i8();
    s.f = r.i16();
    s.g = r.i32();
    s.h = r.i64();
    s.i = r.f32();
    s.j = r.f64();
    s.k = r.boolean();
    s.name = r.text();
    s.laps = r.list(2, [](Reader& r) { return r.u16(); });
    s.colour = r.array<3>();
    s.best = r.option([](Reader& r) { return r.i32(); });
    s.worst = r.option([](Reader& r) { return r.i32(); });
    return s;
}

const Sample sample{
    .a = 0x01,
    .b = 0x0302,
    .c = 0x07060504,
    .d = 0x0f0e0d0c0b0a0908,
    .e = -1,
    .f = -2,
    .g = -3,
    .h = -4,
    .i = -0.0f,
    .j = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123}),  // NaN with a payload
    .k = true,
    .name = "Zé",
    .laps = {0x1234, 0x5678},
    .colour = {0xAA, 0xBB, 0xCC},
    .best = -2,
    .worst = std::nullopt,
};

const Bytes sample_bytes{
    0x01,                                                                    // u8
    0x02, 0x03,                                                              // u16
    0x04, 0x05, 0x06, 0x07,                                                  // u32
    0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,                          // u64
    0xff,                                                                    // i8 -1
    0xfe, 0xff,                                                              // i16 -2
    0xfd, 0xff, 0xff, 0xff,                                                  // i32 -3
    0xfc, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,                          // i64 -4
    0x00, 0x00, 0x00, 0x80,                                                  // f32 -0.0
    0x23, 0x01, 0x00, 0x00, 0x00, 0x00, 0xf8, 0x7f,                          // f64 NaN payload
    0x01,                                                                    // true
    3,    0,    0,    0,    0,    0,    0,    0,    'Z',  0xc3, 0xa9,        // text
    2,    0,    0,    0,    0,    0,    0,    0,    0x34, 0x12, 0x78, 0x56,  // list of two u16
    0xAA, 0xBB, 0xCC,                                                        // fixed array
    0x01, 0xfe, 0xff, 0xff, 0xff,                                            // Some(-2)
    0x00,                                                                    // None
};

TEST(RecordEncoding, WritesEveryKindLittleEndianWithNothingBetween) {
    Writer w;
    write(w, sample);
    EXPECT_EQ(Bytes(w.written().begin(), w.written().end()), sample_bytes);

    Writer counter = Writer::counting();
    write(counter, sample);
    EXPECT_EQ(counter.size(), sample_bytes.size());
    EXPECT_TRUE(counter.written().empty());
}

TEST(RecordEncoding, ReadsBackBitForBitAndIgnoresTrailingBytes) {
    Bytes bytes = sample_bytes;
    bytes.push_back(0x99);
    Reader r(bytes);
    const auto decoded = r.finish(read_sample(r));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(r.remaining(), 1u);
    const Sample& s = *decoded;
    EXPECT_EQ(s.a, sample.a);
    EXPECT_EQ(s.b, sample.b);
    EXPECT_EQ(s.c, sample.c);
    EXPECT_EQ(s.d, sample.d);
    EXPECT_EQ(s.e, sample.e);
    EXPECT_EQ(s.f, sample.f);
    EXPECT_EQ(s.g, sample.g);
    EXPECT_EQ(s.h, sample.h);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.i), std::bit_cast<std::uint32_t>(sample.i));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(s.j), std::bit_cast<std::uint64_t>(sample.j));
    EXPECT_EQ(s.k, sample.k);
    EXPECT_EQ(s.name, sample.name);
    EXPECT_EQ(s.laps, sample.laps);
    EXPECT_EQ(s.colour, sample.colour);
    EXPECT_EQ(s.best, sample.best);
    EXPECT_EQ(s.worst, sample.worst);
}

TEST(RecordEncoding, EveryTruncationOfARecordFailsWithoutReadingPastTheEnd) {
    for (std::size_t n = 0; n < sample_bytes.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes cut(sample_bytes.begin(), sample_bytes.begin() + static_cast<std::ptrdiff_t>(n));
        Reader r(cut);
        EXPECT_FALSE(r.finish(read_sample(r)).has_value());
    }
}

struct Refusal {
    const char* what;
    Bytes bytes;
    std::function<void(Reader&)> read;
    const char* message;
};

TEST(RecordDecoding, RefusesMalformedValuesWithAClearSentence) {
    const auto text = [](Reader& r) { r.text(); };
    const auto u64le = [](std::uint64_t n) {
        Bytes b;
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        return b;
    };
    const auto with_count = [&](std::uint64_t n, Bytes rest) {
        Bytes b = u64le(n);
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    const Refusal cases[] = {
        {"boolean 2",
         {2},
         [](Reader& r) { r.boolean(); },
         "a boolean at byte 0 is 2, which is neither 0 nor 1"},
        {"boolean 255",
         {255},
         [](Reader& r) { r.boolean(); },
         "a boolean at byte 0 is 255, which is neither 0 nor 1"},
        {"option 2",
         {2, 0, 0, 0, 0},
         [](Reader& r) { r.option([](Reader& r) { return r.u32(); }); },
         "an option tag at byte 0 is 2, which is neither 0 nor 1"},
        {"truncated u32",
         {1, 2, 3},
         [](Reader& r) { r.u32(); },
         "the record ends early: byte 0 needs 4 more bytes, and the record has only 3 left"},
        {"text longer than the input", with_count(4, {'a', 'b'}), text,
         "a text at byte 0 claims 4 bytes, but the record has only 2 left"},
        {"text of 2^64-1 bytes", with_count(UINT64_MAX, {'a'}), text,
         "a text at byte 0 claims 18446744073709551615 bytes, but the record has only 1 left"},
        {"lone continuation byte", with_count(1, {0x80}), text, "a text at byte 0 is not valid UTF-8"},
        {"overlong slash", with_count(2, {0xC0, 0xAF}), text, "a text at byte 0 is not valid UTF-8"},
        {"overlong three-byte", with_count(3, {0xE0, 0x80, 0xAF}), text,
         "a text at byte 0 is not valid UTF-8"},
        {"surrogate half", with_count(3, {0xED, 0xA0, 0x80}), text, "a text at byte 0 is not valid UTF-8"},
        {"beyond U+10FFFF", with_count(4, {0xF4, 0x90, 0x80, 0x80}), text,
         "a text at byte 0 is not valid UTF-8"},
        {"cut sequence", with_count(2, {0xE2, 0x82}), text, "a text at byte 0 is not valid UTF-8"},
        {"list longer than the input", with_count(3, {1, 0, 2, 0}),
         [](Reader& r) { r.list(2, [](Reader& r) { return r.u16(); }); },
         "a list at byte 0 claims 3 elements, but the record has only 4 bytes left"},
        {"list of 2^64-1 elements", with_count(UINT64_MAX, {}),
         [](Reader& r) { r.list(1, [](Reader& r) { return r.u8(); }); },
         "a list at byte 0 claims 18446744073709551615 elements, but the record has only 0 bytes left"},
        {"variant index past the end",
         {17, 0, 0, 0},
         [](Reader& r) { r.variant("ClientMessage", 17); },
         "variant index 17 of ClientMessage is outside the range 0 to 16"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r(c.bytes);
        c.read(r);
        const auto result = r.finish(0);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST(RecordDecoding, AcceptsTheEdgesOfTheValidRanges) {
    // Bytes of well-formed UTF-8 at the borders the validator checks.
    const std::string texts[] = {
        "",
        "plain",
        "\xC2\x80",          // U+0080, smallest two-byte form
        "\xE0\xA0\x80",      // U+0800, smallest three-byte form
        "\xED\x9F\xBF",      // U+D7FF, just below the surrogates
        "\xEE\x80\x80",      // U+E000, just above them
        "\xEF\xBF\xBF",      // U+FFFF
        "\xF0\x90\x80\x80",  // U+10000
        "\xF4\x8F\xBF\xBF",  // U+10FFFF
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        Writer w;
        w.text(t);
        Reader r(w.written());
        const auto back = r.finish(r.text());
        ASSERT_TRUE(back.has_value()) << back.error().message;
        EXPECT_EQ(*back, t);
    }

    const Bytes variant{16, 0, 0, 0};
    Reader r(variant);
    EXPECT_EQ(r.finish(r.variant("ClientMessage", 17)), 16u);

    const Bytes empty_list(8, 0);
    Reader lists(empty_list);
    EXPECT_EQ(lists.finish(lists.list(4, [](Reader& r) { return r.u32(); })).value().size(), 0u);
}

TEST(RecordDecoding, AFailedReaderKeepsItsFirstErrorAndReadsNothingMore) {
    const Bytes bytes{7, 1, 2, 3, 4, 5, 6, 7, 8};
    Reader r(bytes);
    EXPECT_FALSE(r.boolean());
    const auto at = r.offset();
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.text(), "");
    r.fail("a later problem");
    EXPECT_EQ(r.offset(), at);
    EXPECT_EQ(r.error()->message, "a boolean at byte 0 is 7, which is neither 0 nor 1");
}

// A chain of envelopes, each wrapping the next: variant 1 wraps, variant 0 ends.
int read_chain(Reader& r) {
    Reader::Nesting nesting(r);
    if (!r.ok()) return 0;
    if (r.variant("Envelope", 2) == 0) return 1;
    return 1 + read_chain(r);
}

TEST(RecordDecoding, NestingIsBounded) {
    const auto chain = [](int wrapped) {
        Bytes b;
        for (int i = 0; i < wrapped; ++i) b.insert(b.end(), {1, 0, 0, 0});
        b.insert(b.end(), {0, 0, 0, 0});
        return b;
    };
    const Bytes deepest = chain(game::wire::max_record_depth - 1);
    Reader ok(deepest);
    EXPECT_EQ(ok.finish(read_chain(ok)), game::wire::max_record_depth);

    const Bytes too_deep = chain(100000);
    Reader r(too_deep);
    const auto result = r.finish(read_chain(r));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "records nest deeper than 32 levels");
}

}  // namespace
