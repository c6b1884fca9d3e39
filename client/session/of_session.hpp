#pragma once
// The session's own records, for a duty that reads or writes one or a few
// of them and nothing else of the session: none while there is no session.
//
//   void announce(GameAudio& sound, OfSession<Countdown> countdown, const SoundFacts& heard);
//   void menu_status(RoomLink& link, OfSession<RoomSide, BackdropSide> session, ...);  // session.get<RoomSide>()
//
// A step's row makes it of the step's session slot where the row stands
// (`common::steps`: a record made of the step's records), so it is as fresh
// as the slot at that row and never outlives the session it points into.
#include <optional>
#include <tuple>
#include <type_traits>

#include "client/session/session.hpp"
#include "client/session/session_view.hpp"
#include "common/step_rows.hpp"

namespace client::session {

// The session's own records, each its component's; the countdown is the
// one run's (`ThisRun`).
inline constexpr auto SESSION_PARTS = std::tuple{
    &Session::room,    &Session::identity, &Session::drawing, &Session::own,    &Session::effects,
    &Session::notices, &Session::this_run, &Session::board,   &Session::ghosts, &Session::backdrop};

// The session's record of type `Part` (one not among its records does not compile).
template <class Part>
Part& part_of(Session& session) {
    if constexpr (std::is_same_v<Part, Countdown>) {
        return session.this_run.countdown;
    } else {
        return session.*std::get<Part Session::*>(SESSION_PARTS);
    }
}

// The session and its own records, as a gate hands them on: the rows after
// it take the session's record they read (`const RoomSide&`), the session
// whole only where their work is the session's as a whole.
using SessionHanded = common::steps::Records<Session, RoomSide, TrackIdentity, TrackDrawing, OwnRun, Effects,
                                             Notices, ThisRun, Countdown, Board, Ghosts, BackdropSide>;
inline SessionHanded handed(Session& session) {
    return SessionHanded{session,         session.room,     session.identity,
                         session.drawing, session.own,      session.effects,
                         session.notices, session.this_run, session.this_run.countdown,
                         session.board,   session.ghosts,   session.backdrop};
}

// Some of the session's records, for a duty that reads or writes those and
// nothing else of the session: none while there is no session.
template <class... Parts>
class OfSession {
public:
    // Made by a step's row of the records where it stands.
    using MadeOfTheStep = void;

    OfSession(std::optional<Session>& slot)  // NOLINT(google-explicit-constructor): the slot's records, as a caller holds it
        : session_(slot ? &*slot : nullptr) {}
    template <class Set>
        requires(Set::template holds<std::optional<Session>>)
    explicit OfSession(const Set& records) : OfSession(records.template get<std::optional<Session>>()) {}

    explicit operator bool() const { return session_ != nullptr; }
    template <class Part>
        requires((std::is_same_v<Part, Parts> || ...))
    Part* get() const {
        return session_ != nullptr ? &part_of<Part>(*session_) : nullptr;
    }
    // With one record: that record.
    auto* get() const
        requires(sizeof...(Parts) == 1)
    {
        return get<Parts...>();
    }
    auto* operator->() const
        requires(sizeof...(Parts) == 1)
    {
        return get();
    }
    auto& operator*() const
        requires(sizeof...(Parts) == 1)
    {
        return *get();
    }

private:
    Session* session_;
};

// The session as a duty that only reads it sees it (`SessionView`), made
// afresh at each look so that a hand kept through a tick reads the run of
// that moment; it writes nothing and never takes the slot.
class SessionSeen {
public:
    // Made by a step's row of the records where it stands.
    using MadeOfTheStep = void;

    SessionSeen(const std::optional<Session>&
                    slot)  // NOLINT(google-explicit-constructor): the slot's view, as a caller holds it
        : slot_(&slot) {}
    template <class Set>
    requires(Set::template holds<std::optional<Session>>) explicit SessionSeen(const Set& records)
        : SessionSeen(records.template get<std::optional<Session>>()) {}

    SessionView view() const { return view_of(*slot_); }
    explicit operator bool() const { return slot_->has_value(); }

private:
    const std::optional<Session>* slot_;
};

}  // namespace client::session
