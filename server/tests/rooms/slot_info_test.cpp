#include <gtest/gtest.h>

#include <vector>

#include "common/panic.hpp"
#include "server/rooms/slot_info.hpp"
#include "server/tests/support/log_lines.hpp"
#include "server/tests/rooms/room_samples.hpp"

namespace {

using namespace server::rooms;

using samples::circuit;

TEST(SlotInfo, SlotsPlayTheCircuitInOrderFromEachRestart) {
    const Circuits circuits = {{0, circuit}, {1, circuit}};
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> slot_track = {
        {0, 0}, {12, 2}, {13, 0}, {17, 4}, {18, 0}, {60, 2}, {61, 0}, {108, 2}, {109, 0}, {143, 4}};
    for (const auto& [slot, track] : slot_track) {
        EXPECT_EQ(circuit_track_number(slot), track) << "slot " << slot;
        const auto info = SlotInfo::make(0, slot, circuits);
        ASSERT_TRUE(info) << info.error().message;
        EXPECT_EQ(info->track, circuit[track]) << "slot " << slot;
        EXPECT_EQ(info->next_track, circuit[circuit_track_number((slot + 1) % 144)]) << "slot " << slot;
    }
}

TEST(SlotInfo, CarriesTheDayTheCircuitAndTheRaceTimetable) {
    const auto info = SlotInfo::make(3, 13, {{3, circuit}, {4, circuit}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->day, 3u);
    EXPECT_EQ(info->slot, 13u);
    EXPECT_EQ(info->circuit, circuit);
    EXPECT_EQ(info->author_ms, 29293u);
    ASSERT_EQ(info->plan.size(), 8u);
    EXPECT_EQ(info->plan.front(), (game::race::modes::RaceTimes{144000, 147000, 191000, 201000}));
    EXPECT_EQ(info->plan.back().end, 600000u);
    EXPECT_EQ(info->start_s(), 3u * 86400 + 13 * 600);
}

TEST(SlotInfo, LastSlotWithTomorrowUndrawnHasNoNextTrack) {
    server::testing::LogLines log;
    const auto info = SlotInfo::make(0, 143, {{0, circuit}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->track, "0004");
    EXPECT_EQ(info->next_track, "");
    EXPECT_EQ(
        log.of("server::rooms"),
        std::vector<std::string>{
            "the circuit of day 1 is not drawn yet, so the track after slot 143 of day 0 is not known"});

    const auto drawn = SlotInfo::make(0, 143, {{0, circuit}, {1, {"0002", "0003", "0006", "0005", "0004"}}});
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->next_track, "0002");
}

TEST(SlotInfo, ADayNeverDrawnIsAnErrorNotAStop) {
    const auto info = SlotInfo::make(5, 7, {{4, circuit}});
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().message, "the circuit of day 5 was never drawn, so slot 7 of it has no track");
}

TEST(SlotInfo, BrokenCircuitsStop) {
    common::PanicCatcher catcher;
    const game::race::circuit::Circuit four = {"0001", "0003", "0006", "0005"};
    try {
        (void)SlotInfo::make(0, 0, {{0, four}});
        FAIL() << "a circuit of four tracks was taken";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(),
                     R"(a circuit is a track of every tier, not ["0001", "0003", "0006", "0005"])");
    }
    try {
        (void)SlotInfo::make(0, 143, {{0, circuit}, {1, four}});
        FAIL() << "tomorrow's circuit of four tracks was taken";
    } catch (const common::PanicCaught&) {
    }
    try {
        (void)SlotInfo::make(0, 0, {{0, {"nope", "0003", "0006", "0005", "0004"}}});
        FAIL() << "a track outside the campaign was taken";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "campaign track nope is not in the released index");
    }
}

TEST(SlotInfo, EndsTenMinutesAfterItsStart) {
    EXPECT_EQ(SlotInfo::end_ms(0, 0), 600000u);
    EXPECT_EQ(SlotInfo::end_ms(1, 143), 172800000u);
}

}  // namespace
