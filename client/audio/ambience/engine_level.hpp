#pragma once
// How loud the car's own engine is at idle, measured offline by running the
// car synthesizer alone: the yardstick the ambience checks hold the
// soundscape against (an ambience that drowns the idling engine is too loud).
// The engine idles as a parked car does: at its idle speed with the clutch
// locked, everything else at rest and the knobs at their defaults.

namespace client::audio::ambience {

struct EngineLevel {
    // The RMS of `gain` × the engine's samples over its second second at
    // 48 kHz, with the car's level at `level`.
    static float idle_rms(float gain, float level);
};

}  // namespace client::audio::ambience
