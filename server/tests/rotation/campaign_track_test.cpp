// Reading packed campaign maps: what a loaded track holds, and the sentence
// each kind of broken file gives.

#include <gtest/gtest.h>

#include <fstream>

#include "common/tests/support/odd_files.hpp"
#include "server/rotation/campaign_track.hpp"
#include "server/tests/support/campaign_maps.hpp"

namespace {

using namespace server::rotation;
using server::testing::CampaignRoot;

std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_all(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(CampaignTrack, LoadsUnderItsKeyWithTheUnpackedSize) {
    CampaignRoot root;
    const auto loaded = load_campaign_track("0001", root.path());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    EXPECT_EQ(loaded->key, "data/maps/campaign/0001/map.glb");
    EXPECT_EQ(loaded->size, server::testing::campaign_map("0001").size());
    EXPECT_EQ(loaded->track->name, "0001");

    const auto other = load_campaign_track("0002", root.path());
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(other->track->drive_hash, loaded->track->drive_hash);
}

TEST(CampaignTrack, BrokenFilesSayWhatIsWrong) {
    CampaignRoot root;
    const std::filesystem::path path = root.packed("0001");
    const std::string shown = path.string();
    const auto packed = read_all(path);
    const auto raw = server::testing::campaign_map("0001");
    std::vector<std::uint8_t> cut(packed.begin(),
                                  packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    std::vector<std::uint8_t> trailing = packed;
    trailing.push_back(7);

    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string message;  // the whole sentence, or its start
    };
    const Case cases[] = {
        {"missing", [&] { std::filesystem::remove(path); },
         "campaign track 0001 cannot be read: cannot read " + shown + ": No such file or directory"},
        {"not zstd", [&] { write_all(path, raw); },
         "campaign track 0001 cannot be read: " + shown + ": the packed map is not a zstd frame: "},
        {"truncated", [&] { write_all(path, cut); },
         "campaign track 0001 cannot be read: " + shown + ": the packed map does not unpack: "},
        {"bytes after the frame", [&] { write_all(path, trailing); },
         "campaign track 0001 cannot be read: " + shown +
             ": the packed map does not unpack: 1 bytes follow the frame"},
        {"a folder",
         [&] {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         "campaign track 0001 cannot be read: cannot read " + shown + ": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        const auto loaded = load_campaign_track("0001", root.path());
        ASSERT_FALSE(loaded.has_value());
        EXPECT_TRUE(loaded.error().message.starts_with(c.message)) << loaded.error().message;
        std::filesystem::remove_all(path);
        root.restore("0001");
    }
    EXPECT_TRUE(load_campaign_track("0001", root.path()).has_value());
}

TEST(CampaignTrack, ANameThatIsNoReleasedTrackMakesNoPath) {
    CampaignRoot root;
    for (const char* name : {"../0001", "0001/../0002", "", "9999"}) {
        const auto loaded = load_campaign_track(name, root.path());
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().message.find(root.path().string()), std::string::npos)
            << loaded.error().message;
        EXPECT_NE(loaded.error().message.find("is no released track"), std::string::npos);
    }
}

TEST(CampaignTrack, UnpackingStopsAtTheMapLimit) {
    // A frame header that claims 300 MiB: single segment, a four-byte
    // content size, then an empty raw last block.
    const std::uint32_t claimed = 300u << 20;
    std::vector<std::uint8_t> frame = {0x28, 0xB5, 0x2F, 0xFD, 0xA0};
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(claimed >> (8 * i)));
    frame.insert(frame.end(), {0x01, 0x00, 0x00});
    const auto unpacked = unpack_map(frame);
    ASSERT_FALSE(unpacked.has_value());
    EXPECT_EQ(unpacked.error().message,
              "the packed map does not unpack: it holds 314572800 bytes, over the 268435456 a map may take");

    // A small one unpacks whole.
    std::vector<std::uint8_t> small(5000, 42);
    const auto round = unpack_map(server::testing::zstd_pack(small));
    ASSERT_TRUE(round.has_value());
    EXPECT_EQ(*round, small);
}

TEST(CampaignTrack, APackedFileThatIsNoRegularFileIsRefusedAtOnce) {
    // A pipe, a device or a folder in a packed map's place: the start-up
    // check and the load each say so at once, naming the path. (A file too
    // large is read only as far as a map may go, and then refused by the
    // unpacking.)
    for (const common::testing::OddFile& odd : common::testing::ODD_FILES) {
        if (odd.kind == common::testing::OddKind::too_big) continue;
        SCOPED_TRACE(odd.name);
        CampaignRoot root;
        const std::filesystem::path path = root.packed("0001");
        std::filesystem::remove(path);
        common::testing::place_odd_file(odd.kind, path);
        const std::string said_of_it =
            "campaign track 0001 cannot be read: cannot read " + path.string() + ": ";
        const auto checked = common::testing::said_within(
            [&] {
                const auto c = check_campaign_files(root.path());
                return c ? std::string("read") : c.error().message;
            },
            path);
        ASSERT_TRUE(checked.in_time);
        EXPECT_TRUE(checked.text.starts_with(said_of_it)) << checked.text;
        EXPECT_NE(checked.text.find(odd.reason), std::string::npos) << checked.text;
        const auto loaded = common::testing::said_within(
            [&] {
                const auto l = load_campaign_track("0001", root.path());
                return l ? std::string("loaded") : l.error().message;
            },
            path);
        ASSERT_TRUE(loaded.in_time);
        EXPECT_EQ(loaded.text, checked.text);
        std::filesystem::remove_all(path);
        root.restore("0001");
    }
}

TEST(CampaignTrack, StartUpFindsEveryPackedFileOrNamesTheFirstMissing) {
    CampaignRoot root;
    EXPECT_TRUE(check_campaign_files(root.path()).has_value());
    std::filesystem::remove(root.packed("0002"));
    const auto checked = check_campaign_files(root.path());
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().message, "campaign track 0002 cannot be read: cannot read " +
                                           root.packed("0002").string() + ": No such file or directory");
}

}  // namespace
