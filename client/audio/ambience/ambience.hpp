#pragma once
// The game's half of the ambience: what it heard last, the bed it handed
// over, the eight source slots and the recordings' loads. Once per update
// step `hear` decides what is heard where the camera is: the bed of the
// place (handed over when the place changes, once its recordings settled)
// and the loudest sounding things around the listener, each kept in one of
// eight slots with a voice of its own; it returns the slots' cues for the
// shared audio parameters.
//
//   Ambience ambience = Ambience::make("https://velarkin.net");
//   auto cues = hear(ambience, around, listener, link, tune);   // per update
//
// Layers and voices are built here, on the game's thread, so that the audio
// thread never allocates; their calibrations are cached for the process.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/audio/ambience/clip.hpp"
#include "client/audio/ambience/mix.hpp"
#include "client/audio/ambience/tables/tables.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::audio::ambience {

// One recording's load: never asked for, loading on its thread, ready, or
// failed for good.
struct Idle {};
struct Loading {
    kelvane_core::sync::Receiver<std::variant<Clip, std::string>> answer;
};
struct Ready {
    std::shared_ptr<const Clip> clip;
};
struct Failed {};
using Load = std::variant<Idle, Loading, Ready, Failed>;

enum class SlotState : std::uint8_t { free, unmatched, matched };

struct SourceSlot {
    std::uint64_t row = 0;
    std::uint64_t spot = 0;
    std::uint32_t id = 0;
    float speed = 0;
    std::uint32_t count = 0;
    SlotState state = SlotState::free;
};

// One sounding thing found this update.
struct SourceSpot {
    std::string key;  // the `source` of the rows that sound for it
    std::uint64_t id = 0;
    std::array<float, 3> position{};
    float speed = 0;
};

// One source row heard from one spot.
struct Candidate {
    std::uint64_t row = 0;
    std::uint64_t spot = 0;
    float gain = 0, pan = 0, muffle = 0, speed = 0;
};

// The camera, as the frame left it.
struct Listener {
    std::array<float, 3> position{};
    std::array<float, 3> forward{0, 0, -1};
};

// What is around the listener this update: the place (none without a track
// scene) and the sounding things, in their families' order.
struct Surroundings {
    std::optional<tables::Scape> place;
    std::vector<SourceSpot> spots;
};

struct Ambience {
    std::string dir = "data/ambience";  // the recordings' folder
    std::string site;                   // the website's base address
    const tables::Tables* tables = nullptr;
    std::vector<Load> loads;  // one per recording
    std::vector<std::size_t> bed_rows;
    std::optional<tables::Scape> heard;
    bool ever_sent = false;
    std::optional<tables::Scape> sent;
    std::array<SourceSlot, 8> slots{};
    voices::Stream rng;
    std::uint32_t voice_counter = 0;

    // Seeded from the wall clock; `tables` defaults to the built-in ones.
    static Ambience make(std::string site, const tables::Tables* tables = nullptr);

    // Starts the load of a recording never asked for; nothing otherwise.
    void fetch(std::size_t recording);
    // The layers of a bed, leaving out rows whose recording is not ready.
    std::vector<Layer> pump(const std::vector<std::size_t>& rows, std::uint32_t rate, const SoundTune& tune);
    // The voice of a source row, or none while its recording is not ready.
    std::optional<EmitterVoice> make_voice(std::size_t row, std::uint32_t id, std::uint32_t rate,
                                           const SoundTune& tune);
    // Looks at each loading recording's answer without waiting.
    void receive_recordings();
};

inline constexpr std::string_view log_target = "velarkin_client::ambience";

// The address a recording is fetched from: the site without its trailing
// slashes, then "/game/data/ambience/" and the file.
std::string download_address(std::string_view site, std::string_view file);

// "world {}, sea {}, theme {}, sky {} ({}), air {}"
std::string place_text(const tables::Scape& place);

// One update: place, recordings, bed, candidates, slots; the eight cues.
std::array<SourceCue, 8> hear(Ambience& ambience, const Surroundings& around, const Listener& listener,
                              const AmbienceLink* link, const SoundTune& tune);

// The candidates of the spots, loudest first (stable among equals).
std::vector<Candidate> candidates(const tables::Tables& tables, const std::vector<SourceSpot>& spots,
                                  const Listener& listener, const SoundTune& tune);

// The calibration of a row of a table at a rate, computed once per process.
enum class Table : std::uint8_t { scapes, sources };
float cached_gain(const tables::Tables& tables, Table table, std::size_t row, std::uint32_t rate,
                  const SoundTune& tune, const std::shared_ptr<const Clip>& clip);

}  // namespace client::audio::ambience
