#pragma once
// When the settings are written: a change marks them, and they are written
// a little after the last change, so a slider dragged across its range is
// one write, not one a step.

namespace client::settings {

struct SettingsSaving {
    double save_at = 0.0;  // s of the client's running time
    bool dirty = false;    // changed since they were last written
};

}  // namespace client::settings
