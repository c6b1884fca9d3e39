#pragma once
// One message of every variant of both sets, each with content in every
// field, for round trips and as seeds of the mutation test.

#include <cstdint>
#include <vector>

#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"

namespace game::wire::messages::samples {

inline WireInput input(std::uint8_t steer, std::uint8_t flags = 0) {
    return WireInput{{steer, 0, 255, 0, 0, 0, flags}};
}

inline std::vector<WireInput> frames(std::size_t equal, std::size_t alternating) {
    std::vector<WireInput> out(equal, input(7));
    for (std::size_t i = 0; i < alternating; ++i)
        out.push_back(input(static_cast<std::uint8_t>(i % 2), 0x02));
    return out;
}

inline style::CarStyle style() {
    style::CarStyle s;
    s.body_color = style::Rgb{200, 10, 10};
    s.race_number = 42;
    s.tyre_brand = 30;
    s.flag_right = "FR";
    style::CarDecal d;
    d.shape = 2;
    d.size_permille = 300;
    d.stretch_up_percent = 100;
    d.stretch_across_percent = 120;
    d.frame_size_percent = 100;
    d.accent = style::Rgb{1, 2, 3};
    s.decals = {d, d};
    return s;
}

inline PlayerInfo player_info() {
    return PlayerInfo{PlayerId{9}, "Ana", "gt_v10", "PT", race::RaceTime{612345}, style()};
}

inline std::vector<ClientMessage> client_messages() {
    using M = ClientMessage;
    TrackHash hash{};
    hash[0] = 0xAB;
    hash[31] = 0xCD;
    return {
        {M::Connect{"Ana", "0123456789ab protocol 10", "gt_v10", "PT", "ticket-1", style(), Mode::Cup}},
        {M::Leave{}},
        {M::TrackLoaded{hash}},
        {M::Inputs{3, 640, frames(20, 5), {{3, 600, 0x1122334455667788}}, 1234}},
        {M::RetiredStateHash{}},
        {M::Finished{3, 12000, race::RaceTime{600000}, {race::RaceTime{200000}, race::RaceTime{400000}}, 2}},
        {M::ResendInputs{PlayerId{4}, 2, 300}},
        {M::Chat{"gg ✓"}},
        {M::Ping{1700000000000}},
        {M::Reliable{7, ClientMessage{M::Chat{"inside"}}}},
        {M::Ack{5}},
        {M::SetCarStyle{style()}},
        {M::StatusRequest{1700000000123}},
        {M::SwitchTeam{}},
        {M::PingReport{87}},
        {M::Follow{{PlayerId{1}, PlayerId{4}}}},
        {M::RunRecorded{"harbour"}},
    };
}

inline std::vector<ServerMessage> server_messages() {
    using M = ServerMessage;
    TrackHash hash{};
    hash[5] = 0x55;
    StandingRow row{PlayerId{9},
                    "Ana",
                    "PT",
                    1,
                    race::RaceTime{612345},
                    10,
                    4,
                    std::nullopt,
                    DriverStatus{DriverStatus::Kind::KnockedOut, 2},
                    35};
    StandingRow plain{PlayerId{0xFFFFFFFF},
                      "Bo",
                      "",
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      7,
                      DriverStatus{DriverStatus::Kind::Queued, 0},
                      0};
    return {
        {M::ConnectAccepted{PlayerId{9},
                            "data/maps/campaign/harbour/map.glb",
                            hash,
                            123456,
                            "Velarkin EU",
                            3600,
                            {"a", "b", "c", "d", "e"}}},
        {M::TrackChange{"data/maps/campaign/dunes/map.glb", hash, 654321, 1800, {"a", "b"}}},
        {M::ConnectRejected{"the server is full"}},
        {M::PlayerJoined{player_info()}},
        {M::PlayerLeft{PlayerId{3}}},
        {M::InputsReceived{{3, 640}}},
        {M::Relay{
            {InputRelay{PlayerId{4}, 2, 100, frames(30, 4)}, InputRelay{PlayerId{5}, 1, 0, frames(1, 0)}},
            InputsHeld{3, 704}}},
        {M::Finished{PlayerId{9}, 3, race::RaceTime{600000}, {race::RaceTime{300000}}, 1, true}},
        {M::RunRejected{3, 1700}},
        {M::Standings{messages::Standings{2, {row, plain}, {{0, 30, 2}, {1, 12, 1}}}}},
        {M::Chat{PlayerId{9}, "hello"}},
        {M::Pong{1700000000000, 12, "Velarkin EU", "harbour"}},
        {M::Reliable{11, ServerMessage{M::PlayerLeft{PlayerId{8}}}}},
        {M::Ack{5}},
        {M::CarStyleChanged{PlayerId{9}, style()}},
        {M::RoomState{messages::RoomState{1, RoomPhase::Grid, 0, 5, 9000, 4000, "harbour", 500000, "note"}}},
        {M::Status{ServerStatus{
            1,
            2,
            "harbour",
            {{Mode::TimeAttack, 3}, {Mode::Rounds, 0}, {Mode::Teams, 2}, {Mode::Cup, 0}, {Mode::Ranked, 1}},
            4,
            1,
            2,
            77,
            {"a", "b", "c", "d", "e"}}}},
        {M::Progress{{{PlayerId{4}, {2, 5000}}, {PlayerId{5}, {1, 10}}}, true}},
        {M::RoomChanged{2}},
        {M::RosterEntry{2, player_info()}},
        {M::Board{"harbour",
                  {{"Ana", "PT", race::RaceTime{612345}, true}, {"Bo", "", race::RaceTime{700000}, false}}}},
    };
}

}  // namespace game::wire::messages::samples
