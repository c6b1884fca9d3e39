#pragma once
// When the settings are written: a change marks them, and they are written
// a little after the last change, so a slider dragged across its range is
// one write, not one a step. The paths that end the program write them at
// once when they are marked.
//
//   saving.changed(settings, status_line, now);   // every change
//   if (saving.due(now)) ... saving.save(settings, status_line, now, signed_in)
//
// What a write leaves for the account (the document it is offered) is
// returned; net/settings_sync.hpp's `save_settings` hands it on.

#include <cstdint>
#include <string>

#include "common/own_text.hpp"
#include "client/settings/game_settings.hpp"

namespace client::settings {

// A debounced write is due this long after the last change.
inline constexpr double SAVE_DELAY_S = 0.7;
// A write that failed is tried again this long after.
inline constexpr double RETRY_S = 5.0;

// What a write offers the account: the settings' account document and the
// seconds since 1970 it was stamped with.
struct Written {
    std::string account_document;
    std::uint64_t seconds = 0;
};

struct SettingsSaving {
    double save_at = 0.0;  // s of the client's running time
    bool dirty = false;    // changed since they were last written

    // Marks `settings` changed at `now`: a copy is kept for a stop that
    // cannot wait for this thread, and the write is set SAVE_DELAY_S ahead.
    void changed(const GameSettings& settings, common::OwnText& status_line, double now);
    // Whether the write is due at `now`.
    bool due(double now) const { return dirty && now >= save_at; }
    // Writes `settings` now, stamped with the time of day. A failed write
    // keeps them marked, tried again RETRY_S later, and the status line says
    // why; a write signed out says it stays on this computer.
    Written save(GameSettings& settings, common::OwnText& status_line, double now, bool signed_in);
};

}  // namespace client::settings
