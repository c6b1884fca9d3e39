#include "client/audio/voice/game_voice.hpp"

#include "client/audio/output.hpp"
#include "client/audio/voice_table/tables.hpp"
#include "common/log.hpp"

namespace client::audio::voice {

namespace {

constexpr std::string_view VOICE_LOG = "velarkin_client::voice";

}  // namespace

const VoiceLink* link(const client::audio::AudioOutput* output, const GameVoice& voice) {
    if (output) return &output->voice_link();
    if (voice.own) return &voice.own->first;
    return nullptr;
}

void say(const VoiceLink* link, std::vector<Line> lines) {
    if (link) link->say(std::move(lines));
}

std::optional<Greeting> greet(GameVoice& v, const VoiceLink& link, const GreetFacts& f) {
    if (!v.menu_entered_at) v.menu_entered_at = f.now;
    if (f.song && !v.menu_song_at) v.menu_song_at = f.now;
    const double t_menu = f.now - *v.menu_entered_at;
    const double t_song = v.menu_song_at ? f.now - *v.menu_song_at : 0.0;
    const bool ready = f.song ? t_song >= 1.0 : f.song_expected ? t_menu >= 10.0 : true;
    if (f.signed_out ? !(t_menu >= 3.0 && ready) : !ready) return std::nullopt;
    const Line line = f.signed_in ? Line::WelcomeBack : Line::Velarkin;
    say(&link, {line});
    Greeting greeting{.line = line, .into_song = std::nullopt};
    if (v.menu_song_at) greeting.into_song = t_song;
    common::log::info(VOICE_LOG, "the announcer greets the driver: {}, {:.2} s after the menu's song started",
                      debug_name(line), t_song);
    return greeting;
}

HeldVoice step_own_mix(GameVoice& voice, float gain, const client::audio::SoundTune& tune, std::uint32_t n,
                       double now) {
    VoiceMix& mix = voice.own->second;
    mix.begin_block(gain, tune.voice_crush_hz, tune.voice_crush_bits);
    HeldVoice held{.frames = n, .started = {}};
    std::optional<Line> before = mix.current();
    for (std::uint32_t i = 0; i < n; ++i) {
        (void)mix.frame();
        const std::optional<Line> current = mix.current();
        if (current && current != before) {
            voice.heard.emplace_back(*current, now + i / 48000.0);
            held.started.push_back(voice.heard.back());
            common::log::info(VOICE_LOG, "the announcer says {} at {:.2} s", debug_name(*current),
                              voice.heard.back().second);
        }
        before = current;
    }
    return held;
}

std::optional<Saying> saying(const VoiceLink* link) {
    const std::optional<Line> line = link ? link->saying() : std::nullopt;
    if (!line) return std::nullopt;
    const voice_table::Tables& tables = voice_table::tables();
    return Saying{static_cast<std::uint8_t>(tables.graphic(*line)),
                  std::string(tables.chunk(*line, link->progress())), tables.words_of(*line)};
}

}  // namespace client::audio::voice
