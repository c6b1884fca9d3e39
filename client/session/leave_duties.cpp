#include "client/session/leave_duties.hpp"

namespace client::session {

std::optional<Left> end_session(std::optional<Session>& session, SessionRecords& records, TrackArrival& arrival,
                                const LeaveTarget& target, client::menu::MenuRecords& menus,
                                client::account::AccountRecords& account_records, client::audio::GameAudio& sound) {
    return leave(session, records, arrival, target.scene, menus, account_records.account, sound);
}

}  // namespace client::session
