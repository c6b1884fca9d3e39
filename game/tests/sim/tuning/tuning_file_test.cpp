#include "game/sim/tuning/tuning_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <unistd.h>

#include "common/atomic_file.hpp"
#include "game/tests/sim/panic_text.hpp"

namespace {

using game::sim::testing::panic_text;
namespace fs = std::filesystem;
using game::sim::Fixed;
using game::sim::tuning::FloatOverride;
using game::sim::tuning::Override;
using game::sim::tuning::TuningFile;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder per test, removed afterwards.
class TuningFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() /
                  ("velarkin-tuning-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        common::set_atomic_write_fault(nullptr);
        fs::remove_all(folder_);
    }

    fs::path folder_;
};

TuningFile one_change() {
    return TuningFile{.car = "GT V10", .physics = {Override::of("mass", Fixed(1000.0), Fixed(950.0))}};
}

TEST(Override, RoundsToNineDecimalsWithHalvesAwayFromZeroAndKeepsTheExactValues) {
    const struct {
        double exact;
        double rounded;
    } cases[] = {
        {1.0000000005, 1.000000001}, {2.5e-9, 3e-9}, {-2.5e-9, -3e-9}, {0.1234567894, 0.123456789},
        {62500.0, 62500.0},          {0.0, 0.0},     {1e-12, 0.0},     {-0.035, -0.035},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exact);
        const Override o = Override::of("wheels.front.static_camber", Fixed(c.exact), Fixed(c.exact));
        EXPECT_EQ(o.value, c.rounded);
        EXPECT_EQ(o.stock, c.rounded);
        EXPECT_EQ(o.exact, c.exact);
        EXPECT_EQ(o.stock_exact, c.exact);
    }
}

TEST(TuningFileText, IsTwoSpaceJsonWithItsKeysInOrderAndShortestNumbers) {
    const TuningFile file{
        .car = "GT V10",
        .physics = {Override::of("wheels.rear.spring_rate", Fixed(70000.0), Fixed(69700.0)),
                    Override::of("engine.friction_b", Fixed(0.1 + 0.2), Fixed(0.001445))},
        .sound = {FloatOverride{.path = "engine.volume", .value = 0.1f, .stock = 1.0f}},
        .look = {},
    };
    EXPECT_EQ(file.to_json(),
              "{\n"
              "  \"car\": \"GT V10\",\n"
              "  \"physics\": [\n"
              "    {\n"
              "      \"path\": \"wheels.rear.spring_rate\",\n"
              "      \"value\": 70000,\n"
              "      \"exact\": 70000,\n"
              "      \"stock\": 69700,\n"
              "      \"stock_exact\": 69700\n"
              "    },\n"
              "    {\n"
              "      \"path\": \"engine.friction_b\",\n"
              "      \"value\": 0.3,\n"
              "      \"exact\": 0.30000000000000004,\n"
              "      \"stock\": 0.001445,\n"
              "      \"stock_exact\": 0.001445\n"
              "    }\n"
              "  ],\n"
              "  \"sound\": [\n"
              "    {\n"
              "      \"path\": \"engine.volume\",\n"
              "      \"value\": 0.1,\n"  // the single-precision 0.1, not its double widening
              "      \"stock\": 1\n"
              "    }\n"
              "  ],\n"
              "  \"look\": []\n"
              "}");
}

TEST(TuningFileText, EscapesTextAndWritesNonNumbersAsNull) {
    const TuningFile file{
        .car = "say \"hi\"\\\n",
        .look = {FloatOverride{
            .path = "tab\there", .value = std::numeric_limits<float>::quiet_NaN(), .stock = 2.0f}},
    };
    const std::string text = file.to_json();
    EXPECT_NE(text.find(R"("car": "say \"hi\"\\\n")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("path": "tab\there")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("value": null)"), std::string::npos) << text;
}

TEST_F(TuningFileOnDisk, SavingChangesWritesTheFileAndItsMissingFolders) {
    const fs::path path = folder_ / "config" / "velarkin" / "tuning.json";
    const TuningFile file = one_change();
    file.save(path);
    EXPECT_EQ(read(path), file.to_json());

    // Saving again replaces the file whole.
    TuningFile look_only{.car = "GT V10",
                         .look = {FloatOverride{.path = "paint.gloss", .value = 0.5f, .stock = 0.8f}}};
    look_only.save(path);
    EXPECT_EQ(read(path), look_only.to_json());
}

TEST_F(TuningFileOnDisk, SavingNothingChangedRemovesTheFileAndCreatesNone) {
    const fs::path path = folder_ / "tuning.json";
    one_change().save(path);
    ASSERT_TRUE(fs::exists(path));

    TuningFile{.car = "GT V10"}.save(path);
    EXPECT_FALSE(fs::exists(path));

    // No file and nothing to save: still no file, and no folder made for it.
    const fs::path elsewhere = folder_ / "absent" / "tuning.json";
    TuningFile{.car = "GT V10"}.save(elsewhere);
    EXPECT_FALSE(fs::exists(elsewhere.parent_path()));
}

TEST_F(TuningFileOnDisk, FileSystemFailuresStopWithThePathAndTheReason) {
    // The folder cannot be made where a file stands.
    const fs::path blocker = folder_ / "blocker";
    std::ofstream(blocker) << "x";
    const std::string create = panic_text([&] { one_change().save(blocker / "tuning.json"); });
    EXPECT_TRUE(create.starts_with("cannot create " + blocker.string() + ": ")) << create;

    // A folder in the file's place cannot be removed as a file.
    const fs::path occupied = folder_ / "occupied";
    fs::create_directories(occupied / "inside");
    const std::string remove = panic_text([&] { TuningFile{.car = "GT V10"}.save(occupied); });
    EXPECT_TRUE(remove.starts_with("cannot remove tuning file " + occupied.string() + ": ")) << remove;
    EXPECT_TRUE(fs::exists(occupied / "inside"));

    // A refused write leaves the old file as it was.
    const fs::path path = folder_ / "tuning.json";
    one_change().save(path);
    const std::string before = read(path);
    common::set_atomic_write_fault(
        [](common::AtomicWriteStep step) { return step == common::AtomicWriteStep::write; });
    TuningFile other{.car = "GT V10",
                     .sound = {FloatOverride{.path = "engine.volume", .value = 0.2f, .stock = 1.0f}}};
    const std::string write = panic_text([&] { other.save(path); });
    EXPECT_TRUE(write.starts_with("cannot write tuning file " + path.string() + ": ")) << write;
    EXPECT_EQ(read(path), before);
}

}  // namespace
