#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/atomic_file.hpp"
#include "kelvane-core/tests/support/allocation_counter.hpp"
#include "kelvane-core/tests/visitor/every_kind.hpp"
#include "kelvane-core/tests/visitor/helpers.hpp"
#include "kelvane-core/visitor/binary.hpp"
#include "kelvane-core/visitor/pod.hpp"

namespace kelvane_core::visitor::tests {

namespace {

std::string u32(std::uint32_t n) {
    return fmt::format("{:02X} {:02X} {:02X} {:02X}", n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, n >> 24);
}

// A file whose root holds one field `name` with the tag and payload given.
Bytes root_field(std::string_view name, std::string_view tag_and_payload) {
    return bytes(fmt::format("'QMWR' 00000000 08000000 '__ROOT__' 01000000 {} '{}' {} 00000000",
                             u32(static_cast<std::uint32_t>(name.size())), name, tag_and_payload));
}

FieldKind loaded_root_field(const Bytes& file) {
    auto loaded = Visitor::load_from_memory(file);
    EXPECT_TRUE(loaded.has_value()) << loaded.error();
    if (!loaded || loaded->current_node().fields.empty()) return FieldKind{};
    return loaded->current_node().fields[0].kind;
}

}  // namespace

TEST(BinaryForm, GoldenBytesOfANewTreeAndOneField) {
    Visitor visitor;
    EXPECT_EQ(saved(visitor), bytes("51 4D 57 52 00000000 08000000 '__ROOT__' 00000000 00000000"));
    EXPECT_EQ(saved(visitor).size(), 28u);

    std::uint32_t five = 5;
    ASSERT_TRUE(visit(five, "A", visitor).has_value());
    EXPECT_EQ(saved(visitor),
              bytes("51 4D 57 52 00000000 08000000 '__ROOT__' 01000000 01000000 41 05 05000000 00000000"));
    EXPECT_EQ(saved(visitor).size(), 38u);
}

TEST(BinaryForm, EveryKindRoundTripsAndTwoRoundsGiveTheBytesAgain) {
    const Visitor original = fixture();
    const Bytes first = saved(original);

    Visitor once = reloaded(original);
    EXPECT_EQ(once.current_node().fields, original.current_node().fields);
    EXPECT_EQ(once.child_region_names(), (std::vector<std::string_view>{"B3", "B2", "B1"}));
    EXPECT_NE(saved(once), first);  // the children come back last first

    Visitor twice = reloaded(once);
    EXPECT_EQ(twice.child_region_names(), (std::vector<std::string_view>{"B1", "B2", "B3"}));
    EXPECT_EQ(saved(twice), first);

    // Parents are linked on reading: a path inside the loaded tree.
    auto b2 = twice.enter_region("B2");
    ASSERT_TRUE(b2.has_value());
    auto inner = twice.enter_region("Inner");
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(twice.breadcrumbs(), "__ROOT__ > B2 > Inner");
}

TEST(BinaryForm, VersionIsKeptAndChildrenAreWrittenLastFirst) {
    Visitor visitor;
    visitor.set_version(7);
    for (const char* name : {"B1", "B2", "B3"}) ASSERT_TRUE(visitor.enter_region(name).has_value());
    const Bytes file = saved(visitor);
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), bytes("07000000"));
    const std::string text(file.begin(), file.end());
    EXPECT_LT(text.find("B3"), text.find("B2"));
    EXPECT_LT(text.find("B2"), text.find("B1"));
    EXPECT_EQ(reloaded(visitor).version(), 7u);
}

TEST(BinaryForm, FormIsToldByTheFirstFourBytes) {
    for (const char* short_input : {"", "Q", "QM", "QMW"}) {
        const Bytes file = bytes(fmt::format("'{}'", short_input));
        EXPECT_EQ(Visitor::load_from_memory(file).error(), VisitError(errors::NotSupportedFormat{}));
    }
    EXPECT_EQ(Visitor::load_from_memory(bytes("'ABCD' 00000000")).error(),
              VisitError(errors::NotSupportedFormat{}));
    EXPECT_TRUE(Visitor::load_from_memory(bytes("'QMWR'")).error().is<errors::Io>());

    std::span<const std::uint8_t> rest;
    Bytes ascii = bytes("'QMVT:0;'");
    rest = ascii;
    EXPECT_EQ(Visitor::detect_format(rest), VisitorFormat::Ascii);
    EXPECT_EQ(rest.size(), 3u);
    Bytes two = bytes("'QM'");
    rest = two;
    EXPECT_EQ(Visitor::detect_format(rest), VisitorFormat::Unknown);
    EXPECT_TRUE(rest.empty());
}

TEST(BinaryForm, DamagedFilesAreRefusedWithTheirError) {
    struct Case {
        const char* what;
        Bytes file;
        std::string_view text;  // the display text, or its start for Io
    };
    const std::string name_of_4_gib = "'QMWR' 00000000 FFFFFFFF 0000000000000000";  // 20 bytes
    const Case cases[] = {
        {"ends after a field count", bytes("'QMWR' 00000000 01000000 'A' 00000000"), "io error: "},
        {"ends inside a field's payload", root_field("A", "05 0500"), "io error: "},
        {"a text that is not UTF-8", root_field("S", "32 02000000 FF FE"), "invalid name"},
        {"a field name that is not UTF-8", root_field("\xC0", "01 00"), "invalid name"},
        {"a node name that is not UTF-8", bytes("'QMWR' 00000000 01000000 C0 00000000 00000000"),
         "invalid name"},
        {"tag 0", root_field("A", "00 00"), "unknown field type 0"},
        {"tag 51", root_field("A", "33 00"), "unknown field type 51"},
        {"a 4 GiB name", bytes(name_of_4_gib), "io error: "},
        {"a 4 GiB blob", root_field("A", "0E FFFFFFFF 00"), "io error: "},
        {"a 2^64 - 1 byte pod array", root_field("A", "15 00 01000000 FFFFFFFFFFFFFFFF 00"), "io error: "},
        {"a count of 2^32 - 1 children", bytes("'QMWR' 00000000 00000000 00000000 FFFFFFFF"), "io error: "},
    };
    for (const Case& c : cases) {
        kelvane_core_tests::AllocationCounter allocations;
        auto loaded = Visitor::load_from_memory(c.file);
        ASSERT_FALSE(loaded.has_value()) << c.what;
        EXPECT_TRUE(loaded.error().to_string().starts_with(c.text)) << c.what << ": " << loaded.error();
        EXPECT_LT(allocations.bytes(), 64u * 1024u) << c.what;
    }
}

TEST(BinaryForm, UnitValuesAreNormalisedAndZeroReadsAsTheIdentity) {
    const auto quaternion = [](std::string_view payload) {
        return std::get<glm::quat>(loaded_root_field(root_field("Q", fmt::format("0C {}", payload))));
    };
    // (0, 0, 0, 2) and (0, 0, 0, 0), four little-endian floats each.
    EXPECT_EQ(quaternion("00000000 00000000 00000000 00000040"), make_quaternion(0, 0, 0, 1));
    EXPECT_EQ(quaternion("00000000 00000000 00000000 00000000"), make_quaternion(0, 0, 0, 1));
    // (3, 0, 4, 0): n = 5.
    EXPECT_EQ(quaternion("00004040 00000000 00008040 00000000"), make_quaternion(0.6f, 0, 0.8f, 0));

    const auto complex = [](std::string_view payload) {
        return std::get<UnitComplex>(loaded_root_field(root_field("C", fmt::format("14 {}", payload))));
    };
    EXPECT_EQ(complex("00000000 00000000"), (UnitComplex{1, 0}));
    EXPECT_EQ(complex("00000000 000000C0"), (UnitComplex{0, -1}));

    EXPECT_EQ(loaded_root_field(root_field("B", "0F 07")), FieldKind(true));
    // Bytes after the root's subtree are ignored.
    Bytes trailing = root_field("U", "01 2A");
    trailing.push_back(0xEE);
    EXPECT_EQ(loaded_root_field(trailing), FieldKind(std::uint8_t{42}));
}

TEST(BinaryForm, NestingDeeperThanTheLimitIsRefused) {
    // 100,000 nested nodes, each with an empty name, no fields, one child.
    Bytes file = bytes("'QMWR' 00000000");
    const Bytes level = bytes("00000000 00000000 01000000");
    for (int i = 0; i < 100'000; ++i) file.insert(file.end(), level.begin(), level.end());
    auto loaded = Visitor::load_from_memory(file);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().to_string(), "user defined error: Regions are nested deeper than 1024 levels.");
}

TEST(BinaryForm, WriterRefusesWhatCouldNotLoad) {
    Visitor bad_text;
    ASSERT_TRUE(bad_text.add_field("S", FieldKind(std::string("\xFF\xFE"))).has_value());
    EXPECT_EQ(bad_text.save_binary_to_memory().error(), VisitError(errors::InvalidName{}));

    Visitor bad_name;
    ASSERT_TRUE(bad_name.enter_region("\xC3").has_value());
    EXPECT_EQ(bad_name.save_binary_to_memory().error(), VisitError(errors::InvalidName{}));
}

TEST(BinaryForm, EveryTruncationAndSeededMutationIsRefusedOrReadWhole) {
    const Bytes whole = saved(fixture());
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(Visitor::load_from_memory(cut).has_value()) << length;
    }

    // A local mutation loop: one to four bytes replaced, or a slice dropped
    // or repeated. A mutant that loads must save and load again unchanged.
    std::mt19937 random(20261217);
    std::size_t loaded_count = 0;
    for (int round = 0; round < 1000; ++round) {
        Bytes mutant = whole;
        const auto position = [&] {
            return std::uniform_int_distribution<std::size_t>(0, mutant.size() - 1)(random);
        };
        switch (random() % 3) {
            case 0:
                for (std::uint32_t n = 1 + random() % 4; n > 0; --n)
                    mutant[position()] = static_cast<std::uint8_t>(random());
                break;
            case 1: {
                const std::size_t at = position();
                mutant.erase(mutant.begin() + static_cast<std::ptrdiff_t>(at),
                             mutant.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min(mutant.size(), at + 1 + random() % 16)));
                break;
            }
            default: {
                const std::size_t at = position();
                const Bytes slice(mutant.begin() + static_cast<std::ptrdiff_t>(at),
                                  mutant.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(mutant.size(), at + 1 + random() % 16)));
                mutant.insert(mutant.begin() + static_cast<std::ptrdiff_t>(position()), slice.begin(),
                              slice.end());
            }
        }
        auto loaded = Visitor::load_from_memory(mutant);
        if (!loaded) continue;
        ++loaded_count;
        auto again = loaded->save_binary_to_memory();
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_TRUE(Visitor::load_from_memory(*again).has_value());
    }
    EXPECT_GT(loaded_count, 0u);  // some mutants only change values
}

class BinaryFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  fmt::format("visitor-{}-{}", ::getpid(),
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        common::set_atomic_write_fault(nullptr);
        std::filesystem::remove_all(folder_);
    }

    static Bytes read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder_;
};

TEST_F(BinaryFile, SavesTheTreeAndLoadsItBack) {
    Visitor visitor = fixture();
    const auto path = folder_ / "scene.bin";
    ASSERT_TRUE(visitor.save_binary_to_file(path).has_value());
    EXPECT_EQ(read(path), saved(visitor));

    std::ostringstream stream;
    ASSERT_TRUE(visitor.save_binary_to_writer(stream).has_value());
    const std::string text = stream.str();
    EXPECT_EQ(Bytes(text.begin(), text.end()), saved(visitor));

    std::ostringstream refusing;
    refusing.setstate(std::ios::badbit);
    EXPECT_TRUE(visitor.save_binary_to_writer(refusing).error().is<errors::Io>());
}

TEST_F(BinaryFile, AMissingFolderFailsAndCreatesNothing) {
    const auto path = folder_ / "missing" / "scene.bin";
    auto result = Visitor().save_binary_to_file(path);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is<errors::Io>()) << result.error();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

TEST_F(BinaryFile, AFailedRenameLeavesTheOldFileWhole) {
    const auto path = folder_ / "scene.bin";
    ASSERT_TRUE(Visitor().save_binary_to_file(path).has_value());
    const Bytes old = read(path);

    common::set_atomic_write_fault(
        [](common::AtomicWriteStep step) { return step == common::AtomicWriteStep::rename; });
    auto result = fixture().save_binary_to_file(path);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is<errors::Io>());
    EXPECT_EQ(read(path), old);
}

}  // namespace kelvane_core::visitor::tests
